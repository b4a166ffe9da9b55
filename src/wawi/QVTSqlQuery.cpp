/*
 * Implements the free-statement query: SQL is translated for the server type each time it runs,
 * its parameters are collected, and its result is loaded into the rows, while the command text
 * holds the statement actually run, with master values bound in by MasterChanged. Posts and
 * deletes write to the first name after FROM, which Open takes from the statement. After a post
 * that went by its own statement, or on a joined query, the result is read again and the cursor
 * put back; joined queries delete by a statement on the first field.
 */
#include "wawi/QVTSqlQuery.h"

#include "wawi/Literals.h"
#include "wawi/SurvivedFailure.h"

TQVTQuery::TQVTQuery(TQVTConnection* connection, const QString& name)
    : QVTDataSet(connection, name) {}

// Prefers " from " with spaces, else "from " anywhere; takes the first space-separated word of the
// next 200 characters and removes "(", e.g. "select * from Artikel a where x=1" gives "Artikel".
QString TQVTQuery::TableNameOf(const QString& sql) {
    const QString lower = sql.toLower();
    qsizetype at = lower.indexOf(QLatin1String(" from "));
    qsizetype skip = 6;
    if (at < 0) {
        at = lower.indexOf(QLatin1String("from "));
        skip = 5;
    }
    if (at < 0)
        return QString();
    QString name = sql.mid(at + skip, 200).trimmed();
    name = name.section(u' ', 0, 0).trimmed();
    return name.remove(u'(');
}

// Called before each run, so SQL, the command text and the parameter names match the current
// server type.
void TQVTQuery::translate() {
    SQL = TranslateSql(SQL, GetSERVER_TYPE());
    m_commandText = SQL;
    m_params = ParameterNames(SQL);
}

// Only MySQL queries with master fields get the flag; CheckADOFirstError then runs MasterChanged
// once for an empty result.
void TQVTQuery::flagParameterProblem() {
    if (xSERVER_TYPE == ServerType::MySql && !MasterFields.trimmed().isEmpty())
        QVT_Parameterproblem = true;
}

void TQVTQuery::Open() {
    if (Connection() && !Connection()->Connected())
        Connection()->Open(); // a failure surfaces when the statement runs
    translate();
    SetLastOperation(QStringLiteral("Query Open"), SQL);
    TableName = TableNameOf(SQL);
    DataSet::close();
    flagParameterProblem();
    // The table name is taken before the load, so writes know their target even when the load
    // fails.
    OpenWithRetry(SQL, QStringLiteral("Open Fehler: "));
    flagParameterProblem();
    CheckADOFirstError(false);
    MarkOperationDone();
    QVT_Log_Field = isActive() ? findField(QStringLiteral("QVT_CHANGE_LOG")) : nullptr;
}

void TQVTQuery::Close() {
    DataSet::close();
}

// Unlike Open, this loads without retry or recovery and leaves TableName and QVT_Log_Field as they
// were.
void TQVTQuery::SetActive(bool active) {
    if (!active) {
        Close();
        return;
    }
    translate();
    SetLastOperation(QStringLiteral("Query Active"), SQL);
    LoadResult(SQL);
    flagParameterProblem();
    CheckADOFirstError(false);
}

// Returns the rows affected; a failure raises QVTError with the server's text, and the rows held
// are not touched.
int TQVTQuery::ExecSQL() {
    TQVTConnection& conn = EnsureConnected();
    translate();
    SetLastOperation(QStringLiteral("Query ExecSQL"), SQL);
    int rows = 0;
    QString error;
    if (!conn.backend().execute(SQL, &rows, &error))
        throw QVTError(error);
    return rows;
}

// mach forces the master check; without it the check runs only while QVT_Parameterproblem is set,
// which it clears.
void TQVTQuery::CheckADOFirstError(bool mach) {
    SetLastOperation(QStringLiteral("CkeckFirstError ") + SQL);
    if (!isActive() || !(mach || QVT_Parameterproblem))
        return;
    QVT_Parameterproblem = false;
    DataSet* master = MasterSource();
    if (master && master->isActive() && !master->isEmpty() && isEmpty())
        MasterChanged(master);
}

// Limits SQL itself; a limit of 0 takes the connection's while connected, without keeping it as
// the own limit.
void TQVTQuery::SetTopSelect(int maxRecords) {
    int limit = maxRecords;
    if (limit == 0 && Connection() && Connection()->Connected())
        limit = Connection()->xMaxRecords;
    SQL = ApplyRowLimit(SQL, limit, GetSERVER_TYPE(), true);
}

