#pragma once

#include "core/AppContext.h"
#include "shopdb/BackslashMode.h"

#include <QSqlDatabase>
#include <QString>

// A direct connection to the shop's MySQL server. connect() reads the connection values
// from the settings; an open connection whose values differ from them is closed and opened
// anew, so changed settings apply to the next statement; "SQL_Host" may carry a port as
// "host:port".
struct st_mysql;

class ShopConnection {
public:
    ShopConnection();
    ~ShopConnection();
    ShopConnection(const ShopConnection&) = delete;
    ShopConnection& operator=(const ShopConnection&) = delete;

    bool isConnected() const;
    // Reads and writes wait at most settings.SQL_Wartezeit seconds, then fail as on a lost
    // connection (2013).
    bool connect(const ShopSettings& settings, QString* error = nullptr);
    // The client library's error number of the last failed connect (2002, 2003: nobody
    // listens; 0 after a successful one).
    int lastErrorCode() const { return m_lastErrorCode; }
    void disconnect();
    QSqlDatabase database() const;
    // Asked from the server once per opening: how string literals must escape backslashes.
    BackslashMode backslashMode() const { return m_backslashMode; }
    // Counts openings; tests and diagnostics tell reused connections from new ones by it.
    int openings() const { return m_openings; }
    // The largest request the server takes, asked once per opening.
    qint64 maxRequestBytes() const { return m_maxRequestBytes; }

    // Several statements in one request: the client library's handle under the driver and
    // whether the server splits a request at ";" (on after every opening, as the driver
    // asks). Before a text that is not certainly one statement goes alone, it is switched
    // off, so such a text can never run as two.
    st_mysql* nativeHandle() const;
    // The server's id of this connection (0 when not open), known without asking the server,
    // which may be busy with a request.
    qint64 serverThreadId() const;
    bool setMultiStatements(bool on);
    void prepareAlone(const QString& sql);

private:
    QString m_name;
    BackslashMode m_backslashMode = BackslashMode::Escapes;
    int m_openings = 0;
    int m_lastErrorCode = 0;
    qint64 m_maxRequestBytes = 1 << 20;
    bool m_multiStatements = true;
};
