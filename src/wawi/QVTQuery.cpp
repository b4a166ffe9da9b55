/*
 * Implements the table side of the layer: it caches the server's field and index definitions for
 * the current table name, derives the current index's key fields from them, and builds, limits and
 * runs the SELECT that fills the rows. Open drops the definitions of a previous table, connects
 * and settles the server type, reads definitions, builds the statement and loads it through
 * OpenWithRetry; afterOpen then copies index definitions and lets an empty detail ask its master.
 * Ix_LetzteAnfrage/Ix_LetzteAntwort and Fk_LetzteAnfrage/FK_LetztePos cache the last index lookup
 * and key search and are cleared when definitions or the open result change. Refresh,
 * SetCommandText, SetMaxRecords and CancelRange rewrite m_commandText and reload it.
 */
#include "wawi/QVTQuery.h"
#include "wawi/SurvivedFailure.h"

// Linear search; when two indexes differ only in letter case, the first one listed wins.
const IndexDef* DefinitionTable::findIndex(const QString& name) const {
    for (const IndexDef& index : indexDefs) {
        if (index.name.compare(name, Qt::CaseInsensitive) == 0)
            return &index;
    }
    return nullptr;
}

TQVTTable::TQVTTable(TQVTConnection* connection, const QString& name)
    : QVTDataSet(connection, name) {}

void TQVTTable::SetTableName(const QString& name) {
    xTableName = name;
    // The command text is only the server's table name until Open builds and stores the full
    // SELECT.
    m_commandText = SqlTableName(name);
}

void TQVTTable::SetIndexDefs(const IndexDefs& defs) {
    FIndexDefs = defs;
    // From here on XADOTable_Create and afterOpen leave FIndexDefs alone and dropDefinitions keeps
    // them, until dropDefinitionsOfOtherTable or IndexUpdate gives them up.
    m_ownIndexDefs = true;
}

void TQVTTable::clearKeySearchCache() {
    Fk_LetzteAnfrage.clear();
    FK_LetztePos.clear();
}

// Also forgets the cached index answer, so IndexKeyFields looks the index up again in the current
// definitions.
void TQVTTable::clearCaches() {
    Ix_LetzteAnfrage.clear();
    Ix_LetzteAntwort.clear();
    clearKeySearchCache();
}

void TQVTTable::dropDefinitions() {
    m_definitions.reset();
    // Caller-set index definitions survive; only catalogue copies are dropped.
    if (m_ownIndexDefs)
        return;
    FIndexDefs.clear();
}

// The comparison ignores letter case. On a different table even caller-set index definitions are
// discarded, and the own flag with them.
void TQVTTable::dropDefinitionsOfOtherTable() {
    if (m_definitions &&
        m_definitions->tableName.compare(SqlTableName(xTableName), Qt::CaseInsensitive) != 0) {
        m_definitions.reset();
        m_ownIndexDefs = false;
        FIndexDefs.clear();
    }
}

void TQVTTable::XADOTable_Create() {
    const QString server = SqlTableName(xTableName);
    // Reads the catalogue once per table name; this match is case-sensitive, unlike the one in
    // dropDefinitionsOfOtherTable.
    if (m_definitions && m_definitions->tableName == server)
        return;
    if (!Connection() || server.isEmpty())
        return;
    // Failures leave the table without definitions; the next call tries again.
    SqlBackend& backend = Connection()->backend();
    // Built in a local object and installed only after both catalogue reads succeed, so a failed
    // read never replaces cached definitions; the error texts are discarded.
    auto defs = std::make_unique<DefinitionTable>();
    defs->tableName = server;
    QString ignored;
    if (!backend.fieldDefinitions(server, &defs->fieldDefs, &ignored) ||
        !backend.indexDefinitions(server, GetSERVER_TYPE(), &defs->indexDefs, &ignored))
        return;
    // When no index is named DEFAULT, the first primary index is copied under that name: indexes
    // PK (primary) and Name become PK, Name, DEFAULT, so the default lookup in IndexKeyFields
    // finds the primary key.
    if (!defs->findIndex(QStringLiteral("DEFAULT"))) {
        for (const IndexDef& index : std::as_const(defs->indexDefs)) {
            if (index.primary) {
                IndexDef alias = index;
                alias.name = QStringLiteral("DEFAULT");
                defs->indexDefs.append(alias);
                break;
            }
        }
    }
    if (!m_ownIndexDefs)
        FIndexDefs = defs->indexDefs;
    m_definitions = std::move(defs);
    // New definitions invalidate the cached index answer and the last key search.
    clearCaches();
}

