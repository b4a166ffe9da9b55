/*
 * Provides FTP access through a proxy in three layers. PlanProxyLogin turns a proxy type into the
 * commands spoken to the proxy and the user and password the FTP client later sends.
 * FtpReplyReader splits the proxy's bytes into replies. FtpProxyTunnel connects to the proxy, runs
 * the commands, then listens on a loopback port and relays bytes between the one accepted client
 * and the proxy on a thread. The order is open, expectClient before the client connects, then
 * close, which the destructor also calls and which stops the thread through a pipe.
 */
#include "ftp/FtpProxy.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QStringList FtpProxyTypeNames() {
    // The order must match the FtpProxyType values 0 to 5, since both are addressed by list index.
    return {QStringLiteral("Proxy Pipe (cmNone)"),
            QStringLiteral("Proxy UserLogin (cmUserSite)"),
            QStringLiteral("Proxy SITE (cmSite)"),
            QStringLiteral("Proxy Open (cmOpen)"),
            QStringLiteral("Proxy UserNoLogin (cmUserPass)"),
            QStringLiteral("Proxy Transparent (cmTransparent)")};
}

FtpProxyType FtpProxyTypeFromIndex(qint64 index) {
    // For example -1 or 6 falls back to Pipe.
    if (index < 0 || index >= FtpProxyTypeCount)
        return FtpProxyType::Pipe;
    return FtpProxyType(index);
}

FtpProxyLogin PlanProxyLogin(const FtpProxyAccess& proxy, const QString& host, int port,
                             const QString& user, const QString& password) {
    // Port 21 is left out: host "h" with port 990 gives "h:990", with port 21 just "h".
    const QString target = port == 21 ? host : host + u':' + QString::number(port);
    FtpProxyLogin login{{}, user, password};
    // Proxy credentials go out only when a proxy user is set; PASS then follows even with an empty
    // password.
    auto proxyLogin = [&] {
        if (proxy.user.isEmpty())
            return;
        login.commands.append("USER " + proxy.user.toUtf8());
        login.commands.append("PASS " + proxy.password.toUtf8());
    };
    switch (proxy.type) {
    case FtpProxyType::Pipe:
        break;
    case FtpProxyType::UserSite:
        proxyLogin();
        // The FTP client logs in as, for example, "u@h:990"; the proxy reads the target from the
        // user name.
        login.user = user + u'@' + target;
        break;
    case FtpProxyType::Site:
        proxyLogin();
        login.commands.append("SITE " + target.toUtf8());
        break;
    case FtpProxyType::Open:
        proxyLogin();
        login.commands.append("OPEN " + target.toUtf8());
        break;
    case FtpProxyType::UserPass:
        // UserPass speaks no commands itself: both logins travel in the client's USER and PASS.
        if (proxy.user.isEmpty()) {
            login.user = user + u'@' + target;
        } else {
            // User "u", proxy user "p", target "h" give "u@p@h"; password "pw" and proxy password
            // "x" give "pw@x".
            login.user = user + u'@' + proxy.user + u'@' + target;
            login.password = password + u'@' + proxy.password;
        }
        break;
    case FtpProxyType::Transparent:
        proxyLogin();
        break;
    }
    return login;
}

QList<FtpReply> FtpReplyReader::take() {
    QList<FtpReply> replies;
    // consumed marks the end of the last complete reply; bytes after it, including lines already
    // scanned into an open multi-line reply, stay in the buffer.
    qsizetype consumed = 0;
    while (true) {
        // Scanning resumes at m_scanned, so lines of an unfinished multi-line reply are not parsed
        // twice.
        const qsizetype eol = m_buffer.indexOf('\n', m_scanned);
        if (eol < 0)
            break;
        QByteArray line = m_buffer.mid(m_scanned, eol - m_scanned);
        if (line.endsWith('\r'))
            line.chop(1);
        m_scanned = eol + 1;
        // A line not starting with three digits gets code 0.
        const bool hasCode = line.size() >= 3 && std::isdigit(uchar(line[0])) &&
                             std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2]));
        const int code = hasCode ? line.left(3).toInt() : 0;
        const QString text = QString::fromUtf8(line);
        if (!m_inMulti) {
            // Outside a multi-line reply every line, even one without a code, becomes a reply of
            // its own, unless a code followed by '-' opens a multi-line one, as "230-Welcome"
            // does.
            m_reply = FtpReply{code, text};
            if (hasCode && line.size() > 3 && line[3] == '-') {
                m_inMulti = true;
                continue;
            }
        } else {
            // Every following line, the end line included, is joined to the text with a newline;
            // "231 x" or "230-x" inside a reply opened by "230-" is only text.
            m_reply.text += u'\n' + text;
            // A multi-line reply ends with its code followed by a blank.
            if (!(hasCode && code == m_reply.code && (line.size() == 3 || line[3] == ' ')))
                continue;
            m_inMulti = false;
        }
        replies.append(m_reply);
        m_reply = FtpReply{};
        consumed = m_scanned;
    }
    if (consumed > 0) {
        // Only the consumed prefix is removed and m_scanned shifted by the same amount, so it
        // still points at the first unscanned byte.
        m_buffer.remove(0, consumed);
        m_scanned -= consumed;
    }
    return replies;
}

