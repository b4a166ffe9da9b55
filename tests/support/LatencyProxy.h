#pragma once

#include "support/TestServers.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A proxy script of tests/fixtures in front of the test servers' web server and MariaDB,
// private to one test, steered through its control port.
class ProxyProcess {
public:
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    QString httpUrl() const;    // the shop's address through the proxy
    QString dbHostPort() const; // "127.0.0.1:port" of MariaDB through the proxy

protected:
    // Starts tests/fixtures/<script> with the forwards and the arguments; throws when it does
    // not come up.
    ProxyProcess(const TestServers& servers, const QString& script, const QStringList& arguments);
    // Sends one control command; throws unless the proxy answers "ok". Gives the rest of the
    // answer.
    QString command(const QString& line);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_httpPort = 0;
    int m_dbPort = 0;
    int m_controlPort = 0;
};

// The latency proxy (tests/fixtures/latencyproxy.py): a shop that looks delayMs away each
// way, and whose connections the test can cut.
class LatencyProxy : public ProxyProcess {
public:
    LatencyProxy(const TestServers& servers, int delayMs);

    // Ends every connection open through the proxy now (new ones are accepted).
    void drop();
    void setDelay(int delayMs);
    // The proxy's counters: "connections=N open=M dropped=K".
    QString stats();
};

// The outage proxy (tests/fixtures/outageproxy.py): a shop that stops answering, or refuses
// connections for a while.
class OutageProxy : public ProxyProcess {
public:
    // With stallAfterConnections it stalls by itself when that many connections were made.
    explicit OutageProxy(const TestServers& servers, int stallAfterConnections = 0);

    // From now on nothing is passed on: every request waits for ever.
    void stall();
    // Connections are refused for milliseconds, then taken again.
    void refuseFor(int milliseconds);
    // The proxy's counters: "connections=N refused=R stalled=S".
    QString stats();
};
