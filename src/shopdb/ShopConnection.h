#pragma once

#include "core/AppContext.h"
#include "shopdb/BackslashMode.h"

#include <QSqlDatabase>
#include <QString>

// A direct connection to the shop's MySQL server. connect() reads the connection values
// from the settings; an open connection whose values differ from them is closed and opened
// anew, so changed settings apply to the next statement; "SQL_Host" may carry a port as
// "host:port".
class ShopConnection {
public:
    ShopConnection();
    ~ShopConnection();
    ShopConnection(const ShopConnection&) = delete;
    ShopConnection& operator=(const ShopConnection&) = delete;

    bool isConnected() const;
    bool connect(const ShopSettings& settings, QString* error = nullptr);
    void disconnect();
    QSqlDatabase database() const;
    // Asked from the server once per opening: how string literals must escape backslashes.
    BackslashMode backslashMode() const { return m_backslashMode; }
    // Counts openings; tests and diagnostics tell reused connections from new ones by it.
    int openings() const { return m_openings; }

private:
    QString m_name;
    BackslashMode m_backslashMode = BackslashMode::Escapes;
    int m_openings = 0;
};
