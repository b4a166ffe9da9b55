#pragma once

#include "core/DataSet.h"
#include "wawi/QVTConnection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What tables and queries of the merchandise-management layer share: the connection and its
// server type, the row limit, the statement they were opened with, loading its result into
// the data set, the open with retry and the link to a master data set.
//
// The rows live in the DataSet itself; navigation, fields and bookmarks are its own. A result
// is read whole when the statement runs, so there is no asynchronous fetch to wait for.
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
    int GetSERVER_TYPE();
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

    int xSERVER_TYPE = ServerType::Unknown;
    int xMaxRecords = 0; // 0: the connection's limit
    const QString DB_TYPE = QStringLiteral("ADO");
    QDateTime Open_Time;
    bool QVT_Parameterproblem = false;
    Field* QVT_Log_Field = nullptr;
    bool NoQVT_CHANGE_LOG = false;
    bool ALLQVT_CHANGE_LOG = false;
    QString beforePost_controll;
    bool xPostError = false;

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

    // Parameters (":name") of the statement and the master's values for them.
    static QStringList ParameterNames(const QString& sql);
    QString MasterParameterLiteral(const Field& field) const;
    QString BindMasterParameters(const QString& sql, const QStringList& names) const;
    bool MasterHasField(const QString& name) const;

    QString m_commandText;
    QString m_boundStatement;    // the statement last sent, master values filled in
    bool xMasterProblem = false; // MasterChanged is running

private:
    TQVTConnection* m_connection = nullptr;
    DataSet* m_master = nullptr;
    int m_masterListener = 0;
};
