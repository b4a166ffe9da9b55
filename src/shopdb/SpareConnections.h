#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <vector>

// TCP connections opened ahead to the address the HTTP client last connected to, so that a
// request to a server that closes every connection after its answer (PHP's scripts often do)
// does not wait for a handshake across the distance first. A spare is handed out only while it
// is young, connected, and the server has neither closed it nor sent anything on it: a request
// that must not be repeated never goes out on a connection that may already be gone.
class SpareConnections {
public:
    SpareConnections() { m_clock.start(); }
    ~SpareConnections();
    SpareConnections(const SpareConnections&) = delete;
    SpareConnections& operator=(const SpareConnections&) = delete;

    // A connected socket to the address (a struct sockaddr of the given length), or -1. The
    // caller owns it.
    int take(const void* address, unsigned length);
    // Opens connections to the address until `wanted` spares for it are open or under way.
    void keep(int family, int type, int protocol, const void* address, unsigned length, int wanted);
    // Closes the spares too old to hand out, or closed or spoken to by the server.
    void dropStale();

    // A server keeps a connection that has not sent its request open for many seconds; far
    // below that, a spare cannot be closed under a request.
    static constexpr qint64 kMaxAgeMs = 2000;

private:
    struct Spare {
        int fd;
        QByteArray address;
        qint64 openedMs;
    };
    bool usable(const Spare& spare, bool mustBeConnected) const;

    std::vector<Spare> m_spares;
    QElapsedTimer m_clock;
};
