/*
 * Binds a DataSet to a TQVTConnection and fills it from SQL statements. LoadResult connects on
 * demand and replaces master parameters with literals from the master's current record. It then
 * receives fields and rows either through the backend's select or, when nothing needs all rows at
 * once, through a cursor read by streamRows. OpenWithRetry wraps LoadResult with a session
 * restore, a bounded retry loop for one kind of error, and logging before it raises. The server
 * type is cached in xSERVER_TYPE and copied to the connection, whose LastOperation and
 * LastCommandText record what the data set is doing.
 */
#include "wawi/QVTDataSet.h"

#include "wawi/Literals.h"

#include <QSet>

#include <optional>

namespace {

// Columns of the same name in one result (joins) get "_1", "_2", ... as further fields do.
FieldDefs withUniqueNames(FieldDefs defs) {
    // Names are compared case-insensitively. Example: Nr, nr, Nr become Nr, nr_1, Nr_2, because
    // the third finds both nr and nr_1 taken; each suffix is added to the column's own name.
    QSet<QString> taken;
    for (FieldDef& def : defs) {
        QString name = def.name;
        for (int n = 1; taken.contains(name.toLower()); ++n)
            name = def.name + u'_' + QString::number(n);
        def.name = name;
        taken.insert(name.toLower());
    }
    return defs;
}

// Text with each ":name" replaced by what `value` gives for it (kept when it gives nothing).
// A name starts with a letter or "_" after a character that cannot be part of a word.
QString replaceParameters(const QString& text,
                          const std::function<std::optional<QString>(const QString&)>& value) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        // Examples: in x::int neither colon starts a name, the second because a colon precedes it;
        // in 10:30 a digit follows the colon; in Nr=:Nr the name Nr starts after the equals sign.
        const bool starts = c == u':' && i + 1 < n &&
                            (text[i + 1].isLetter() || text[i + 1] == u'_') &&
                            (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == u':'));
        if (!starts) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && (text[end].isLetterOrNumber() || text[end] == u'_'))
            ++end;
        const QString name = text.mid(i + 1, end - i - 1);
        const std::optional<QString> replacement = value(name);
        // A name with no replacement is copied unchanged, colon included.
        out += replacement ? *replacement : text.mid(i, end - i);
        i = end;
    }
    return out;
}

} // namespace

QVTDataSet::QVTDataSet(TQVTConnection* connection, const QString& name)
    : DataSet(connection ? connection->locale() : LocaleSettings::fromSystem()), Name(name) {
    SetConnection(connection);
}

QVTDataSet::~QVTDataSet() {
    // The listener is removed first, so the master's later scroll events do not call into this
    // object.
    SetMasterSource(nullptr);
    // The write path belongs to the derived classes, which are gone by now: a record still
    // being edited is dropped, as a DataSet going away drops it, so close() posts nothing.
    cancel();
    try {
        close();
    } catch (const DataSetError&) {
        // Rows from the server have nowhere to be saved; closing cannot fail for a reason
        // that matters here, and a destructor cannot raise.
    }
}

void QVTDataSet::SetConnection(TQVTConnection* connection) {
    m_connection = connection;
    if (!connection)
        return;
    setLocale(connection->locale());
    // The detected type goes into both server type fields of the connection, which other data sets
    // on it read.
    xSERVER_TYPE = DetectServerType(connection->ConnectionString(), xSERVER_TYPE);
    connection->SERVER_TYPE = xSERVER_TYPE;
    connection->CurrentServerType = xSERVER_TYPE;
}

QString QVTDataSet::ConnectionString() const {
    return m_connection ? m_connection->ConnectionString() : QString();
}

ServerType QVTDataSet::GetSERVER_TYPE() {
    if (!m_connection)
        return xSERVER_TYPE;
    // Detects again when nothing is known yet, or when the connection's shared type has changed,
    // for example after xBeforeConnect or ServerTypeOff reset it to Unknown.
    if (xSERVER_TYPE == ServerType::Unknown || xSERVER_TYPE != m_connection->CurrentServerType)
        xSERVER_TYPE = DetectServerType(m_connection->ConnectionString(), xSERVER_TYPE);
    m_connection->CurrentServerType = xSERVER_TYPE;
    return xSERVER_TYPE;
}

void QVTDataSet::SetMasterSource(DataSet* master) {
    if (m_master)
        m_master->removeListener(m_masterListener);
    m_master = master;
    // 0 stands for no listener.
    m_masterListener = 0;
    if (!master)
        return;
    // The handler captures this; the destructor and any later SetMasterSource remove it from the
    // master.
    m_masterListener = master->addListener([this, master](const DataSetEvent& event) {
        if (event.kind == DataSetEvent::Scrolled)
            MasterChanged(master);
    });
}

