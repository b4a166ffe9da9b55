/*
 * Runs the merchandise-management database work on Qt SQL, under a connection name that is unique
 * to each backend object. open stores the driver settings and registers the named connection,
 * openDatabase applies the settings and opens it, and every other method looks the connection up
 * by name through database(). On QMYSQL, queries go through the native client handle when one is
 * available (StreamMySqlRows in select, MySqlRows in the cursor); otherwise rows are read with a
 * forward-only QSqlQuery. restoreSession probes an open connection and reopens it with the stored
 * settings when the probe fails.
 */
#include "wawi/QtSqlBackend.h"

#include "core/ConnectFailure.h"
#include "core/MySqlHandle.h"
#include "core/SqlDataSet.h"
#include "wawi/MySqlRows.h"
#include "wawi/SqlDialect.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <mysql.h>

namespace {

// Shared by all backend objects so that each constructor draws a distinct number; the atomic fetch
// keeps two threads from receiving the same connection name.
QAtomicInt s_backendCounter;

// Leaves *error untouched when the caller passed no place for the message.
void setError(QString* error, const QSqlError& e) {
    if (error)
        *error = e.text();
}

// The password the settings carry, also the one inside an ODBC connection string.
QString passwordOf(const DriverSettings& settings) {
    // An explicit password wins. Otherwise the text after a case-insensitive "PWD=" in
    // databaseName is taken: up to '}' when it starts with '{', else up to ';', or to the end of
    // the text when the closing character is missing. Example: "DSN=x;PWD={a;b};UID=u" gives
    // "a;b", and "PWD=abc;UID=u" gives "abc". No PWD= at all gives an empty string.
    if (!settings.password.isEmpty())
        return settings.password;
    const QString& text = settings.databaseName;
    const qsizetype pwd = text.indexOf(QLatin1String("PWD="), 0, Qt::CaseInsensitive);
    if (pwd < 0)
        return QString();
    const qsizetype start = pwd + 4;
    const bool braced = start < text.size() && text[start] == u'{';
    const qsizetype end = braced ? text.indexOf(u'}', start) : text.indexOf(u';', start);
    const qsizetype from = braced ? start + 1 : start;
    return text.mid(from, end < 0 ? -1 : end - from);
}

// Doubles each closing quote inside the name so it cannot end the identifier early, then wraps the
// name: a`b with backticks becomes `a``b`.
QString quotedName(const QString& name, QChar open, QChar close) {
    QString inner = name;
    inner.replace(close, QString(close) + close);
    return open + inner + close;
}

// Same doubling for a string literal: O'Neil becomes 'O''Neil'.
QString sqlString(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// Rows of a catalogue query: key name, column name, primary, unique; in index and key order.
IndexDefs collectIndexes(QSqlQuery& q, int nameCol, int columnCol, int primaryCol, int uniqueCol,
                         bool uniqueIsNonUnique) {
    // Relies on the rows of one index arriving next to each other: a name that differs from the
    // last entry's starts a new IndexDef, and a repeated name appends its column after ';'.
    // Example: rows (PK,a),(PK,b),(IX,c) give PK with "a;b" and IX with "c". The primary and
    // unique flags come from the first row of each index only. A primaryCol of -1 means the name
    // PRIMARY (case-sensitive) marks the primary key. uniqueIsNonUnique inverts a non-unique flag.
    IndexDefs indexes;
    while (q.next()) {
        const QString name = q.value(nameCol).toString();
        const QString column = q.value(columnCol).toString();
        if (indexes.isEmpty() || indexes.last().name != name) {
            IndexDef def;
            def.name = name;
            def.primary = primaryCol >= 0 ? q.value(primaryCol).toBool()
                                          : name.compare(QLatin1String("PRIMARY")) == 0;
            const bool flag = q.value(uniqueCol).toInt() != 0;
            def.unique = uniqueIsNonUnique ? !flag : flag;
            indexes.append(def);
        } else {
            indexes.last().fields += u';';
        }
        indexes.last().fields += column;
    }
    return indexes;
}

} // namespace

// Starts from FieldDefsOfRecord and sets the type to AutoInc only for columns that the driver
// reports as auto values and whose type passes IsIntegerType; defs[i] is matched to record field i
// by position. MarkYesNoFields then adjusts the list against the record.
FieldDefs WaWiFieldDefs(const QSqlRecord& record) {
    FieldDefs defs = FieldDefsOfRecord(record);
    for (int i = 0; i < defs.size(); ++i) {
        if (record.field(i).isAutoValue() && IsIntegerType(defs[i].type))
            defs[i].type = FieldType::AutoInc;
    }
    MarkYesNoFields(record, defs);
    return defs;
}

// Each object gets its own connection name wawi-0, wawi-1 and so on, so several backends hold
// separate QSqlDatabase connections.
QtSqlBackend::QtSqlBackend()
    : m_name(QStringLiteral("wawi-%1").arg(s_backendCounter.fetchAndAddRelaxed(1))) {}

// Closes the connection, then removes its registration under m_name from Qt's list of connections.
QtSqlBackend::~QtSqlBackend() {
    close();
    QSqlDatabase::removeDatabase(m_name);
}

// The false argument looks up the registered connection without opening it; before open has
// registered one, the returned handle is invalid.
QSqlDatabase QtSqlBackend::database() const {
    return QSqlDatabase::database(m_name, false);
}

// Any earlier connection under this name is closed and unregistered before the new driver is
// registered, so a call with another driver replaces it. The settings are kept for openDatabase
// and restoreSession.
bool QtSqlBackend::open(const DriverSettings& settings, QString* error) {
    close();
    QSqlDatabase::removeDatabase(m_name);
    m_settings = settings;
    QSqlDatabase::addDatabase(settings.driver, m_name);
    return openDatabase(error);
}

// An unknown driver leaves an invalid registration, which is reported instead of opened. A port of
// 0 or less keeps the driver's default.
bool QtSqlBackend::openDatabase(QString* error) {
    QSqlDatabase db = database();
    if (!db.isValid()) {
        if (error)
            *error = QStringLiteral("Der Datenbanktreiber %1 ist nicht verfügbar.")
                         .arg(m_settings.driver);
        return false;
    }
    db.setHostName(m_settings.hostName);
    if (m_settings.port > 0)
        db.setPort(m_settings.port);
    db.setDatabaseName(m_settings.databaseName);
    // User name and password reach only QMYSQL; other drivers get them empty, so any credentials
    // must travel in databaseName, which is where passwordOf looks when the failure text is built.
    db.setUserName(m_settings.driver == QLatin1String("QMYSQL") ? m_settings.userName : QString());
    db.setPassword(m_settings.driver == QLatin1String("QMYSQL") ? m_settings.password : QString());
    db.setConnectOptions(m_settings.connectOptions);
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("Keine Verbindung zur Datenbank der Warenwirtschaft (%1): %2")
                         .arg(m_settings.description(),
                              ConnectFailureText(db.lastError(), passwordOf(m_settings)));
        return false;
    }
    return true;
}

