/*
 * A loopback TCP relay that records the bytes clients send to a server. The constructor listens on
 * a free port and starts serve(), which accepts connections and hands each one to a relay()
 * thread. The destructor writes one byte to the wake pipe. Because the pipe is never read, its
 * read end stays readable for every poll, so the accept loop and all relays end, and every thread
 * is joined.
 */
#include "ftp/TcpTap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

TcpTap::TcpTap(int targetPort) : m_targetPort(targetPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is left zero, so the system picks a free one; getsockname then reads it back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listen, 8);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    (void)!::pipe(m_wake);
    m_thread = std::thread([this] { serve(); });
}

TcpTap::~TcpTap() {
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QByteArray TcpTap::sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

void TcpTap::serve() {
    std::vector<std::thread> relays;
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // The loop ends once the wake pipe shows an event. The pending accept is then skipped, and
    // serve() waits for every relay before returning.
    while (::poll(fds, 2, -1) > 0 && !fds[1].revents) {
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            relays.emplace_back([this, client] { relay(client); });
    }
    for (std::thread& t : relays)
        t.join();
}

void TcpTap::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(m_targetPort));
    // If the connection to the target fails, the client is just closed.
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        char buffer[16384];
        while (::poll(fds, 3, -1) > 0 && !fds[2].revents) {
            // The client side comes first when both sides are ready. A recv of 0, meaning end of
            // file, or a short send ends both sockets.
            const int from = fds[0].revents ? 0 : 1;
            const ssize_t n = ::recv(fds[from].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(fds[1 - from].fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                break;
            // Only client-to-server bytes are recorded, under the mutex that sent() also takes.
            if (from == 0) {
                std::lock_guard lock(m_mutex);
                m_sent.append(buffer, n);
            }
        }
    }
    ::close(server);
    ::close(client);
}