SqlDialect QVTDataSet::dialect() const {
    if (!m_connection)
        return SqlDialect{xSERVER_TYPE, -1, locale()};
    return m_connection->dialect();
}

TQVTConnection& QVTDataSet::connection() const {
    if (!m_connection)
        throw QVTError(
            QStringLiteral("%1: keine Verbindung zur Warenwirtschaft zugewiesen").arg(Name));
    return *m_connection;
}

int QVTDataSet::LimitInForce() {
    // Adopts the connection's limit only once connected and only while its own is 0; if the
    // connection's limit is 0 too, the next call looks again.
    if (xMaxRecords == 0 && m_connection && m_connection->Connected())
        xMaxRecords = m_connection->xMaxRecords;
    return xMaxRecords;
}

TQVTConnection& QVTDataSet::EnsureConnected() {
    TQVTConnection& conn = connection();
    if (!conn.Connected()) {
        QString error;
        if (!conn.Open(&error))
            throw QVTError(error);
        // The server type is detected only right after a fresh open, not on every call.
        GetSERVER_TYPE();
    }
    return conn;
}

void QVTDataSet::LoadResult(const QString& statement) {
    TQVTConnection& conn = EnsureConnected();
    // A record being edited is posted, not dropped with the old rows.
    if (isActive())
        checkBrowseMode();
    QString sql = statement;
    // Parameters are bound before m_boundStatement is stored, so it holds the statement with the
    // master's values in it.
    if (m_master)
        sql = BindMasterParameters(sql, ParameterNames(sql));
    m_boundStatement = sql;
    const auto receiveFields = [this](const FieldDefs& received) {
        const FieldDefs defs = withUniqueNames(received);
        // With the same fields, only the rows are emptied and the field objects stay. Otherwise
        // the data set is rebuilt, and QVT_Log_Field, which pointed into the old layout, is
        // cleared.
        if (isActive() && defs == fieldDefs()) {
            emptyDataSet();
        } else {
            close();
            QVT_Log_Field = nullptr;
            setFieldDefs(defs);
            createDataSet();
        }
    };
    const auto receiveRow = [this](const QVariantList& row) { appendRecord(row); };
    // A master link, a range, a non-empty filter or an index order needs all rows at hand, so only
    // a plain data set with xForwardOnly set reads through a cursor.
    const bool forwardOnly = xForwardOnly && !m_master && !master() && !hasRange() &&
                             !(isFiltered() && !filter().trimmed().isEmpty()) &&
                             indexFieldNames().trimmed().isEmpty();
    QString error;
    bool ok = false;
    // Views hear one reset at the end and handlers one scroll, not one per row.
    WithoutScrollEvents([&] {
        // A DataSetError from a receiver or from the cursor becomes the error text. It is raised
        // below as a QVTError, after WithoutScrollEvents has restored the handlers.
        try {
            if (forwardOnly)
                ok = LoadForwardOnly(conn, sql, receiveFields, &error);
            else
                ok = conn.backend().select(sql, RowReceiver{receiveFields, receiveRow}, &error);
        } catch (const DataSetError& e) {
            error = e.message();
        }
    });
    if (!ok)
        throw QVTError(error);
    Open_Time = conn.clock().now();
    // Runs after scroll events are back, so afterScroll handlers see the first record once.
    if (isActive())
        first();
}

bool QVTDataSet::LoadForwardOnly(TQVTConnection& conn, const QString& sql,
                                 const std::function<void(const FieldDefs&)>& receiveFields,
                                 QString* error) {
    // The shared_ptr is copied into the fetch function, so the cursor lives as long as streamRows
    // keeps that function.
    std::shared_ptr<SqlCursor> cursor = conn.backend().openCursor(sql, error);
    if (!cursor)
        return false;
    receiveFields(cursor->fields());
    streamRows(
        [cursor](QVariantList& row) {
            QString failure;
            // False with no message marks the end of the rows; false with a message is an error
            // and is raised as a QVTError.
            if (cursor->fetch(&row, &failure))
                return true;
            if (!failure.isEmpty())
                throw QVTError(failure);
            return false;
        },
        cursor->size(), kForwardOnlyPageRows);
    return true;
}

void QVTDataSet::ReattachAfterFailure() {
    close();
    if (m_connection) {
        QString ignored;
        // Errors from restoring the session are ignored; the next load reports any that matter.
        m_connection->backend().restoreSession(&ignored);
    }
}

