#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

// The FTP proxy types of the proxy list, by list index.
enum class FtpProxyType {
    Pipe = 0,        // the proxy forwards the connection; ordinary login
    UserSite = 1,    // USER user@host
    Site = 2,        // SITE host, then the ordinary login
    Open = 3,        // OPEN host, then the ordinary login
    UserPass = 4,    // USER user@proxyuser@host, PASS password@proxypassword
    Transparent = 5, // proxy login first, then the ordinary login to the proxy's fixed target
};
constexpr int FtpProxyTypeCount = 6;

// The item texts of the proxy list, in index order.
QStringList FtpProxyTypeNames();
// A list index read from the settings; anything outside the list is Pipe.
FtpProxyType FtpProxyTypeFromIndex(qint64 index);

// Where and how to reach the FTP server through a proxy.
struct FtpProxyAccess {
    FtpProxyType type = FtpProxyType::Pipe;
    QString host;
    int port = 2121;
    QString user;
    QString password;
};

// The handshake of one proxy type: the commands this program speaks to the proxy itself
// (each must be answered with 2xx or 3xx) and the login that the FTP client then sends.
struct FtpProxyLogin {
    QList<QByteArray> commands;
    QString user;
    QString password;
};
FtpProxyLogin PlanProxyLogin(const FtpProxyAccess& proxy, const QString& host, int port,
                             const QString& user, const QString& password);

// One reply of an FTP server: its code and its text lines.
struct FtpReply {
    int code = 0;
    QString text;
};

// Splits received bytes into complete replies (multi-line replies joined) as they arrive; each
// byte is looked at once, however the bytes are cut.
class FtpReplyReader {
public:
    void append(const char* data, qsizetype size) { m_buffer.append(data, size); }
    // The replies completed by the bytes so far; those of an incomplete reply stay.
    QList<FtpReply> take();
    // Bytes held for the reply that is not complete yet.
    qsizetype pending() const { return m_buffer.size(); }
    // What follows the last complete reply, taken out of the reader.
    QByteArray takeRest();

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // lines before this offset belong to m_reply
    FtpReply m_reply;
    bool m_inMulti = false;
};

// Splits received bytes into complete replies (multi-line replies joined); bytes of an
// incomplete reply stay in buffer.
QList<FtpReply> TakeFtpReplies(QByteArray& buffer);

// The control connection to a proxy after the proxy's own handshake. The FTP client then
// connects to clientPort() on the loopback and the connection continues as if it were the
// server's; a small relay thread copies the bytes both ways and only moves bytes. The
// loopback port takes one connection, from the address and port of the socket the client
// announced with expectClient(), which no other program can take while the client holds it.
// (A socket pair would need no port, but libcurl 7.88 connects even a socket that its
// callback reports as connected.)
class FtpProxyTunnel {
public:
    FtpProxyTunnel() = default;
    ~FtpProxyTunnel();
    FtpProxyTunnel(const FtpProxyTunnel&) = delete;
    FtpProxyTunnel& operator=(const FtpProxyTunnel&) = delete;

    // Connects to the proxy and speaks the commands; on success the loopback port listens and
    // the relay runs. timeoutMs bounds every wait for the proxy and for the client. A refusal
    // never quotes the answer to the password.
    bool open(const QString& host, int port, const QList<QByteArray>& commands, int timeoutMs);
    int clientPort() const { return m_clientPort; }
    // The local port of the client's socket, bound to 127.0.0.1: only that one is let in.
    void expectClient(int localPort) { m_expectedPort = localPort; }
    // The address of this end of the connection to the proxy (for active data connections).
    QString localAddress() const { return m_localAddress; }
    QString errorText() const { return m_error; }
    void close();

private:
    bool readReply(FtpReply& reply, int timeoutMs);
    void relay();

    int m_proxySocket = -1;
    int m_listenSocket = -1;
    int m_clientPort = 0;
    std::atomic<int> m_expectedPort{0};
    int m_timeoutMs = 0;
    int m_wakePipe[2] = {-1, -1};
    FtpReplyReader m_reader;
    QByteArray m_greeting;
    QString m_localAddress;
    QString m_error;
    std::thread m_thread;
};
