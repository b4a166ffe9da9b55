// The write path that tables and queries share: the record written by its key with bound
// values, the fallback by its own INSERT or UPDATE statement, the insert marker and deletes.

#include "core/DataSetValues.h"
#include "wawi/Literals.h"
#include "wawi/QVTDataSet.h"
#include "wawi/SurvivedFailure.h"

#include <QScopeGuard>

#include <utility>

namespace {

// A count of 3 gives "?,?,?"; 0 gives an empty string.
QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(u',');
}

} // namespace

void QVTDataSet::WriteRecord() {
    // std::exchange reads and clears the flag in one step. Set by Post_self, it sends the write
    // straight to PostError's own statement; otherwise a DataSetError from the bound write leads
    // to the same fallback, and a Fail answer raises or rethrows.
    if (std::exchange(m_writeByStatement, false)) {
        if (PostError(*this) != PostErrorAction::Retry)
            throw QVTError(Name + QStringLiteral(": keine Tabelle, in die der Datensatz "
                                                 "geschrieben werden kann"));
    } else {
        try {
            WriteBound();
        } catch (const DataSetError&) {
            if (PostError(*this) != PostErrorAction::Retry)
                throw;
        }
    }
    // Runs after either path; it acts on inserts only.
    settleNewKeys();
}

void QVTDataSet::settleNewKeys() {
    if (state() != DataSetState::Insert)
        return;
    for (int i = 0; i < fieldCount(); ++i) {
        Field& f = field(i);
        // The 0 set below is what isAutoIncBelowOne and the "current <= 0" check in
        // retrieveIdentity treat as not yet numbered.
        if (f.type() != FieldType::AutoInc || f.isCalculated() || !f.isNull())
            continue;
        // Left empty, the DataSet would number the record itself.
        const bool readOnly = f.isReadOnly();
        f.setReadOnly(false);
        f.setValue(0);
        f.setReadOnly(readOnly);
    }
}

void QVTDataSet::Post_self() {
    // Outside Edit and Insert nothing is posted and the flag is never set.
    if (state() != DataSetState::Edit && state() != DataSetState::Insert)
        return;
    m_writeByStatement = true;
    // The write consumes the flag; a post that fails before it must not leave it behind.
    const auto reset = qScopeGuard([this] { m_writeByStatement = false; });
    post();
}

QString QVTDataSet::QuotedName(const QString& name) {
    // "Nummer" gives `Nummer` on MySql and [Nummer] elsewhere; the name itself is not escaped.
    if (GetSERVER_TYPE() == ServerType::MySql)
        return u'`' + name + u'`';
    return u'[' + name + u']';
}

QString QVTDataSet::OldText(const Field& field) const {
    // The value before the edit in the locale's text form, which the change log compares with
    // asString.
    return FieldValues::toText(field.type(),
                               FieldValues::fromVariant(field.def(), field.oldValue()), locale());
}

QString QVTDataSet::KeyLiteral(const Field& field) const {
    // The escaped text is wrapped in the quote SafeQuote chooses from the field type's quote.
    const QString text = EscapeSqlText(field.asString(), dialect());
    const QString quote = SafeQuote(QuoteForFieldType(field.type()), text);
    return quote + text + quote;
}

bool QVTDataSet::ExecuteOwn(const QString& sql, int* rowsAffected, QString* error) {
    try {
        TQVTConnection& conn = EnsureConnected();
        // Set before execution so it names the failing statement; a DataSetError while connecting
        // becomes false with its message in error.
        conn.LastCommandText = sql;
        return conn.backend().execute(sql, rowsAffected, error);
    } catch (const DataSetError& e) {
        *error = e.message();
        return false;
    }
}

bool QVTDataSet::FirstValue(const QString& sql, QString* value) {
    bool got = false;
    // Only the first column of the first row is kept; true needs a successful select and at least
    // one row, and a DataSetError gives false with the error text dropped.
    const auto row = [&](const QVariantList& values) {
        if (!got && !values.isEmpty()) {
            *value = values[0].toString();
            got = true;
        }
    };
    QString error;
    try {
        return EnsureConnected().backend().select(sql, RowReceiver{nullptr, row}, &error) && got;
    } catch (const DataSetError&) {
        return false;
    }
}

