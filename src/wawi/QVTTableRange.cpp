// Ranges, key searches and master links of TQVTTable: each becomes a SELECT over the fields of
// the current index that re-queries the open table or opens it anew.

#include "wawi/QVTQuery.h"
#include "wawi/SurvivedFailure.h"

#include <QScopeGuard>

// Both SetRange and keySeek call this before they read the index fields and the dialect, so the
// statement is built from the state left by these calls: an open table is checked for browse mode,
// a closed one gets its connection type and calls dropDefinitionsOfOtherTable, and
// XADOTable_Create runs in either case.
void TQVTTable::prepareKeyStatement() {
    if (isActive()) {
        checkBrowseMode();
    } else {
        ensureConnectedType();
        dropDefinitionsOfOtherTable();
    }
    XADOTable_Create();
}

KeyStatementInput TQVTTable::keyInput(const QString& keyFields) {
    KeyStatementInput in;
    in.keyFields = keyFields;
    in.quote = [this](const QString& field, const QString& value) {
        return fbegrenz(field, value);
    };
    // The first field name comes from the stored definitions when there are any, otherwise from
    // the open record's first field, and stays empty when neither exists; each value is quoted
    // through fbegrenz with its field name.
    if (m_definitions && !m_definitions->fieldDefs.isEmpty())
        in.firstFieldName = m_definitions->fieldDefs.first().name;
    else if (fieldCount() > 0)
        in.firstFieldName = field(0).name();
    return in;
}

void TQVTTable::runRangeStatement(const QString& statement, bool reopen) {
    // The statement is limited first, so both the comparison with m_commandText and the stored
    // command use the limited text.
    const QString command = limited(statement);
    // An open table without reopen is requeried, labelled "Requery 2" when the text is unchanged;
    // otherwise the table is closed and opened again with retry.
    if (isActive() && !reopen) {
        const QString label = command == m_commandText ? QStringLiteral("SetRange Requery 2 ")
                                                       : QStringLiteral("SetRange Requery ");
        SetLastOperation(label + xTableName, command);
        requeryOrReopen(command);
    } else {
        SetLastOperation(QStringLiteral("SetRange Open ") + xTableName, command);
        DataSet::close();
        xOpenByRange = false;
        m_commandText = command;
        Debug_CommandText = command;
        OpenWithRetry(command, QStringLiteral("Open Fehler: "));
        // Looked up after every open, so DoBeforePost writes the change log only when the newly
        // opened columns contain QVT_CHANGE_LOG.
        QVT_Log_Field = findField(QStringLiteral("QVT_CHANGE_LOG"));
    }
}

void TQVTTable::SetRange(const ConstValues& startValues, const ConstValues& endValues,
                         bool reopen) {
    prepareKeyStatement();
    const ServerType type = GetSERVER_TYPE();
    // Index fields arrive comma-separated and are passed on with semicolons.
    const QString keyFields = IndexKeyFields(false).replace(u',', u';');
    const QString upper = keyFields.toUpper();
    // One flag for all values: key fields "Kunde,Datum" give "KUNDE;DATUM", which contains DATUM,
    // so every start and end value is converted in date mode, the customer value too.
    const bool dateMode = upper.contains(QLatin1String("DATUM")) ||
                          upper.contains(QLatin1String("ZEIT")) ||
                          upper.contains(QLatin1String("UPDATE"));
    const SqlDialect d = dialect();
    KeyStatementInput in = keyInput(keyFields);
    for (int i = 0; i < startValues.size(); ++i)
        in.startValues.append(ConstSqlValue(startValues, i, dateMode, d));
    for (int i = 0; i < endValues.size(); ++i)
        in.endValues.append(ConstSqlValue(endValues, i, dateMode, d));
    const QString statement = BuildRangeStatement(xTableName, *this, in, type);
    try {
        runRangeStatement(statement, reopen);
    } catch (const DataSetError& e) {
        // The message, data set name, table and statement go into one log line, the bare statement
        // into a second, before the error is rethrown.
        const QString recorded = QStringLiteral(" SETRANGE UNTEN:") + e.message() +
                                 QStringLiteral(" NAME ") + Name + QStringLiteral(" Tabelle ") +
                                 xTableName + QStringLiteral(" Command ") + statement;
        connection().LogSqlError(QStringLiteral("SQLFehler: ") + recorded);
        connection().LogSqlError(statement);
        // The recovery of the open has already run; a range that still fails goes to the
        // caller rather than leaving a closed table behind silently.
        throw;
    }
}