// Limits the command text instead, so master values already bound in stay in it.
void TQVTQuery::SetTopSelect2() {
    m_commandText = ApplyRowLimit(m_commandText, LimitInForce(), GetSERVER_TYPE(), true);
}

// A closed query only stores the limit.
void TQVTQuery::SetMaxRecords(int value) {
    xMaxRecords = value;
    if (!isActive())
        return;
    SetTopSelect2();
    SetLastOperation(QStringLiteral("SetMaxRecords QUERY"));
    LoadResult(m_commandText);
}

void TQVTQuery::Refresh() {
    if (!isActive())
        return;
    // The record number is restored after the reload when there was a current record.
    xRecNo = recNo();
    LoadResult(m_commandText);
    if (xRecNo > 0)
        setRecNo(xRecNo);
}

void TQVTQuery::SetFilter(const QString& value) {
    const QString filter = EnglishBooleans(value);
    SetLastOperation(QStringLiteral("SetFilter Query Filter: ") + filter);
    DataSet::setFilter(filter);
}

void TQVTQuery::MasterChanged(DataSet* sender) {
    // xMasterProblem guards re-entry: a load that makes the master call back here returns at once.
    if (!isActive() || xMasterProblem)
        return;
    xMasterProblem = true;
    // The query keeps its rows when the master's values cannot be read in.
    try {
        // Parameter names come from the statement, or from MasterFields when the statement has
        // none; an empty MasterFields is filled from them, e.g. ":Nr" in SQL makes MasterFields
        // "Nr".
        if (sender && !MasterFields.trimmed().isEmpty() && m_params.isEmpty()) {
            for (const QString& name : MasterFields.split(u';', Qt::SkipEmptyParts))
                m_params.append(name.trimmed());
        }
        if (!m_params.isEmpty() && MasterFields.isEmpty())
            MasterFields = m_params.join(u';');
        DataSet* master = MasterSource();
        if (master && master->isActive()) {
            const QString statement = BindMasterParameters(SQL, m_params);
            m_commandText = statement;
            // A failed load closes and tries once more; a second failure is logged and the query
            // keeps whatever rows it has.
            try {
                LoadResult(statement);
            } catch (const DataSetError&) {
                DataSet::close();
                LoadResult(statement);
            }
        }
    } catch (const DataSetError& e) {
        LogSurvivedFailure(*this, QStringLiteral("folgt dem Master nicht"), e.message());
    }
    xMasterProblem = false;
}

// Strips [ ] and ` from the name TableNameOf found, e.g. "[Artikel]" becomes "Artikel", before
// SqlTableName.
QString TQVTQuery::WriteTableName() const {
    QString name = TableName;
    name.remove(u'[').remove(u']').remove(u'`');
    return SqlTableName(name.trimmed());
}

// Columns are cached per table name; a failed catalogue read leaves an empty list.
FieldDefs TQVTQuery::WriteTableColumns(bool reread) {
    const QString table = WriteTableName();
    if (table.isEmpty() || !Connection())
        return {};
    if (reread || table != m_columnsOf) {
        // Unknown columns: the query's own fields are written.
        QString ignored;
        m_columnsOf = table;
        if (!Connection()->backend().fieldDefinitions(table, &m_columns, &ignored))
            m_columns.clear();
    }
    return m_columns;
}

// The record number and state are kept for DoAfterPost, which needs them after the DataSet has
// left the insert or edit state.
void TQVTQuery::DoBeforePost() {
    xRecNo = recNo();
    xState = state();
    xPostError = false;
    WriteInsertMarker();
    if (beforePost)
        beforePost(*this);
}

void TQVTQuery::DoAfterPost() {
    // Re-read after a post by its own statement or on a joined query: an insert goes to the last
    // record, an edit back to its old number.
    if (xPostError || joins()) {
        LoadResult(m_commandText);
        if (xState == DataSetState::Insert)
            last();
        else if (xRecNo > 0)
            setRecNo(xRecNo);
    }
    beforePost_controll.clear();
    if (afterPost)
        afterPost(*this);
}

void TQVTQuery::InternalDelete() {
    if (!joins()) {
        DeleteBound();
        return;
    }
    // Joined queries delete by the first field, e.g. key Nr 17 gives DELETE FROM [table] WHERE
    // [Nr]=17.
    const Field& key = field(0);
    DeleteByStatement(QStringLiteral("DELETE FROM [") + WriteTableName() +
                      QStringLiteral("] WHERE [") + key.name() + QStringLiteral("]=") +
                      KeyLiteral(key));
}