QList<Field*> QVTDataSet::writableFields(bool reread) {
    QList<Field*> fields;
    const FieldDefs columns = WriteTableColumns(reread);
    if (columns.isEmpty()) {
        for (int i = 0; i < fieldCount(); ++i) {
            if (!field(i).isCalculated())
                fields.append(&field(i));
        }
        return fields;
    }
    // Columns of joined tables are not written; the table's own ones in its order.
    for (const FieldDef& column : columns) {
        Field* f = findField(column.name);
        if (f && !f->isCalculated())
            fields.append(f);
    }
    return fields;
}

void QVTDataSet::WriteBound() {
    const QString table = WriteTableName();
    if (table.isEmpty() || fieldCount() == 0)
        throw QVTError(Name + QStringLiteral(": keine Tabelle, in die der Datensatz "
                                             "geschrieben werden kann"));
    const bool inserting = state() == DataSetState::Insert;
    QStringList names;
    QVariantList values;
    for (Field* f : writableFields(false)) {
        if (inserting) {
            // Inserts leave out AutoInc and null fields so the server fills them: Nummer AutoInc,
            // Name "Müller", Ort null gives INSERT INTO [Adressen] ([Name]) VALUES (?) bound to
            // "Müller".
            if (f->type() == FieldType::AutoInc || f->isNull())
                continue;
            names.append(QuotedName(f->name()));
            values.append(f->value());
        } else if (FieldChanged(*f)) {
            names.append(QuotedName(f->name()) + QStringLiteral("=?"));
            values.append(f->value());
        }
    }
    QString sql;
    if (inserting) {
        // With no field to send, the row is inserted with defaults only, in MySql's or the other
        // servers' syntax.
        if (names.isEmpty())
            sql = QStringLiteral("INSERT INTO ") + QuotedName(table) +
                  (GetSERVER_TYPE() == ServerType::MySql ? QStringLiteral(" () VALUES ()")
                                                         : QStringLiteral(" DEFAULT VALUES"));
        else
            sql = QStringLiteral("INSERT INTO ") + QuotedName(table) + QStringLiteral(" (") +
                  names.join(u',') + QStringLiteral(") VALUES (") + placeholders(names.size()) +
                  u')';
    } else {
        // An update with no changed field executes nothing.
        if (names.isEmpty())
            return;
        const Field& key = field(0);
        // The record is addressed by its key value before the edit, appended last to match the
        // final "?".
        const QVariant keyValue = key.oldValue();
        if (!keyValue.isValid())
            throw QVTError(Name + QStringLiteral(": der Datensatz hat keinen Schlüssel"));
        sql = QStringLiteral("UPDATE ") + QuotedName(table) + QStringLiteral(" SET ") +
              names.join(u',') + QStringLiteral(" WHERE ") + QuotedName(key.name()) +
              QStringLiteral("=?");
        values.append(keyValue);
    }
    TQVTConnection& conn = EnsureConnected();
    conn.LastCommandText = sql;
    int rows = 0;
    QString error;
    if (!conn.backend().executeBound(sql, values, &rows, &error))
        throw QVTError(error);
    // An update that touches no row is an error, so WriteRecord turns to the fallback.
    if (!inserting && rows == 0)
        throw QVTError(table + QStringLiteral(": der Datensatz wurde nicht gefunden"));
}

// Answers Fail without a table. Otherwise xPostError is set for DoAfterPost, the column
// definitions are read again and values are written as literals; unlike the bound write, the
// insert includes null fields.
PostErrorAction QVTDataSet::PostError(DataSet&) {
    const QString table = WriteTableName();
    if (table.isEmpty() || fieldCount() == 0)
        return PostErrorAction::Fail;
    xPostError = true;
    SetLastOperation(QStringLiteral("Handle Posterror ") + TraceTableName());
    GetSERVER_TYPE();
    const SqlDialect d = dialect();
    const bool inserting = state() == DataSetState::Insert;
    QStringList names;
    QStringList items;
    for (Field* f : writableFields(true)) {
        if (inserting) {
            if (f->type() == FieldType::AutoInc)
                continue;
            names.append(QuotedName(f->name()));
            items.append(FieldSqlValue(*f, d));
        } else if (FieldChanged(*f)) {
            items.append(QuotedName(f->name()) + u'=' + FieldSqlValue(*f, d));
        }
    }
    QString sql;
    if (inserting) {
        sql = QStringLiteral("INSERT INTO ") + QuotedName(table) + QStringLiteral(" (") +
              names.join(u',') + QStringLiteral(") VALUES (") + items.join(u',') + u')';
    } else {
        // Nothing changed: xPostError is reset and Retry answered without executing.
        if (items.isEmpty()) {
            xPostError = false;
            return PostErrorAction::Retry;
        }
        // By the key the record was read with, should the edit have changed it.
        const Field& key = field(0);
        sql = QStringLiteral("UPDATE ") + QuotedName(table) + QStringLiteral(" SET ") +
              items.join(u',') + QStringLiteral(" WHERE ") + key.name() + u'=' +
              FieldSqlValue(key.type(), key.oldValue(), d);
    }
    int rows = 0;
    QString error;
    bool ok = ExecuteOwn(sql, &rows, &error);
    // An update hitting no row fails as in the bound write; every failure is logged as message and
    // statement, then raised.
    if (ok && !inserting && rows == 0) {
        ok = false;
        error = table + QStringLiteral(": der Datensatz wurde nicht gefunden");
    }
    if (!ok) {
        connection().LogSqlError(QStringLiteral("SQLFehler: ") + error);
        connection().LogSqlError(sql);
        throw QVTError(error);
    }
    MarkOperationDone();
    return PostErrorAction::Retry;
}