// Gives up caller-set definitions and takes the catalogue's, or none when they have not been read.
void TQVTTable::IndexUpdate() {
    m_ownIndexDefs = false;
    FIndexDefs = m_definitions ? m_definitions->indexDefs : IndexDefs();
}

// An empty index name means DEFAULT. A name asked for last time returns the cached answer without
// a lookup; a new name is looked up in the definitions, and when no index has it the list stays
// indexFieldNames().
QString TQVTTable::IndexKeyFields(bool bracketed) {
    QString list = indexFieldNames();
    const QString name = xIndexName.isEmpty() ? QStringLiteral("DEFAULT") : xIndexName;
    if (name != Ix_LetzteAnfrage) {
        Ix_LetzteAnfrage = name;
        const IndexDef* index = m_definitions ? m_definitions->findIndex(name) : nullptr;
        if (index)
            list = index->fields;
    } else {
        list = Ix_LetzteAntwort;
    }
    // Last resort for an open table: its first field, e.g. first field Nr gives "Nr".
    if (list.isEmpty() && isActive() && fieldCount() > 0)
        list = field(0).name();
    Ix_LetzteAntwort = bracketed ? BracketedKeyFields(list) : PlainKeyFields(list);
    return Ix_LetzteAntwort;
}

// Looks the type up among the open fields first, then in the definitions (reading them if needed);
// an unknown name gets "'" unless the value is the literal NULL, which gets no quote.
QString TQVTTable::fbegrenz(const QString& s, const QString& inhalt) {
    if (isActive()) {
        if (const Field* f = findField(s))
            return QuoteForFieldType(f->type());
    }
    XADOTable_Create();
    if (m_definitions) {
        for (const FieldDef& def : std::as_const(m_definitions->fieldDefs)) {
            if (def.name.compare(s, Qt::CaseInsensitive) == 0)
                return QuoteForFieldType(def.type);
        }
    }
    return inhalt == QLatin1String("NULL") ? QString() : QStringLiteral("'");
}

void TQVTTable::ensureConnectedType() {
    TQVTConnection* conn = Connection();
    if (!conn)
        return;
    // A failed connect surfaces when the statement runs.
    if (!conn->Connected())
        conn->Open();
    GetSERVER_TYPE();
    // The language is asked only on SQL Server and only while NeutralDates is still -1.
    if (xSERVER_TYPE == ServerType::SqlServer && conn->NeutralDates == -1)
        languageProbe();
}

// NeutralDates becomes 0 for a session language DEUTSCH (letter case and surrounding spaces
// ignored) and 1 for any other; only the first column of the first row counts, and an unconnected
// session gives 1.
void TQVTTable::languageProbe() {
    TQVTConnection& conn = connection();
    if (!conn.Connected()) {
        conn.NeutralDates = 1;
        return;
    }
    QString language;
    bool got = false;
    const auto row = [&](const QVariantList& values) {
        if (!got && !values.isEmpty()) {
            language = values[0].toString();
            got = true;
        }
    };
    QString ignored;
    // A failed question is asked again at the next open.
    if (!conn.backend().select(QStringLiteral("select @@LANGUAGE"), RowReceiver{nullptr, row},
                               &ignored) ||
        !got)
        return;
    conn.NeutralDates = language.trimmed().toUpper() == QLatin1String("DEUTSCH") ? 0 : 1;
}

// MySQL without an own positive limit keeps the statement unchanged; every other case goes through
// ApplyRowLimit with top.
QString TQVTTable::TopSelect(const QString& statement, int top) {
    const ServerType type = GetSERVER_TYPE();
    if (type == ServerType::MySql && xMaxRecords <= 0)
        return statement;
    return ApplyRowLimit(statement, top, type, false);
}

// Brackets are rewritten for the server first; a statement already holding " limit " (MySQL) or "
// top " (others), in any letter case, is returned as it is, so no second limit is added.
QString TQVTTable::limited(const QString& statement) {
    const ServerType type = GetSERVER_TYPE();
    const QString s = RewriteBrackets(statement, type);
    const QString keyword =
        type == ServerType::MySql ? QStringLiteral(" limit ") : QStringLiteral(" top ");
    if (s.toLower().contains(keyword))
        return s;
    return TopSelect(s, LimitInForce());
}

