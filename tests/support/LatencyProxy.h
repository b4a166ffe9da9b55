#pragma once

#include "support/TestServers.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The latency proxy (tests/fixtures/latencyproxy.py) in front of the test servers' web server
// and MariaDB, private to one test: a shop that looks delayMs away each way, and whose
// connections the test can cut.
class LatencyProxy {
public:
    // Starts the proxy; throws when it does not come up.
    LatencyProxy(const TestServers& servers, int delayMs);
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    QString httpUrl() const;    // the shop's address through the proxy
    QString dbHostPort() const; // "127.0.0.1:port" of MariaDB through the proxy
    // Ends every connection open through the proxy now (new ones are accepted).
    void drop();
    void setDelay(int delayMs);
    // The proxy's counters: "connections=N open=M dropped=K".
    QString stats();

private:
    QString command(const QString& line);

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_httpPort = 0;
    int m_dbPort = 0;
    int m_controlPort = 0;
};
