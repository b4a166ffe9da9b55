// Writes of TQVTTable: the change log before a post, the new key of an insert after it, and
// deletes on joined statements.

#include "wawi/ChangeLog.h"
#include "wawi/QVTQuery.h"
#include "wawi/SurvivedFailure.h"

FieldDefs TQVTTable::WriteTableColumns(bool reread) {
    XADOTable_Create();
    // No definitions give an empty list, which makes writableFields write every non-calculated
    // field.
    if (!m_definitions)
        return {};
    if (reread && Connection()) {
        FieldDefs fresh;
        QString ignored;
        // The cached definitions are replaced only when the backend answers; otherwise the old
        // ones are returned.
        if (Connection()->backend().fieldDefinitions(m_definitions->tableName, &fresh, &ignored))
            m_definitions->fieldDefs = fresh;
    }
    return m_definitions->fieldDefs;
}

void TQVTTable::DoBeforePost() {
    if (fieldCount() > 0 && field(0).type() == FieldType::AutoInc)
        oAutoInc = int(qMax<qint64>(oAutoInc, field(0).asInteger()));
    // DoAfterPost and retrieveIdentity decide by xState, not state(), whether the post was an
    // insert; xPostError is set again only by the fallback write.
    xState = state();
    xPostError = false;
    // The marker is set before the change log and the caller's beforePost run.
    WriteInsertMarker();
    if (QVT_Log_Field && !NoQVT_CHANGE_LOG) {
        // A log that cannot be written does not stop the post.
        try {
            writeChangeLog();
        } catch (const DataSetError& e) {
            LogSurvivedFailure(*this, QStringLiteral("Änderungsprotokoll nicht geschrieben"),
                               e.message());
        }
    }
    if (beforePost)
        beforePost(*this);
}

void TQVTTable::writeChangeLog() {
    TQVTConnection& conn = connection();
    const QDateTime now = conn.clock().now();
    const ChangeLogAuthor by{conn.ChangeLogUser, conn.ChangeLogStation()};
    const QString date = locale().dateText(now.date());
    const QString created = ChangeLogCreation(date, by);
    // An insert gets only the creation entry, replacing whatever the field held; times come from
    // the connection's clock.
    if (state() == DataSetState::Insert) {
        QVT_Log_Field->setAsString(created);
        return;
    }
    // The log as read: a post tried before and failed leaves no entry behind.
    const QString stored = OldText(*QVT_Log_Field);
    // A log that is still only today's creation entry by the same user and station takes no change
    // entries, unless ALLQVT_CHANGE_LOG is set.
    if (stored == created && !ALLQVT_CHANGE_LOG)
        return;
    QString list;
    // Starting at 1 leaves the first field, the key, out of the log; UPDATE, the log itself and
    // SELEKT are skipped too.
    for (int i = 1; i < fieldCount(); ++i) {
        const Field& f = field(i);
        const QString& name = f.name();
        if (f.isCalculated() || name == QLatin1String("UPDATE") ||
            name == QLatin1String("QVT_CHANGE_LOG") || name == QLatin1String("SELEKT"))
            continue;
        const QString before = OldText(f);
        const QString after = f.asString();
        if (ChangeLogDiffers(f.type(), before, after))
            list += ChangeListItem(name, f.type(), before, after);
    }
    // An edit with no difference ChangeLogDiffers counts leaves the log untouched; otherwise the
    // entry is appended to the stored text and LimitChangeLog bounds the result.
    if (list.isEmpty())
        return;
    const QString dateTime = locale().dateTimeText(now);
    const QString log = stored + ChangeLogChange(dateTime, by, list);
    QVT_Log_Field->setAsString(LimitChangeLog(log, date, dateTime, by));
}

void TQVTTable::DoAfterPost() {
    SetLastOperation(QStringLiteral("DoAfterPost ") + Name + u' ' + xTableName);
    // A first AutoInc field goes through retrieveIdentity, which refreshes on its own; other
    // tables are refreshed only after a fallback write, moving to the last record after an insert.
    if (fieldCount() > 0 && field(0).type() == FieldType::AutoInc) {
        retrieveIdentity();
    } else if (xPostError) {
        Refresh(true, false);
        if (xState == DataSetState::Insert)
            last();
    }
    MarkOperationDone();
    beforePost_controll.clear();
    if (afterPost)
        afterPost(*this);
}

