/*
 * Keeps a pool of non-blocking TCP sockets opened in advance for each target address. keep tops
 * the pool up to a wanted count, starting connects without waiting for them. take first drops
 * stale spares, then removes from the pool and hands out the first fully connected spare whose
 * address bytes match. usable is the shared test: younger than kMaxAgeMs, and poll shows the
 * socket writable, with nothing readable and no hang-up or error. The destructor closes every
 * spare still held.
 */
#include "shopdb/SpareConnections.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SpareConnections::~SpareConnections() {
    for (const Spare& spare : m_spares)
        ::close(spare.fd);
}

bool SpareConnections::usable(const Spare& spare, bool mustBeConnected) const {
    // Age runs from when the connect began, on the pool's own clock.
    if (m_clock.elapsed() - spare.openedMs > kMaxAgeMs)
        return false;
    pollfd probe{spare.fd, short(POLLOUT | POLLIN | POLLRDHUP), 0};
    // A zero time-out makes the poll a snapshot that never blocks.
    if (::poll(&probe, 1, 0) < 0)
        return false;
    // Readable before a request went out: the server closed it or has something to say.
    if (probe.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return false;
    if (!(probe.revents & POLLOUT))
        return !mustBeConnected; // still connecting
    int error = 0;
    socklen_t size = sizeof error;
    // Being writable alone does not prove success: SO_ERROR holds the connect's result, and any
    // pending error makes the spare unusable.
    return ::getsockopt(spare.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

void SpareConnections::dropStale() {
    for (auto it = m_spares.begin(); it != m_spares.end();) {
        if (usable(*it, false)) {
            ++it;
            continue;
        }
        ::close(it->fd);
        it = m_spares.erase(it);
    }
}

int SpareConnections::take(const void* address, unsigned length) {
    dropStale();
    const QByteArray wanted(static_cast<const char*>(address), qsizetype(length));
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
        if (it->address != wanted || !usable(*it, true))
            continue;
        const int fd = it->fd;
        m_spares.erase(it);
        return fd;
    }
    return -1;
}

void SpareConnections::keep(int family, int type, int protocol, const void* address,
                            unsigned length, int wanted) {
    const QByteArray target(static_cast<const char*>(address), qsizetype(length));
    int open = 0;
    // Spares still connecting count too, so repeated calls never open more than wanted for one
    // address.
    for (const Spare& spare : m_spares)
        open += spare.address == target ? 1 : 0;
    for (; open < wanted; ++open) {
        const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        // The first socket or connect failure stops the loop, leaving fewer spares than wanted.
        if (fd < 0)
            return;
        const int on = 1;
        if (family == AF_INET || family == AF_INET6)
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A non-blocking connect normally reports EINPROGRESS. The socket is kept, and usable
        // checks later whether the connect completed.
        if (::connect(fd, static_cast<const sockaddr*>(address), socklen_t(length)) != 0 &&
            errno != EINPROGRESS) {
            ::close(fd);
            return;
        }
        m_spares.push_back(Spare{fd, target, m_clock.elapsed()});
    }
}
