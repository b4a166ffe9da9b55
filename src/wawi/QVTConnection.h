#pragma once

#include "core/AppContext.h"
#include "core/DataSetTypes.h"
#include "wawi/SqlBackend.h"
#include "wawi/SqlDialect.h"
#include "wawi/WaitClock.h"

#include <QString>

#include <functional>
#include <memory>

class TQVTTable;

// Raised by the merchandise-management layer ("Open Fehler: ...", "Requery Fehler: ...").
class QVTError : public DataSetError {
public:
    explicit QVTError(const QString& message) : DataSetError(message) {}
};

// The connection to the merchandise-management database. It also keeps the dialect state that
// every table and query attached to it shares: the server type last determined, whether SQL
// Server needs neutral dates, the user on whose behalf changes are logged, and the trace of
// the operation under way.
class TQVTConnection {
public:
    // Without a backend the connection talks to real servers through Qt SQL.
    explicit TQVTConnection(AppContext& ctx, std::unique_ptr<SqlBackend> backend = nullptr);
    ~TQVTConnection();
    TQVTConnection(const TQVTConnection&) = delete;
    TQVTConnection& operator=(const TQVTConnection&) = delete;

    // The stored ADO connection string; changing it closes the connection.
    const QString& ConnectionString() const { return m_connectionString; }
    void SetConnectionString(const QString& text);
    // Connects (xBeforeConnect first); false with the reason, which never holds the password.
    bool Open(QString* error = nullptr);
    void Close();
    bool Connected() const;

    // Runs before every connect: the new connection string is examined afresh.
    void xBeforeConnect();
    void ServerTypeOff();
    void SetUserID(int id);
    QString GetDataBaseName() const;

    // Published fields.
    int xMaxRecords = 0; // MaxRecords: limit for tables and queries whose own limit is 0
    int xUserID = -1;    // UserID
    ServerType SERVER_TYPE = ServerType::Unknown;
    int xMaxReLoad = 0;
    TQVTTable* xQVT_Table = nullptr; // QVT_Table

    // Who the change log of a record ("QVT_CHANGE_LOG") names: a user and a station of two
    // parts. Nothing in this program sets them, so entries read "... create by  on #~#".
    QString ChangeLogUser;
    QString ChangeLogStationName;
    QString ChangeLogStationNumber;
    QString ChangeLogStation() const;

    // Dialect state shared by all tables and queries on this connection.
    ServerType CurrentServerType = ServerType::Unknown;
    int NeutralDates = -1;
    int CurrentUserId = -1;
    QString LastOperation;
    QString LastCommandText;

    // What the literal rules read right now.
    SqlDialect dialect() const;
    const LocaleSettings& locale() const;
    AppContext& context() const { return m_ctx; }
    SqlBackend& backend() const { return *m_backend; }
    // Puts backend in place of the current one and gives that one back (the dry run wraps it
    // to hold writes back); the session stays as it is.
    std::unique_ptr<SqlBackend> replaceBackend(std::unique_ptr<SqlBackend> backend);

    // Waits and retries sleep through this clock; null restores the system clock.
    WaitClock& clock() const { return *m_clock; }
    void setClock(WaitClock* clock);

    // Appends a line to the daily SQL error log in ProgramDir.
    bool LogSqlError(const QString& text, QString* error = nullptr);

    // Messages for the user (a table without name, a key seek that keeps failing); the main
    // window shows them in a box.
    std::function<void(const QString&)> onMessage;
    void ShowMessage(const QString& text) const;

private:
    AppContext& m_ctx;
    std::unique_ptr<SqlBackend> m_backend;
    SystemClock m_systemClock;
    WaitClock* m_clock;
    QString m_connectionString;
};