void TQVTTable::retrieveIdentity() {
    const ServerType type = GetSERVER_TYPE();
    const QString marker = beforePost_controll;
    if (type == ServerType::MySql && !marker.isEmpty()) {
        const Field* dummy = findField(QStringLiteral("QVT_dummy"));
        if (dummy && dummy->asString() == marker)
            xState = DataSetState::Edit;
    }
    const qint64 current = field(0).asInteger();
    // With a marker the key is always looked up. Without one, oAutoInc 120 and a first field
    // reading 121 after a bound insert give 121 > 120: oAutoInc becomes 121 and nothing more runs;
    // reading 0, the key is asked from the server.
    if (!(xPostError && xState == DataSetState::Insert) &&
        (current > oAutoInc || xState != DataSetState::Insert) && marker.isEmpty()) {
        oAutoInc = int(current);
        if (xPostError)
            Refresh(true, true);
        return;
    }
    const QString remembered = m_commandText;
    QString key = newKeyFromServer(type);
    // Without a key from the server, the highest value of the key column is taken by a descending
    // select limited to one row.
    if (key.isEmpty() || key == QLatin1String("0")) {
        const QString first = field(0).name();
        FirstValue(ApplyRowLimit(QStringLiteral("SELECT ") + first + QStringLiteral(" FROM ") +
                                     WriteTableName() + QStringLiteral(" order by ") + first +
                                     QStringLiteral(" Desc"),
                                 1, type, false),
                   &key);
    }
    // The data set moves only when its first field differs from the key or is not positive, with
    // scroll events suppressed meanwhile.
    if (field(0).asString() != key || current <= 0)
        WithoutScrollEvents([&] { positionOnNewKey(key, type); });
    else
        oAutoInc = int(current);
    // m_commandText is put back to what it held before the search, whatever positionOnNewKey
    // loaded.
    m_commandText = remembered;
}

QString TQVTTable::newKeyFromServer(ServerType serverType) {
    QString key;
    // Servers other than MySql are asked for @@IDENTITY.
    if (serverType != ServerType::MySql) {
        FirstValue(QStringLiteral("SELECT @@IDENTITY"), &key);
        return key;
    }
    // The marker finds the row even when other stations insert at the same time.
    const QString marker = beforePost_controll;
    // The first column of the row carrying the marker is taken as the key.
    if (!marker.isEmpty() && FirstValue(QStringLiteral("SELECT * FROM ") + WriteTableName() +
                                            QStringLiteral(" WHERE QVT_dummy='") +
                                            EscapeSqlText(marker, dialect()) + u'\'',
                                        &key))
        return key;
    // FirstValue can have filled key from a row while still answering false, so it is emptied
    // before the fallback.
    key.clear();
    FirstValue(QStringLiteral("SELECT LAST_INSERT_ID()"), &key);
    return key;
}

void TQVTTable::positionOnNewKey(const QString& key, ServerType serverType) {
    const QString first = field(0).name();
    // On a joined command the key column is prefixed with the write table in brackets, which
    // RewriteBrackets later turns into the server's form.
    const QString prefix = m_commandText.toLower().contains(QLatin1String(" join "))
                               ? u'[' + WriteTableName() + QStringLiteral("].")
                               : QString();
    QString statement;
    if (!key.isEmpty() && key != QLatin1String("0")) {
        // With a key the current command is requeried and searched first, a filter hiding every
        // row being switched off; only when locate fails is the command cut before its WHERE or
        // ORDER and narrowed to the key.
        Requery();
        if (isFiltered() && !filter().isEmpty() && isEmpty())
            setFiltered(false);
        if (!isEmpty() && locate(first, {key}))
            return;
        const QString value = EscapeSqlText(key, dialect());
        const QString quote = SafeQuote(QString(), value);
        statement = CutBeforeWhereOrOrder(m_commandText) + QStringLiteral(" WHERE ") + prefix +
                    first + u'=' + quote + value + quote;
    } else {
        // No key to be had: the newest record comes first.
        statement = CutBeforeOrderBy(m_commandText) + QStringLiteral(" order by ") + prefix +
                    first + QStringLiteral(" Desc");
    }
    LoadResult(RewriteBrackets(statement, serverType));
    CheckFirstError();
}

void TQVTTable::InternalDelete() {
    // Single-table commands delete through the bound statement; joined or multi-table ones build a
    // DELETE on the write table by the first field's literal.
    if (!m_commandText.toLower().contains(QLatin1String(" join ")) && !IsMultiTable()) {
        DeleteBound();
        return;
    }
    const Field& key = field(0);
    QString where = key.name() + u'=' + KeyLiteral(key);
    if (GetSERVER_TYPE() == ServerType::MySql) {
        // A record inserted without its key read back is found by its marker.
        const QString text = key.asString();
        const Field* dummy = findField(QStringLiteral("QVT_dummy"));
        // The marker is used only for a key that is empty or "0" and a QVT_dummy of at least 9
        // characters.
        if ((text.isEmpty() || text == QLatin1String("0")) && dummy &&
            dummy->asString().size() >= 9)
            where =
                QStringLiteral("QVT_dummy='") + EscapeSqlText(dummy->asString(), dialect()) + u'\'';
    }
    DeleteByStatement(QStringLiteral("DELETE FROM ") + WriteTableName() +
                      QStringLiteral(" WHERE ") + where);
}
