/*
 * Keeps a connection string and passes opening, closing and the connected state on to a
 * SqlBackend, a QtSqlBackend unless one is given. Open first clears the shared dialect state
 * through xBeforeConnect. It then turns the string into DriverSettings with AdaptConnectionString
 * and hands them to the backend. Changing the string, or destroying the object, closes the
 * connection. Log entries and waits take their time from m_clock, which points at the object's own
 * system clock unless setClock supplies another.
 */
#include "wawi/QVTConnection.h"

#include "wawi/QtSqlBackend.h"
#include "wawi/SqlErrorLog.h"

TQVTConnection::TQVTConnection(AppContext& ctx, std::unique_ptr<SqlBackend> backend)
    : m_ctx(ctx), m_backend(backend ? std::move(backend) : std::make_unique<QtSqlBackend>()),
      m_clock(&m_systemClock) {}

TQVTConnection::~TQVTConnection() {
    Close();
}

void TQVTConnection::SetConnectionString(const QString& text) {
    // The same text keeps a live connection open; only a different one closes it.
    if (text == m_connectionString)
        return;
    Close();
    m_connectionString = text;
}

bool TQVTConnection::Open(QString* error) {
    if (Connected())
        return true;
    xBeforeConnect();
    DriverSettings settings;
    if (!AdaptConnectionString(m_connectionString, &settings, error))
        return false;
    return m_backend->open(settings, error);
}

void TQVTConnection::Close() {
    m_backend->close();
}

bool TQVTConnection::Connected() const {
    return m_backend->isOpen();
}

void TQVTConnection::xBeforeConnect() {
    CurrentServerType = ServerType::Unknown;
    NeutralDates = -1;
    CurrentUserId = -1;
    xUserID = -1;
    SERVER_TYPE = ServerType::Unknown;
}

// Unlike xBeforeConnect, this keeps both user ids, so only the server type is determined again.
void TQVTConnection::ServerTypeOff() {
    CurrentServerType = ServerType::Unknown;
    NeutralDates = -1;
    SERVER_TYPE = ServerType::Unknown;
}

void TQVTConnection::SetUserID(int id) {
    xUserID = id;
    CurrentUserId = id;
}

QString TQVTConnection::GetDataBaseName() const {
    return ::GetDataBaseName(m_connectionString);
}

QString TQVTConnection::ChangeLogStation() const {
    // trimmed drops the joining space when one part is empty, and gives an empty string when both
    // are.
    return (ChangeLogStationName + u' ' + ChangeLogStationNumber).trimmed();
}

SqlDialect TQVTConnection::dialect() const {
    return SqlDialect{CurrentServerType, NeutralDates, m_ctx.locale};
}

const LocaleSettings& TQVTConnection::locale() const {
    return m_ctx.locale;
}

void TQVTConnection::setClock(WaitClock* clock) {
    m_clock = clock ? clock : &m_systemClock;
}

bool TQVTConnection::LogSqlError(const QString& text, QString* error) {
    // The text passes through the application's log mask before it is written.
    return AppendSqlErrorLog(m_ctx.folders.ProgramDir, m_ctx.locale, m_clock->now(),
                             m_ctx.log.mask.apply(text), error);
}

void TQVTConnection::ShowMessage(const QString& text) const {
    if (onMessage)
        onMessage(text);
}