QByteArray FtpReplyReader::takeRest() {
    // Also drops a partly parsed multi-line reply; its raw lines are part of the returned bytes.
    QByteArray rest = m_buffer;
    m_buffer.clear();
    m_scanned = 0;
    m_reply = FtpReply{};
    m_inMulti = false;
    return rest;
}

QList<FtpReply> TakeFtpReplies(QByteArray& buffer) {
    FtpReplyReader reader;
    // A fresh reader per call, so a multi-line reply cut across calls is parsed again from its
    // first line next time; buffer keeps the unconsumed bytes.
    reader.append(buffer.constData(), buffer.size());
    const QList<FtpReply> replies = reader.take();
    buffer = reader.takeRest();
    return replies;
}

namespace {

bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd p{fd, events, 0};
    while (true) {
        // poll gets the remaining time, never negative; an expired deadline polls once without
        // waiting.
        const int rc = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (rc > 0)
            return true;
        // Only EINTR retries, with the remaining time computed again; a timeout or any other error
        // returns false.
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the send fails with -1 instead.
        const ssize_t n =
            ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 also counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    // fd becomes -1, so calling again, as close does after the relay, does nothing.
    fd = -1;
}

} // namespace

FtpProxyTunnel::~FtpProxyTunnel() {
    close();
}

bool FtpProxyTunnel::open(const QString& host, int port, const QList<QByteArray>& commands,
                          int timeoutMs) {
    close();
    // One deadline covers connecting and the whole handshake; each later wait gets only what
    // remains of it.
    const QDeadlineTimer deadline(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &found) != 0 ||
        !found) {
        m_error = QStringLiteral("Proxy-Server %1 nicht gefunden").arg(host);
        return false;
    }
    // Resolved addresses are tried in turn; the loop ends once m_proxySocket holds a connected
    // socket.
    for (addrinfo* a = found; a && m_proxySocket < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // The non-blocking connect lets the wait be bounded by the deadline; the outcome is read
        // from SO_ERROR.
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
        }
        // An immediate failure, a timeout or a non-zero SO_ERROR leaves rc below zero and the
        // socket is closed.
        if (rc == 0)
            m_proxySocket = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_proxySocket < 0) {
        m_error = QStringLiteral("Keine Verbindung zum Proxy-Server %1:%2").arg(host).arg(port);
        return false;
    }
    sockaddr_storage local{};
    socklen_t localLen = sizeof local;
    char text[INET6_ADDRSTRLEN] = {};
    // m_localAddress is set only when both getsockname and inet_ntop succeed.
    if (::getsockname(m_proxySocket, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) {
        const void* addr =
            local.ss_family == AF_INET6
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
                : &reinterpret_cast<sockaddr_in*>(&local)->sin_addr;
        if (::inet_ntop(local.ss_family, addr, text, sizeof text))
            m_localAddress = QString::fromLatin1(text);
    }

    QByteArray greeting;
    // With no commands, as for Pipe without a proxy user, the proxy's greeting is not read here
    // and reaches the client through the relay.
    if (!commands.isEmpty()) {
        FtpReply reply;
        // The proxy's own greeting must be 2xx before any command goes out.
        if (!readReply(reply, int(deadline.remainingTime())) || reply.code / 100 != 2) {
            m_error = QStringLiteral("Der Proxy-Server antwortet nicht: ") + reply.text;
            close();
            return false;
        }
        for (int i = 0; i < commands.size(); ++i) {
            const QByteArray& command = commands[i];
            if (!writeAll(m_proxySocket, command + "\r\n") ||
                !readReply(reply, int(deadline.remainingTime()))) {
                m_error = QStringLiteral("Der Proxy-Server antwortet nicht");
                close();
                return false;
            }
            const QByteArray verb = command.left(command.indexOf(' '));
            // 3xx counts as accepted, as in a 331 answer to USER that asks for the password.
            if (reply.code / 100 != 2 && reply.code / 100 != 3) {
                // A proxy may echo the rejected password: its answer to PASS is never shown.
                m_error = verb == "PASS"
                              ? QStringLiteral("Der Proxy-Server lehnt PASS ab (Antwort %1)")
                                    .arg(reply.code)
                              : QStringLiteral("Der Proxy-Server lehnt %1 ab: %2")
                                    .arg(QString::fromLatin1(verb), reply.text);
                close();
                return false;
            }
            // A proxy that needs no password answers USER with 230.
            if (verb == "USER" && reply.code == 230 && i + 1 < commands.size() &&
                commands[i + 1].startsWith("PASS "))
                ++i;
        }
        // The FTP client starts by reading a greeting: the proxy's last answer stands in.
        QString last = reply.text.section(u'\n', -1);
        // Only the last line of the reply is used and mid(4) drops its code and separator: "230
        // Logged in" becomes "220 Logged in".
        greeting = "220 " + last.mid(4).toUtf8() + "\r\n";
    }

    // Bytes the proxy sent after the last handshake reply reach the client after the greeting
    // instead of being lost.
    m_greeting = greeting + m_reader.takeRest();
    m_timeoutMs = timeoutMs;
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t loopbackLen = sizeof loopback;
    m_listenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenSocket < 0 ||
        ::bind(m_listenSocket, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0 ||
        ::listen(m_listenSocket, 4) != 0 ||
        ::getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&loopback), &loopbackLen) != 0 ||
        ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("Interner Fehler beim Verbinden über den Proxy");
        close();
        return false;
    }
    m_clientPort = ntohs(loopback.sin_port);
    ::fcntl(m_proxySocket, F_SETFL, ::fcntl(m_proxySocket, F_GETFL) & ~O_NONBLOCK);
    // Everything the relay reads is set before the thread starts, except m_expectedPort, which is
    // atomic so expectClient may set it afterwards.
    m_thread = std::thread([this] { relay(); });
    return true;
}

