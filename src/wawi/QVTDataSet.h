#pragma once

#include "core/DataSet.h"
#include "wawi/QVTConnection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What tables and queries of the merchandise-management layer share: the connection and its
// server type, the row limit, the statement they were opened with, loading its result into
// the data set, the open with retry, the link to a master data set, and writing: a post
// writes the record to the server by its key with bound values (falling back to a statement of
// its own when that fails) before the DataSet takes it, a delete removes it there first.
//
// The rows live in the DataSet itself; navigation, fields and bookmarks are its own. A result
// is read whole when the statement runs, so there is no asynchronous fetch to wait for --
// unless xForwardOnly is set: then the set holds a page of rows at a time (see
// DataSet::streamRows for what it refuses), for long results read once from front to back.
class QVTDataSet : public DataSet {
public:
    QVTDataSet(TQVTConnection* connection, const QString& name);
    virtual ~QVTDataSet();
    QVTDataSet(const QVTDataSet&) = delete;
    QVTDataSet& operator=(const QVTDataSet&) = delete;

    // Component name, used in error texts and traces.
    QString Name;

    TQVTConnection* Connection() const { return m_connection; }
    // Attaches the connection and takes the server type from its connection string.
    void SetConnection(TQVTConnection* connection);
    QString ConnectionString() const;
    // The server type, determined again when it is unknown or another object acted last.
    ServerType GetSERVER_TYPE();
    bool GetActive() const { return isActive(); }

    // The statement last run (parameters of a master link unresolved).
    const QString& GetCommandText() const { return m_commandText; }

    // Master link: the master's fields named by MasterFields (";"-separated) feed the
    // parameters of the statement; every move of the master runs MasterChanged. The master
    // must outlive the link (set a null master before destroying it).
    void SetMasterSource(DataSet* master);
    DataSet* MasterSource() const { return m_master; }
    QString MasterFields;
    virtual void MasterChanged(DataSet* sender) = 0;

    ServerType xSERVER_TYPE = ServerType::Unknown;
    // Read results forward only, a page at a time (from the next statement on). Ignored while
    // a filter, an in-memory order or a master link needs the whole result.
    bool xForwardOnly = false;
    int xMaxRecords = 0; // 0: the connection's limit
    const QString DB_TYPE = QStringLiteral("ADO");
    QDateTime Open_Time;
    bool QVT_Parameterproblem = false;
    Field* QVT_Log_Field = nullptr;

    // --- Writing. edit/append/post/deleteRecord write to the server in the DataSet's steps
    // (WriteRecord, InternalDelete and the Do... steps below); the DataSet's hooks stay the
    // caller's events and run inside them.
    bool NoQVT_CHANGE_LOG = false;  // keep no change log
    bool ALLQVT_CHANGE_LOG = false; // log changes also of a record logged only as created
    // The marker an insert on MySQL writes into "QVT_dummy" to find its row again.
    QString beforePost_controll;
    DataSetState xState = DataSetState::Browse; // insert or edit, from before to after post
    bool xPostError = false;                    // the record went by its own statement

    // Before the write: marker (and change log on tables), then the caller's beforePost.
    void DoBeforePost() override = 0;
    // After the write: identity retrieval (tables) or re-query, then the caller's afterPost.
    void DoAfterPost() override = 0;
    // Writes the record being posted by its own INSERT or UPDATE statement, for when the
    // bound write failed. Retry: written (or nothing to write), the post completes; Fail:
    // there is no table to write to. A failed statement is logged and raised.
    PostErrorAction PostError(DataSet& dataSet);
    // Posts the record being edited with its own statement instead of the bound write.
    void Post_self();

protected:
    SqlDialect dialect() const;
    TQVTConnection& connection() const; // raises when none is attached
    // Own limit, or the connection's when 0 and connected (then kept as the own limit).
    int LimitInForce();

    // Connects when needed (a new connect determines the server type again). Raises QVTError.
    TQVTConnection& EnsureConnected();
    // Runs the statement and replaces the rows by its result; the fields stay when the result
    // has the same ones. Raises QVTError.
    void LoadResult(const QString& statement);
    // Rows held at a time when reading forward only.
    static constexpr int kForwardOnlyPageRows = 1000;
    // Load with the layer's recovery: close, restore the session, retry "sync" failures for
    // 120 s, one more try; a failure then is logged and raised as prefix + Name + "; " + text.
    void OpenWithRetry(const QString& statement, const QString& prefix);
    // Closes and restores the session after a failure.
    void ReattachAfterFailure();
    virtual void CheckFirstError() = 0;

    void SetLastOperation(const QString& operation);
    void SetLastOperation(const QString& operation, const QString& command);
    void MarkOperationDone();

    // Runs fn without after-scroll events and view updates.
    void WithoutScrollEvents(const std::function<void()>& fn);

    // --- Writing: what differs between tables and queries.
    // The server table written to, without ".DB" and quotes; empty when there is none.
    virtual QString WriteTableName() const = 0;
    // Its columns as the server lists them (read anew when reread is set); empty if unknown.
    virtual FieldDefs WriteTableColumns(bool reread) = 0;
    // The name traces give the table ("Handle Posterror <name>").
    virtual QString TraceTableName() const = 0;
    // The bound write (or the own statement Post_self asked for), before the DataSet takes
    // the record.
    void WriteRecord() override;
    // Deletes the current record on the server, inside the DataSet's delete.
    void InternalDelete() override = 0;
    // Reads the rows again after a delete by statement, then the caller's afterDelete.
    void DoAfterDelete() override;

    // The platform's write and delete: the record by its key, values bound.
    void WriteBound();
    void DeleteBound();
    // Joined statements delete by their own text; afterwards the rows are read again and the
    // record that followed the deleted one becomes current.
    void DeleteByStatement(const QString& statement);
    // Builds the insert marker and writes it into "QVT_dummy" (MySQL inserts only).
    void WriteInsertMarker();
    // `x` on MySQL, [x] otherwise.
    QString QuotedName(const QString& name);
    // The text of a field before the edit began.
    QString OldText(const Field& field) const;
    bool FieldChanged(const Field& field) const { return OldText(field) != field.asString(); }
    // The current key as a literal: numbers bare, other texts quoted and escaped.
    QString KeyLiteral(const Field& field) const;
    // Sends a statement of the layer's own; false with the error text.
    bool ExecuteOwn(const QString& sql, int* rowsAffected, QString* error);
    // The first column of the first row of a statement's answer; false on failure or no row.
    bool FirstValue(const QString& sql, QString* value);

    // Parameters (":name") of the statement and the master's values for them.
    static QStringList ParameterNames(const QString& sql);
    QString MasterParameterLiteral(const Field& field) const;
    QString BindMasterParameters(const QString& sql, const QStringList& names) const;
    bool MasterHasField(const QString& name) const;

    QString m_commandText;
    QString m_boundStatement;    // the statement last sent, master values filled in
    bool xMasterProblem = false; // MasterChanged is running

private:
    // LoadResult's forward-only read: fields, then the first page.
    bool LoadForwardOnly(TQVTConnection& conn, const QString& sql,
                         const std::function<void(const FieldDefs&)>& receiveFields,
                         QString* error);
    // Keys of a new record that only the server knows read 0 until it is read back.
    void settleNewKeys();
    // Fields that are columns of the written table, in its order.
    QList<Field*> writableFields(bool reread);

    bool m_writeByStatement = false;
    bool m_rereadAfterDelete = false;
    QString m_keyAfterDelete;
    TQVTConnection* m_connection = nullptr;
    DataSet* m_master = nullptr;
    int m_masterListener = 0;
};