// Only an open connection is closed; the registration stays, so openDatabase or restoreSession can
// reuse the name.
void QtSqlBackend::close() {
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

bool QtSqlBackend::isOpen() const {
    return database().isOpen();
}

// On QMYSQL with a native handle, StreamMySqlRows delivers everything and nothing below runs.
bool QtSqlBackend::select(const QString& sql, const RowReceiver& receiver, QString* error) {
    if (m_settings.driver == QLatin1String("QMYSQL")) {
        if (MYSQL* mysql = MySqlHandle(database()))
            return StreamMySqlRows(mysql, sql, receiver, error);
    }
    // Fallback path: a forward-only query with doubles in low precision. receiver.fields gets the
    // definitions once, before the first row.
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.exec(sql)) {
        setError(error, q.lastError());
        return false;
    }
    const QSqlRecord record = q.record();
    if (receiver.fields)
        receiver.fields(WaWiFieldDefs(record));
    const int columns = record.count();
    QVariantList values;
    values.reserve(columns);
    MySqlRows direct;
    // When MySqlRows can read this query's result, its loop serves all rows and returns true
    // without checking lastError.
    if (direct.attach(q)) {
        while (direct.next(&values)) {
            if (receiver.row)
                receiver.row(values);
        }
        return true;
    }
    // Each row is copied into one reused list, with NULL as an empty QVariant. An error that
    // appears after the loop still fails the call, even though rows were already delivered.
    while (q.next()) {
        values.clear();
        for (int i = 0; i < columns; ++i)
            values.append(q.isNull(i) ? QVariant() : q.value(i));
        if (receiver.row)
            receiver.row(values);
    }
    if (q.lastError().isValid()) {
        setError(error, q.lastError());
        return false;
    }
    return true;
}