bool TQVTTable::isAutoIncBelowOne() const {
    // True for a first AutoInc field reading below 1, as on a new record that settleNewKeys set to
    // 0; FindKey then skips the search on the current rows.
    return fieldCount() > 0 && field(0).type() == FieldType::AutoInc && !isEmpty() &&
           field(0).asInteger() < 1;
}

bool TQVTTable::FindKey(const ConstValues& keyValues, bool noRange) {
    bool found = false;
    QString fields;
    if (isActive() && m_definitions && !isAutoIncBelowOne())
        fields = IndexKeyFields(false);
    SetLastOperation(QStringLiteral("FindKey ") + xTableName + QStringLiteral(" Index ") + fields);
    if (!fields.isEmpty()) {
        const SqlDialect d = dialect();
        QStringList texts;
        QVariantList plain;
        for (int i = 0; i < keyValues.size(); ++i) {
            texts.append(ConstSqlValue(keyValues, i, false, d));
            plain.append(ConstValueText(keyValues, i, d));
        }
        const QString valueText = texts.join(u';');
        // The request is the index fields, "|", then the values joined by ";".
        const QString request = fields + u'|' + valueText;
        // Repeating the last request on a non-empty table answers from the cache: found only if
        // the first field still shows FK_LetztePos, stored after the last hit. Calls with noRange
        // skip this check but still overwrite Fk_LetzteAnfrage.
        if (request == Fk_LetzteAnfrage && !noRange && !isEmpty())
            found = field(0).asString() == FK_LetztePos;
        Fk_LetzteAnfrage = request;
        const QStringList keyFields = fields.split(u',');
        // With several key fields, locate runs on as many leading fields as there are values, so
        // two values against "Kunde,Datum,Pos" search Kunde and Datum only.
        if (!found && keyFields.size() > 1) {
            const qsizetype n = qMin(keyFields.size(), plain.size());
            if (n > 0 && !isEmpty())
                found = locate(keyFields.mid(0, n).join(u';'), plain.mid(0, n),
                               LocateOptions{true, false});
        } else if (!found && !valueText.isEmpty() && !isEmpty()) {
            // With one key field the current record is compared first, case-insensitively; locate
            // is tried only with two or more rows, and its hit is checked by the same comparison.
            const QString wanted = plain.value(0).toString();
            const Field& key = fieldByName(keyFields.first());
            found = key.asString().compare(wanted, Qt::CaseInsensitive) == 0;
            if (!found && recordCount() >= 2)
                found = locate(key.name(), {wanted}, LocateOptions{true, false}) &&
                        key.asString().compare(wanted, Qt::CaseInsensitive) == 0;
        }
    }
    // The table is reopened on the range from key to key. An empty result repeats this with
    // SQL_WHERE cleared; the scope guard restores it even when that SetRange throws.
    if (!found && !noRange) {
        SetRange(keyValues, keyValues);
        if (isActive() && isEmpty()) {
            // The key outside the table's own condition.
            const QString where = SQL_WHERE;
            SQL_WHERE.clear();
            const auto restore = qScopeGuard([&] { SQL_WHERE = where; });
            SetRange(keyValues, keyValues);
        }
        // Two or more rows are searched by a nested FindKey with noRange set, which cannot open
        // another range; the result is then whether a current row exists.
        if (isActive() && recordCount() >= 2)
            FindKey(keyValues, true);
        found = isActive() && !eof();
    }
    // A hit stores the first field's text for the cache check; a miss clears the cache so the same
    // request searches again.
    if (found) {
        try {
            FK_LetztePos = field(0).asString();
        } catch (const DataSetError&) {
            FK_LetztePos = QStringLiteral("äöüß"); // never matches
        }
    } else {
        clearKeySearchCache();
    }
    return found;
}

void TQVTTable::SetKey() {
    // The appended record takes the key values the caller sets; seekKeyEntry reads them back from
    // it.
    append();
    m_keyEntry = true;
}

bool TQVTTable::seekKeyEntry(bool nearest) {
    if (!m_keyEntry || !isActive())
        return false;
    // Up to ten index fields are used, or the first field when the index has none; a field missing
    // from the table gives an empty value.
    QStringList fields = IndexKeyFields(false).split(u',', Qt::SkipEmptyParts).mid(0, 10);
    if (fields.isEmpty() && fieldCount() > 0)
        fields.append(field(0).name());
    QStringList values;
    for (const QString& name : std::as_const(fields)) {
        const Field* f = findField(name);
        values.append(f ? f->asString() : QString());
    }
    // The values are already read from the appended record when key entry is left; nearest becomes
    // a begins-with match on the last value.
    leaveKeyEntry();
    return keySeek(values, 0, nearest);
}

