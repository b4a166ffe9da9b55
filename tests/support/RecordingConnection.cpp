/*
 * Acts as an in-memory SqlBackend for tests. Each select, execute and executeBound first goes
 * through record(), which logs the text with a slot for bound values and then decides whether the
 * call fails. The order of that decision is a closed connection, then a dropped session, then a
 * pending failNext count. A select answers the result registered for its exact text, else the rows
 * of the table named after its first " FROM ". Catalogue calls read the same table list, and
 * restoreSession clears a dropped session and counts how often it did.
 */
#include "support/RecordingConnection.h"

#include "wawi/SqlDialect.h"

namespace {

// The table a statement reads: the first word after " FROM ", without quotes and extension.
QString tableOf(const QString& sql) {
    // Needs spaces on both sides of FROM and ignores case. "SELECT * FROM [Artikel] WHERE x" gives
    // "[Artikel]", then "Artikel" after the brackets are removed. A FROM that follows a line
    // break, or one with no space before it, is not found and gives an empty name.
    const qsizetype from = sql.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        return QString();
    QString name = sql.mid(from + 6).trimmed().section(u' ', 0, 0);
    name.remove(u'[').remove(u']').remove(u'`');
    return SqlTableName(name);
}

} // namespace

void RecordingConnection::addTable(const QString& name, const FieldDefs& fields,
                                   const IndexDefs& indexes, const QList<QVariantList>& rows) {
    m_tables.append(Table{name, fields, indexes, rows});
}

// Changes every table whose name matches without regard to case; an unknown name changes nothing.
void RecordingConnection::setRows(const QString& table, const QList<QVariantList>& rows) {
    for (Table& t : m_tables) {
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            t.rows = rows;
    }
}

// Keyed on the exact statement text, so a later call for the same text replaces the earlier
// result.
void RecordingConnection::answer(const QString& statement, const Result& result) {
    m_answers.insert(statement, result);
}

// Replaces any count still pending rather than adding to it.
void RecordingConnection::failNext(const QString& error, int count) {
    m_failure = error;
    m_failures = count;
}

void RecordingConnection::dropSession() {
    m_dropped = true;
}

// Always succeeds, and opening again also ends a dropped session.
bool RecordingConnection::open(const DriverSettings& settings, QString*) {
    m_settings = settings;
    m_open = true;
    m_dropped = false;
    return true;
}

void RecordingConnection::close() {
    m_open = false;
}

// The statement is logged before any check, so failed statements show up in statements() too. The
// empty value slot keeps boundValues() index for index with statements(). A failNext count is only
// used up while the connection is open and not dropped.
bool RecordingConnection::record(const QString& sql, QString* error) {
    m_statements.append(sql);
    m_values.append(QVariantList());
    QString failure;
    if (!m_open)
        failure = QStringLiteral("Die Verbindung ist geschlossen.");
    else if (m_dropped)
        failure = QStringLiteral("Communication link failure");
    else if (m_failures > 0) {
        --m_failures;
        failure = m_failure;
    }
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

const RecordingConnection::Table* RecordingConnection::findTable(const QString& name) const {
    for (const Table& t : m_tables) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// record() runs first, so a select that fails is logged and never reaches the canned data.
bool RecordingConnection::select(const QString& sql, const RowReceiver& receiver, QString* error) {
    if (!record(sql, error))
        return false;
    Result result;
    const auto answer = m_answers.constFind(sql);
    if (answer != m_answers.cend()) {
        result = *answer;
    } else {
        // Without an exact answer the table must exist, otherwise the call fails with a message
        // that names the table taken from the statement.
        const Table* table = findTable(tableOf(sql));
        if (!table) {
            if (error)
                *error = QStringLiteral("Ungültiger Objektname '%1'.").arg(tableOf(sql));
            return false;
        }
        result = Result{table->fields, table->rows};
    }
    // The field list is handed over once, before any row, and either callback may be left unset.
    if (receiver.fields)
        receiver.fields(result.fields);
    for (const QVariantList& row : result.rows) {
        if (receiver.row)
            receiver.row(row);
    }
    return true;
}

bool RecordingConnection::execute(const QString& sql, int* rowsAffected, QString* error) {
    if (!record(sql, error))
        return false;
    if (rowsAffected)
        *rowsAffected = m_rowsAffected;
    return true;
}

// execute() has just appended this statement's slot, so last() is that slot. The values are stored
// even when the statement failed.
bool RecordingConnection::executeBound(const QString& sql, const QVariantList& values,
                                       int* rowsAffected, QString* error) {
    const bool ok = execute(sql, rowsAffected, error);
    m_values.last() = values;
    return ok;
}

const RecordingConnection::Table* RecordingConnection::catalogueTable(const QString& name,
                                                                      QString* error) const {
    const Table* t = findTable(name);
    if (!t && error)
        *error = QStringLiteral("Tabelle %1 nicht gefunden").arg(name);
    return t;
}

bool RecordingConnection::fieldDefinitions(const QString& table, FieldDefs* fields,
                                           QString* error) {
    const Table* t = catalogueTable(table, error);
    if (t)
        *fields = t->fields;
    return t;
}

bool RecordingConnection::indexDefinitions(const QString& table, ServerType, IndexDefs* indexes,
                                           QString* error) {
    const Table* t = catalogueTable(table, error);
    if (t)
        *indexes = t->indexes;
    return t;
}

// Only checks that the connection is open; a dropped session does not stop it, and the call is not
// recorded.
bool RecordingConnection::tableNames(QStringList* names, QString* error) {
    if (!m_open) {
        if (error)
            *error = QStringLiteral("Die Verbindung ist geschlossen.");
        return false;
    }
    names->clear();
    for (const Table& t : m_tables)
        names->append(t.name);
    return true;
}

// The counter only rises when a session was actually dropped. The result is m_open, so a closed
// connection stays unusable until open() is called.
bool RecordingConnection::restoreSession(QString*) {
    if (m_dropped) {
        m_dropped = false;
        ++m_restored;
    }
    return m_open;
}