void QVTDataSet::WriteInsertMarker() {
    // Cleared first, so a post that is no MySql insert or lacks QVT_dummy carries no marker.
    beforePost_controll.clear();
    if (state() != DataSetState::Insert || GetSERVER_TYPE() != ServerType::MySql)
        return;
    TQVTConnection& conn = connection();
    // User id, date-time text and tick count joined by "_".
    const QString marker = QString::number(conn.CurrentUserId) + u'_' +
                           locale().dateTimeText(conn.clock().now()) + u'_' +
                           QString::number(conn.clock().tickCount());
    Field* dummy = findField(QStringLiteral("QVT_dummy"));
    if (!dummy)
        return;
    try {
        dummy->setAsString(marker);
        // Remembered only once setAsString succeeded.
        beforePost_controll = marker;
    } catch (const DataSetError& e) {
        // Without the marker a failed insert cannot be found again; the post goes on.
        LogSurvivedFailure(*this, QStringLiteral("QVT_dummy nicht gesetzt"), e.message());
    }
}

void QVTDataSet::DeleteBound() {
    const QString table = WriteTableName();
    // A null first field counts as no key; the delete binds the key's current value.
    if (table.isEmpty() || fieldCount() == 0 || field(0).isNull())
        throw QVTError(Name + QStringLiteral(": der Datensatz hat keinen Schlüssel"));
    const Field& key = field(0);
    const QString sql = QStringLiteral("DELETE FROM ") + QuotedName(table) +
                        QStringLiteral(" WHERE ") + QuotedName(key.name()) + QStringLiteral("=?");
    TQVTConnection& conn = EnsureConnected();
    conn.LastCommandText = sql;
    QString error;
    if (!conn.backend().executeBound(sql, {key.value()}, nullptr, &error))
        throw QVTError(error);
}

void QVTDataSet::DeleteByStatement(const QString& statement) {
    SetLastOperation(QStringLiteral("Delete ") + TraceTableName());
    // The record after the deleted one, or the one before it at the end, is current afterwards.
    const int current = recNo() - 1;
    const int neighbour = current + 1 < recordCount() ? current + 1 : current - 1;
    m_keyAfterDelete.clear();
    if (neighbour >= 0 && neighbour != current) {
        const Field& key = field(0);
        m_keyAfterDelete = FieldValues::toText(
            key.type(), FieldValues::fromVariant(key.def(), valueAt(neighbour, 0)), locale());
    }
    const QString sql = RewriteBrackets(statement, GetSERVER_TYPE());
    QString error;
    if (!ExecuteOwn(sql, nullptr, &error))
        throw QVTError(error);
    // Set only after the delete succeeded, so DoAfterDelete reopens only then.
    m_rereadAfterDelete = true;
}

void QVTDataSet::DoAfterDelete() {
    // The flag is consumed; the command is reopened with retry and the remembered neighbour
    // located when there is one.
    if (std::exchange(m_rereadAfterDelete, false)) {
        OpenWithRetry(m_commandText, QStringLiteral("Requery Fehler: "));
        if (!m_keyAfterDelete.isEmpty() && !isEmpty())
            locate(field(0).name(), {m_keyAfterDelete});
    }
    if (afterDelete)
        afterDelete(*this);
}
