#include "shopdb/ShopConnection.h"

#include "core/ConnectFailure.h"
#include "core/MySqlHandle.h"
#include "shopdb/SqlText.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

#include <mysql.h>

namespace {

QAtomicInt s_connectionCounter;

} // namespace

ShopConnection::ShopConnection()
    : m_name(QStringLiteral("shop-%1").arg(s_connectionCounter.fetchAndAddRelaxed(1))) {
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

ShopConnection::~ShopConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase ShopConnection::database() const {
    return QSqlDatabase::database(m_name, false);
}

bool ShopConnection::isConnected() const {
    return database().isOpen();
}

bool ShopConnection::connect(const ShopSettings& settings, QString* error) {
    QSqlDatabase db = database();
    QString host = settings.SQL_Host.trimmed();
    int port = 3306;
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            port = p;
            host = host.left(colon);
        }
    }
    if (db.isOpen()) {
        // An open connection serves only the settings it was opened with: after the user
        // switched database or login, statements must not reach the previous one.
        if (db.hostName() == host && db.port() == port && db.userName() == settings.SQL_User &&
            db.password() == settings.SQL_Pass && db.databaseName() == settings.SQL_Data)
            return true;
        db.close();
    }
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(settings.SQL_User);
    db.setPassword(settings.SQL_Pass);
    db.setDatabaseName(settings.SQL_Data);
    // A server that stops answering ends a read or write after the wait, as a lost
    // connection; without it the client library would wait for ever.
    const int wait = qMax(1, settings.SQL_Wartezeit);
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%2")
                             .arg(qMin(15, wait))
                             .arg(wait));
    m_lastErrorCode = 0;
    if (!db.open()) {
        m_lastErrorCode = db.lastError().nativeErrorCode().toInt();
        // The server's reason and where it was asked: a wrong password is not a wrong host.
        if (error)
            *error =
                QStringLiteral("Keine Verbindung zur Shop-Datenbank \"%1\" auf %2:%3 als "
                               "\"%4\": %5")
                    .arg(settings.SQL_Data, host)
                    .arg(port)
                    .arg(settings.SQL_User, ConnectFailureText(db.lastError(), settings.SQL_Pass));
        return false;
    }
    ++m_openings;
    m_multiStatements = true;
    m_backslashMode = BackslashMode::Escapes;
    m_maxRequestBytes = 1 << 20;
    QSqlQuery mode(db);
    if (mode.exec(QStringLiteral("SELECT @@SESSION.sql_mode, @@SESSION.max_allowed_packet")) &&
        mode.next()) {
        if (mode.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"),
                                              Qt::CaseInsensitive))
            m_backslashMode = BackslashMode::Plain;
        bool ok = false;
        const qint64 bytes = mode.value(1).toLongLong(&ok);
        if (ok && bytes > 0)
            m_maxRequestBytes = bytes;
    }
    return true;
}

void ShopConnection::disconnect() {
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

st_mysql* ShopConnection::nativeHandle() const {
    return isConnected() ? MySqlHandle(database()) : nullptr;
}

qint64 ShopConnection::serverThreadId() const {
    MYSQL* mysql = nativeHandle();
    return mysql ? qint64(mysql_thread_id(mysql)) : 0;
}

bool ShopConnection::setMultiStatements(bool on) {
    if (on == m_multiStatements)
        return true;
    MYSQL* mysql = nativeHandle();
    if (!mysql || mysql_set_server_option(mysql, on ? MYSQL_OPTION_MULTI_STATEMENTS_ON
                                                    : MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
        return false;
    m_multiStatements = on;
    return true;
}

void ShopConnection::prepareAlone(const QString& sql) {
    if (m_multiStatements && !SqlText::isOneStatement(sql, m_backslashMode) &&
        !setMultiStatements(false))
        // The server could not be told: a text it might split is not sent on this connection.
        disconnect();
}