void TQVTTable::Open() {
    const bool masterLinked = !MasterFields.trimmed().isEmpty() && MasterSource();
    // With xOpenByRange, no master fields and no master, and without xIndexWithoutOpen, Open
    // returns before even closing the current rows.
    if (xOpenByRange && MasterFields.isEmpty() && !MasterSource() && !xIndexWithoutOpen)
        return;
    // Key entry is left first so its blank search record is cancelled, not posted by the close.
    leaveKeyEntry();
    DataSet::close();
    clearKeySearchCache();
    xMasterProblem = false;
    dropDefinitionsOfOtherTable();
    ensureConnectedType();
    // An open by range without a complete master link closes and stays without rows; only
    // definitions are read (with xIndexWithoutOpen) and afterOpen runs.
    if (xOpenByRange && !masterLinked) {
        if (xIndexWithoutOpen)
            XADOTable_Create();
        afterOpen();
        return;
    }
    XADOTable_Create();
    QString statement;
    // BuildOpenStatement may raise DataSetError; it is tried up to 50 times with 100 ms waits
    // between tries.
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            if (xTableName.isEmpty())
                connection().ShowMessage(QStringLiteral("Fehler keine Tabellenzuweisung: \n") +
                                         Name + QStringLiteral("  ") + OwnerName + u'\n' +
                                         xTableName);
            const QString keyFields = IndexKeyFields(false);
            statement =
                BuildOpenStatement(xTableName, *this, keyFields,
                                   masterLinked ? MasterFields : QString(), GetSERVER_TYPE());
            // With a master link and no index order set, the first key field becomes the order.
            if (masterLinked && indexFieldNames().isEmpty())
                setIndexFieldNames(keyFields.section(u',', 0, 0));
            break;
        } catch (const DataSetError&) {
            connection().clock().sleep(100);
        }
    }
    statement = limited(statement);
    SetLastOperation(xTableName, statement);
    Debug_CommandText = statement;
    // The limited statement is what Requery and Refresh reload later.
    m_commandText = statement;
    OpenWithRetry(statement, QStringLiteral("Open Fehler: "));
    MarkOperationDone();
    afterOpen();
}

void TQVTTable::afterOpen() {
    // Failures here leave the open table as it is.
    try {
        // Runs after every Open, also the one without rows: index definitions are copied even when
        // the table is not active.
        if (!m_ownIndexDefs && m_definitions)
            FIndexDefs = m_definitions->indexDefs;
        if (!isActive())
            return;
        QVT_Log_Field = findField(QStringLiteral("QVT_CHANGE_LOG"));
        // An empty detail with a complete master link asks its master once for rows.
        if (!MasterFields.trimmed().isEmpty() && MasterSource() && isEmpty())
            MasterChanged(MasterSource());
    } catch (const DataSetError& e) {
        LogSurvivedFailure(*this, QStringLiteral("Nacharbeit nach dem Öffnen fehlgeschlagen"),
                           e.message());
    }
}

void TQVTTable::leaveKeyEntry() {
    // The key record is a search form, never a record to post.
    if (m_keyEntry && isActive())
        cancel();
    m_keyEntry = false;
}

void TQVTTable::Close() {
    leaveKeyEntry();
    DataSet::close();
    clearKeySearchCache();
}

void TQVTTable::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

// QVT_Parameterproblem is a one-shot flag: cleared here, it makes an empty detail run
// MasterChanged once when the master is active and has rows.
void TQVTTable::CheckFirstError() {
    if (!isActive())
        return;
    if (QVT_Parameterproblem) {
        QVT_Parameterproblem = false;
        DataSet* master = MasterSource();
        if (master && master->isActive() && !master->isEmpty() && isEmpty())
            MasterChanged(master);
    }
    const bool autoInc = fieldCount() > 0 && field(0).type() == FieldType::AutoInc;
    // oAutoInc holds the current first field's value when that field is AutoInc and there are
    // rows, otherwise 0.
    oAutoInc = autoInc && !isEmpty() ? int(field(0).asInteger()) : 0;
}

void TQVTTable::Requery() {
    OpenWithRetry(m_commandText, QStringLiteral("Requery Fehler: "));
}

// The new statement is stored before loading, so the fallback of reattaching the session and
// opening with retry runs the same text.
void TQVTTable::requeryOrReopen(const QString& statement) {
    m_commandText = statement;
    Debug_CommandText = statement;
    try {
        LoadResult(statement);
        CheckFirstError();
    } catch (const DataSetError&) {
        ReattachAfterFailure();
        OpenWithRetry(statement, QStringLiteral("Open Fehler: "));
    }
}