// rowsAffected comes from numRowsAffected, which is -1 when the driver cannot tell.
bool QtSqlBackend::execute(const QString& sql, int* rowsAffected, QString* error) {
    QSqlQuery q(database());
    if (!q.exec(sql)) {
        setError(error, q.lastError());
        return false;
    }
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
    return true;
}

// Values bind by position, in list order, to the placeholders of sql. A failure in prepare or exec
// reports its message and skips rowsAffected.
bool QtSqlBackend::executeBound(const QString& sql, const QVariantList& values, int* rowsAffected,
                                QString* error) {
    QSqlQuery q(database());
    if (!q.prepare(sql)) {
        setError(error, q.lastError());
        return false;
    }
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (!q.exec()) {
        setError(error, q.lastError());
        return false;
    }
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
    return true;
}

// An empty record counts as a missing table, so a table without columns also reads as not found;
// *fields is left as it was then.
bool QtSqlBackend::fieldDefinitions(const QString& table, FieldDefs* fields, QString* error) {
    const QSqlRecord record = database().record(table);
    if (record.isEmpty()) {
        if (error)
            *error = QStringLiteral("Tabelle %1 nicht gefunden").arg(table);
        return false;
    }
    *fields = WaWiFieldDefs(record);
    return true;
}

bool QtSqlBackend::indexDefinitions(const QString& table, ServerType serverType, IndexDefs* indexes,
                                    QString* error) {
    QSqlDatabase db = database();
    // Access reports only the driver's primary index, named PrimaryKey when the driver gives no
    // name, with its fields joined by ';'. A table without a primary key gives an empty list and
    // success.
    if (serverType == ServerType::Access) {
        const QSqlIndex primary = db.primaryIndex(table);
        indexes->clear();
        if (primary.isEmpty())
            return true;
        IndexDef def;
        def.name = primary.name().isEmpty() ? QStringLiteral("PrimaryKey") : primary.name();
        def.primary = def.unique = true;
        for (int i = 0; i < primary.count(); ++i)
            def.fields += (i ? QStringLiteral(";") : QString()) + primary.fieldName(i);
        indexes->append(def);
        return true;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok;
    // SHOW INDEX columns 2, 4 and 1 are the key name, the column name and the Non_unique flag;
    // PRIMARY is recognised by its name.
    if (serverType == ServerType::MySql) {
        ok = q.exec(QStringLiteral("SHOW INDEX FROM ") + quotedName(table, u'`', u'`'));
        if (ok)
            *indexes = collectIndexes(q, 2, 4, -1, 1, true);
    } else {
        // SQL Server catalogue rows come in index and key order, with included columns left out.
        ok = q.exec(QStringLiteral(
                        "SELECT i.name, c.name, i.is_primary_key, i.is_unique FROM sys.indexes i "
                        "JOIN sys.index_columns ic ON ic.object_id=i.object_id AND "
                        "ic.index_id=i.index_id JOIN sys.columns c ON c.object_id=ic.object_id "
                        "AND c.column_id=ic.column_id WHERE i.object_id=OBJECT_ID(") +
                    sqlString(table) +
                    QStringLiteral(") AND ic.is_included_column=0 ORDER BY i.index_id, "
                                   "ic.key_ordinal"));
        if (ok)
            *indexes = collectIndexes(q, 0, 1, 2, 3, false);
    }
    // On a failed query *indexes is left as it was.
    if (!ok)
        setError(error, q.lastError());
    return ok;
}

// Returns both tables and views. Unlike the other lookups, this one checks first that the
// connection is open.
bool QtSqlBackend::tableNames(QStringList* names, QString* error) {
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("Die Verbindung ist geschlossen.");
        return false;
    }
    *names = db.tables(QSql::TableType(QSql::Tables | QSql::Views));
    return true;
}