void QVTDataSet::OpenWithRetry(const QString& statement, const QString& prefix) {
    QString firstError;
    // A failure in CheckFirstError takes the same retry path as a failure in loading.
    try {
        LoadResult(statement);
        CheckFirstError();
        return;
    } catch (const DataSetError& e) {
        firstError = e.message();
    }
    try {
        ReattachAfterFailure();
        // Only when the error text contains sync: restore the session and load again until the
        // data set is active or the clock's tick count has passed 120000 from the start, sleeping
        // 200 after each failed try.
        if (firstError.contains(QLatin1String("sync"))) {
            WaitClock& clock = connection().clock();
            const qint64 start = clock.tickCount();
            while (!isActive() && clock.tickCount() - start < 120000) {
                QString ignored;
                connection().backend().restoreSession(&ignored);
                try {
                    LoadResult(statement);
                } catch (const DataSetError&) {
                    clock.sleep(200);
                }
            }
        }
        // A last attempt; unlike failures inside the loop, its exception reaches the handler
        // below.
        if (!isActive())
            LoadResult(statement);
        CheckFirstError();
    } catch (const DataSetError& e) {
        // The prefixed message and the statement are both written to the SQL error log before the
        // QVTError is raised.
        const QString text = prefix + Name + QStringLiteral("; ") + e.message();
        if (m_connection) {
            m_connection->LogSqlError(text);
            m_connection->LogSqlError(statement);
        }
        throw QVTError(text);
    }
}

void QVTDataSet::SetLastOperation(const QString& operation) {
    if (m_connection)
        m_connection->LastOperation = operation;
}

void QVTDataSet::SetLastOperation(const QString& operation, const QString& command) {
    if (!m_connection)
        return;
    m_connection->LastOperation = operation;
    m_connection->LastCommandText = command;
}

void QVTDataSet::MarkOperationDone() {
    // Appending marks the operation as finished, so a LastOperation without it shows one that did
    // not complete.
    if (m_connection)
        m_connection->LastOperation += QStringLiteral(" OK");
}

void QVTDataSet::WithoutScrollEvents(const std::function<void()>& fn) {
    // The handler is moved out and put back on both the normal and the exception path, and each
    // disableControls is matched by an enableControls.
    auto handler = std::move(afterScroll);
    afterScroll = nullptr;
    disableControls();
    try {
        fn();
    } catch (...) {
        enableControls();
        afterScroll = std::move(handler);
        throw;
    }
    enableControls();
    afterScroll = std::move(handler);
}

QStringList QVTDataSet::ParameterNames(const QString& sql) {
    QStringList names;
    // The rewrite serves only to find names outside quoted text. Every callback gives nothing, so
    // the text is unchanged and each name is collected once.
    RewriteOutsideQuotes(sql, ServerType::Unknown, [&names](const QString& part) {
        return replaceParameters(part, [&names](const QString& name) {
            if (!TextInList(name, names))
                names.append(name);
            return std::optional<QString>();
        });
    });
    return names;
}

QString QVTDataSet::MasterParameterLiteral(const Field& field) const {
    if (field.isNull())
        return QStringLiteral("NULL");
    const QVariant value = field.value();
    // Integers go in as plain numbers, and dates and times as quoted ISO texts that are the same
    // on every server; other types use the dialect's literal rule.
    switch (field.type()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return QString::number(field.asInteger());
    case FieldType::Date:
        return u'\'' + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    case FieldType::DateTime:
        return u'\'' + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    case FieldType::Time:
        return u'\'' + value.toTime().toString(QStringLiteral("HH:mm:ss")) + u'\'';
    default:
        return FieldSqlValue(field, dialect());
    }
}

bool QVTDataSet::MasterHasField(const QString& name) const {
    return m_master && m_master->isActive() && m_master->findField(name);
}

QString QVTDataSet::BindMasterParameters(const QString& sql, const QStringList& names) const {
    // Without an active master the statement comes back with its parameters unbound.
    if (!m_master || !m_master->isActive())
        return sql;
    // One pass outside quoted text and over whole names: an inserted value is never read
    // again, and ":Art" is not the start of ":ArtNr".
    return RewriteOutsideQuotes(sql, dialect().serverType, [&](const QString& part) {
        return replaceParameters(part, [&](const QString& name) -> std::optional<QString> {
            // A name is replaced only when ParameterNames collected it and the master has a field
            // of that name; otherwise it stays as :name.
            const Field* field = TextInList(name, names) ? m_master->findField(name) : nullptr;
            if (!field)
                return std::nullopt;
            return MasterParameterLiteral(*field);
        });
    });
}