void TQVTTable::GotoCurrent(DataSet& table) {
    // The index name is cleared before searching; an inactive or empty source table searches for
    // an empty key.
    xIndexName.clear();
    FindKey({table.isActive() && table.fieldCount() > 0 && !table.isEmpty()
                 ? table.field(0).asString()
                 : QString()});
}

bool TQVTTable::keySeek(const QStringList& values, int attempt, bool nearest) {
    prepareKeyStatement();
    const ServerType type = GetSERVER_TYPE();
    const SqlDialect d = dialect();
    KeyStatementInput in = keyInput(IndexKeyFields(false).replace(u',', u';'));
    for (const QString& value : values)
        in.startValues.append(EscapeSqlText(value, d));
    in.lastBeginsWith = nearest;
    const QString statement = BuildKeySeekStatement(xTableName, *this, in, type);
    try {
        runRangeStatement(statement, false);
    } catch (const DataSetError& e) {
        // Attempts 0 to 20 give 21 tries with 100 ms between them, about two seconds, before the
        // message is shown and false returned.
        if (attempt > 19) {
            connection().ShowMessage(xTableName + u'\n' + statement + u'\n' + e.message());
            return false;
        }
        connection().clock().sleep(100);
        return keySeek(values, attempt + 1, nearest);
    }
    return isActive() && !eof();
}

void TQVTTable::masterRangeForm(DataSet* master) {
    const QString keyField = IndexKeyFields(false).section(u',', 0, 0);
    const Field* own = isActive() && !isEmpty() ? findField(keyField) : nullptr;
    const QString current = own ? own->asString() : QString();
    // Only when MasterFields is already set, it is replaced by the text after the first ":" up to
    // the next space, read within 50 characters: "where Kunde=:Nummer order by Name" yields
    // "Nummer".
    if (!MasterFields.isEmpty() && m_commandText.contains(u':'))
        MasterFields = m_commandText.mid(m_commandText.indexOf(u':') + 1, 50).section(u' ', 0, 0);
    if (MasterFields.isEmpty() || !master || !master->isActive())
        return;
    const Field* link = master->findField(MasterFields);
    if (!link)
        return;
    // An empty master seeks an empty value; nothing runs when the master's value already equals
    // the detail's first key field.
    const QString value = master->isEmpty() ? QString() : link->asString();
    if (value != current)
        keySeek({value}, 0, false);
}

void TQVTTable::MasterChanged(DataSet* sender) {
    if (!isActive() || xMasterProblem)
        return;
    // Blocks reentry, so a change caused by the seek or reload does not start another
    // MasterChanged.
    xMasterProblem = true;
    // A detail that cannot follow keeps its rows; the next move of the master tries again.
    try {
        DataSet* master = MasterSource();
        const QStringList parameters = ParameterNames(m_commandText);
        // Without a sender or without ":name" parameters, or with a master but no master fields,
        // the detail follows by key seek. One parameter with one master field reloads the command
        // only when the bound text changed or the detail is empty; other combinations leave the
        // detail as it is.
        if (!sender || parameters.isEmpty()) {
            masterRangeForm(master);
        } else if (master && master->isActive() && MasterFields.trimmed().isEmpty()) {
            masterRangeForm(master);
        } else if (parameters.size() == 1 && !MasterFields.contains(u';') && master &&
                   master->isActive() && master->state() != DataSetState::Insert) {
            // Key entry on a table is an insert state: the master has no key to follow yet.
            const Field* link = master->findField(MasterFields.trimmed());
            if (link) {
                const QString bound = BindMasterParameters(m_commandText, parameters);
                if (bound != m_boundStatement || isEmpty()) {
                    LoadResult(m_commandText);
                    CheckFirstError();
                    const Field* key = findField(IndexKeyFields(false).section(u',', 0, 0));
                    // On MySql the reload is checked: a first key field that disagrees with the
                    // master's value falls back to the key seek.
                    if (GetSERVER_TYPE() == ServerType::MySql && key && !isEmpty() &&
                        key->asString() != link->asString())
                        masterRangeForm(master);
                }
            }
        }
    } catch (const DataSetError& e) {
        LogSurvivedFailure(*this, QStringLiteral("folgt dem Master nicht"), e.message());
    }
    xMasterProblem = false;
}