// machit skips the one-second freshness check; posit narrows the result to the old record when it
// is no longer found after the re-read.
void TQVTTable::Refresh(bool machit, bool posit) {
    if (!isActive())
        return;
    WaitClock& clock = connection().clock();
    // 0.0000115 days, about a second, since the last read: the rows are fresh enough.
    if (!machit && Open_Time.isValid() && Open_Time.msecsTo(clock.now()) < 994)
        return;
    // The first field's text identifies the current record across the re-read.
    const QString before = isEmpty() ? QString() : field(0).asString();
    WithoutScrollEvents([&] {
        try {
            const int recordNumber = recNo();
            // Set before the re-read, so the freshness check counts from the start of this
            // refresh.
            Open_Time = clock.now();
            Requery();
            // Found again, an empty old value or one containing ':' ends here; otherwise the
            // record before the old position becomes current, e.g. record 5 gone puts the table on
            // record 4, record 1 gone on the first.
            if (locate(field(0).name(), {before}) || before.isEmpty() || before.contains(u':'))
                return;
            if (recordNumber > 1)
                setRecNo(recordNumber - 1);
            else
                first();
            if (!posit)
                return;
            // Narrow to the record itself, then put the statement back for later reads.
            const QString previous = m_commandText;
            const QString value = EscapeSqlText(before, dialect());
            const QString quote = SafeQuote(QuoteForFieldType(field(0).type()), value);
            const QString statement =
                RewriteBrackets(CutBeforeWhereOrOrder(previous) + QStringLiteral(" WHERE [") +
                                    field(0).name() + QStringLiteral("]=") + quote + value + quote,
                                GetSERVER_TYPE());
            LoadResult(statement);
            CheckFirstError();
            m_commandText = previous;
        } catch (const DataSetError&) {
            // Any failure in the re-read leaves the last record current.
            if (isActive() && !isEmpty())
                last();
        }
    });
    // afterScroll fires once, after events are back on, and only when the first field's value
    // changed.
    if (isActive() && afterScroll && (isEmpty() ? QString() : field(0).asString()) != before)
        afterScroll(*this);
}

void TQVTTable::SetCommandText(const QString& value, CommandTextAction action) {
    // Store only keeps the rewritten text; Requery reloads it as it stands; OpenLimited adds the
    // row limit, closes and opens with retry.
    m_commandText = RewriteBrackets(value, GetSERVER_TYPE());
    if (action == CommandTextAction::Requery) {
        Requery();
    } else if (action == CommandTextAction::OpenLimited) {
        m_commandText = TopSelect(m_commandText, LimitInForce());
        Debug_CommandText = m_commandText;
        DataSet::close();
        OpenWithRetry(m_commandText, QStringLiteral("Open Fehler: "));
    }
}

void TQVTTable::SetTopSelect() {
    m_commandText = TopSelect(m_commandText, LimitInForce());
}

void TQVTTable::SetMaxRecords(int value) {
    xMaxRecords = value;
    // The new limit goes into the command text at once; an open table reloads it.
    SetTopSelect();
    if (isActive())
        requeryOrReopen(m_commandText);
}

void TQVTTable::CancelRange() {
    if (!isActive())
        return;
    // A statement without "where" and a limit of 0 to 99 loses its own limit, e.g. 50 falls back
    // to the connection's; any other statement has everything from its WHERE cut off.
    if (!m_commandText.toLower().contains(QLatin1String("where")) && xMaxRecords >= 0 &&
        xMaxRecords <= 99) {
        xMaxRecords = 0;
        SetTopSelect();
    } else {
        m_commandText = CutBeforeWhere(m_commandText);
    }
    Requery();
}

// The filter text is rewritten by EnglishBooleans and recorded for traces before the DataSet
// applies it in memory.
void TQVTTable::SetFilter(const QString& value) {
    const QString filter = EnglishBooleans(value);
    SetLastOperation(QStringLiteral("SetFilter ") + xTableName + QStringLiteral(" Filter: ") +
                     filter);
    DataSet::setFilter(filter);
}

void TQVTTable::SetRecNo(int value) {
    SetLastOperation(QStringLiteral("SETRecNo ") + xTableName);
    // Record numbers start at 1; 0 or a negative value moves to the first record.
    if (isActive())
        setRecNo(qMax(value, 1));
}
