#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

// A loopback relay in front of a server that records what clients send, to see what crosses
// the wire. Serves any number of connections until it goes.
class TcpTap {
public:
    explicit TcpTap(int targetPort);
    ~TcpTap();
    int port() const { return m_port; }
    QByteArray sent() const;

private:
    void serve();
    void relay(int client);

    int m_targetPort;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    QByteArray m_sent;
    std::thread m_thread;
};