bool FtpProxyTunnel::readReply(FtpReply& reply, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Already buffered replies come first; when several are complete, only the last is
        // returned and the others are dropped.
        QList<FtpReply> replies = m_reader.take();
        if (!replies.isEmpty()) {
            reply = replies.last();
            return true;
        }
        if (!waitFor(m_proxySocket, POLLIN, deadline))
            return false;
        char chunk[4096];
        const ssize_t n = ::recv(m_proxySocket, chunk, sizeof chunk, 0);
        // EAGAIN can follow a poll on the non-blocking socket; the loop then waits again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        m_reader.append(chunk, n);
    }
}

void FtpProxyTunnel::relay() {
    // The one connection of the FTP client, from the socket it announced. Another local user
    // may connect from 127.0.0.2 with the same port number, never from 127.0.0.1 with it.
    const QDeadlineTimer deadline(m_timeoutMs);
    // Connections from any other address or port are closed and waiting goes on until the deadline
    // or a wake byte.
    int client = -1;
    while (client < 0) {
        pollfd wait[2] = {{m_listenSocket, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // A timeout, a poll error or a byte in the wake pipe ends the wait without a client.
        if (::poll(wait, 2, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0 || wait[1].revents)
            break;
        sockaddr_in peer{};
        socklen_t peerLen = sizeof peer;
        const int fd =
            ::accept4(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (peer.sin_family == AF_INET && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
            ntohs(peer.sin_port) == m_expectedPort)
            client = fd;
        else
            ::close(fd);
    }
    // The listening socket is closed once a client is taken or the wait ends, so no further
    // connection is accepted.
    closeFd(m_listenSocket);
    // Without a client, or when the greeting cannot be written, the proxy connection is shut down
    // so the proxy sees the end.
    if (client < 0 || !writeAll(client, m_greeting)) {
        if (client >= 0)
            ::close(client);
        ::shutdown(m_proxySocket, SHUT_RDWR);
        return;
    }
    pollfd fds[3] = {{m_proxySocket, POLLIN, 0}, {client, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    char chunk[16384];
    while (true) {
        // No timeout here: only data or an end on a socket, a poll error or the wake pipe return
        // from poll.
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        bool done = false;
        // i is 0 for proxy to client and 1 for client to proxy; fds[1 - i] is the other socket.
        for (int i = 0; i < 2 && !done; ++i) {
            if (!fds[i].revents)
                continue;
            const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // A recv of 0 (peer closed), a receive error or a failed write ends the relay.
            done = n <= 0 || !writeAll(fds[1 - i].fd, QByteArray::fromRawData(chunk, n));
        }
        if (done)
            break;
    }
    // Either side ending ends both, so the client sees the proxy go and the proxy the client.
    ::shutdown(m_proxySocket, SHUT_RDWR);
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

void FtpProxyTunnel::close() {
    if (m_thread.joinable()) {
        // The byte wakes the relay from either of its poll calls; the thread is joined before the
        // sockets are closed below.
        const char wake = 1;
        (void)!::write(m_wakePipe[1], &wake, 1);
        m_thread.join();
    }
    closeFd(m_proxySocket);
    closeFd(m_listenSocket);
    closeFd(m_wakePipe[0]);
    closeFd(m_wakePipe[1]);
    // Leftover reader bytes and reply state are discarded; m_error stays, so errorText works after
    // a failed open.
    m_reader.takeRest();
    m_clientPort = 0;
}