// An unregistered connection cannot be restored. An open one is probed with SELECT 1; if the probe
// fails, the stale connection is closed and openDatabase reopens it with the stored settings, as
// it does for a closed one.
bool QtSqlBackend::restoreSession(QString* error) {
    QSqlDatabase db = database();
    if (!db.isValid())
        return false;
    if (db.isOpen()) {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1")))
            return true;
        db.close();
    }
    return openDatabase(error);
}

namespace {

// Cursor over one forward-only query that stays alive between fetches; exec must succeed once
// before fields or fetch give results.
class QueryCursor : public SqlCursor {
public:
    explicit QueryCursor(const QSqlDatabase& db) : m_query(db) {
        m_query.setForwardOnly(true);
        m_query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    // After execution the column count is stored and MySqlRows tries to attach. When it attaches,
    // the field definitions come from it; otherwise they come from WaWiFieldDefs on the record.
    bool exec(const QString& sql, QString* error) {
        if (!m_query.exec(sql)) {
            setError(error, m_query.lastError());
            return false;
        }
        const QSqlRecord record = m_query.record();
        m_columns = record.count();
        m_direct = m_rows.attach(m_query);
        m_fields = m_direct ? m_rows.fields() : WaWiFieldDefs(record);
        return true;
    }
    const FieldDefs& fields() const override { return m_fields; }
    // Passes on the driver's answer, which is -1 when the size is unknown.
    int size() const override { return m_query.size(); }
    // Clears row first, so a false return never leaves old values in it. At the end of the rows or
    // on an error, finish() releases the result before false is returned. After that the query is
    // inactive, so later calls return false without touching error. On the direct path MySqlRows
    // fills row itself.
    bool fetch(QVariantList* row, QString* error) override {
        row->clear();
        if (!m_query.isActive())
            return false;
        if (m_direct ? !m_rows.next(row) : !m_query.next()) {
            const QSqlError e = m_query.lastError();
            // Done: the client library's copy of the result goes now, not with the cursor.
            m_query.finish();
            if (e.isValid())
                setError(error, e);
            return false;
        }
        if (m_direct)
            return true;
        row->reserve(m_columns);
        for (int i = 0; i < m_columns; ++i)
            row->append(m_query.isNull(i) ? QVariant() : m_query.value(i));
        return true;
    }

private:
    QSqlQuery m_query;
    FieldDefs m_fields;
    // Column count of the record; used only when copying rows on the query path.
    int m_columns = 0;
    MySqlRows m_rows;
    // Set once per exec, from whether MySqlRows attached to the result.
    bool m_direct = false;
};

} // namespace

// Only QMYSQL gets the streaming QueryCursor. A failed exec returns null, with the message in
// *error.
std::unique_ptr<SqlCursor> QtSqlBackend::openCursor(const QString& sql, QString* error) {
    // Other drivers may hold the connection until the rows are read: read them whole.
    if (m_settings.driver != QLatin1String("QMYSQL"))
        return SqlBackend::openCursor(sql, error);
    auto cursor = std::make_unique<QueryCursor>(database());
    if (!cursor->exec(sql, error))
        return nullptr;
    return cursor;
}
