// FTP over TLS against the fixture's TLS server, and every proxy type against the proxy
// stand-in.

#include "ftp/FtpTestSupport.h"
#include "ftp/TcpTap.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A fixture for FTP over TLS: after the base setup it reads the TLS server port from the
// environment and writes one local file to send.
class FtpTlsTest : public FtpUploadTestBase {
protected:
    void SetUp() override {
        FtpUploadTestBase::SetUp();
        // The base may have failed or skipped when no servers are set up; then there is nothing to
        // prepare.
        if (HasFatalFailure() || IsSkipped())
            return;
        tlsPort = serverEnv("SHOPMOD_FTP_TLS_PORT").toInt();
        ASSERT_GT(tlsPort, 0);
        writeFile(local("geheim.gif"), "gif");
    }
    // Starts from the base options and only switches on TLS and sets the port, so a tap's port can
    // be used in place of the server's.
    FtpUploadOptions tlsOptions(const QString& target, int port) const {
        FtpUploadOptions o = options(target);
        o.access.port = port;
        o.access.tls = true;
        return o;
    }
    int tlsPort = 0;
};

TEST_F(FtpTlsTest, CertificateOfAnUnknownIssuerIsRefusedBeforeTheLogin) {
    // TcpTap sits between client and server on tlsPort and records what the client sent, which is
    // checked below.
    TcpTap tap(tlsPort);
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    const FtpUploadResult result = upload.run(tlsOptions(freshFtpFolder("tls"), tap.port()));
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.failed);
    // The first observer line reports the connect failure.
    EXPECT_EQ(observer.lines.value(0), "Fehler beim Connect");
    EXPECT_TRUE(result.message.startsWith("Das Zertifikat des FTP-Servers wurde nicht anerkannt"))
        << result.message.toStdString();
    // AUTH TLS went out before the certificate check, but neither USER nor the password followed.
    EXPECT_TRUE(tap.sent().contains("AUTH TLS"));
    EXPECT_FALSE(tap.sent().contains("USER"));
    EXPECT_FALSE(tap.sent().contains(servers().ftpPassword.toUtf8()));
}

TEST_F(FtpTlsTest, PinnedFingerprintIsAcceptedAndNothingCrossesInTheClear) {
    const QString fingerprint = serverEnv("SHOPMOD_FTP_TLS_FINGERPRINT");
    ASSERT_FALSE(fingerprint.isEmpty());
    TcpTap tap(tlsPort);
    const QString target = freshFtpFolder("pinned");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    FtpUploadOptions o = tlsOptions(target, tap.port());
    // The fingerprint from the environment pins the fixture's certificate, so the certificate is
    // accepted without a trust store.
    o.access.pinnedFingerprint = fingerprint;
    // Status lines also go to the log here, and the observer lines must still hold no password.
    o.statusToLog = true;
    const FtpUploadResult result = upload.run(o);
    ASSERT_TRUE(result.complete) << observer.lines.join(u'\n').toStdString();
    EXPECT_EQ(readFile(remote(target + "/geheim.gif")), "gif");
    // After AUTH TLS only encrypted bytes: no command, no user, no password.
    const QByteArray wire = tap.sent();
    EXPECT_TRUE(wire.startsWith("AUTH TLS\r\n")) << wire.left(20).toStdString();
    EXPECT_FALSE(wire.contains("USER"));
    EXPECT_FALSE(wire.contains("PASS"));
    EXPECT_FALSE(wire.contains(servers().ftpPassword.toUtf8()));
    EXPECT_FALSE(observer.lines.join(u'\n').contains(servers().ftpPassword));
}

TEST_F(FtpTlsTest, AnotherFingerprintIsRefused) {
    FtpUploadOptions o = tlsOptions(freshFtpFolder("wrongpin"), tlsPort);
    // Sixty-four hex digits that do not match the certificate are refused at the certificate
    // check; a text that is no SHA-256 value is refused with a message of its own.
    o.access.pinnedFingerprint = QString(64, u'a');
    const FtpUploadResult result = FtpUpload(app).run(o);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.message.startsWith("Das Zertifikat des FTP-Servers wurde nicht anerkannt"));
    o.access.pinnedFingerprint = "AB:CD";
    EXPECT_EQ(FtpUpload(app).run(o).message, "Der Zertifikat-Fingerabdruck ist kein SHA-256-Wert");
}

TEST_F(FtpTlsTest, CertificateTrustedByTheTrustStoreIsAccepted) {
    const QString target = freshFtpFolder("trusted");
    FtpUploadOptions o = tlsOptions(target, tlsPort);
    // With the server's certificate as the CA file, the chain is trusted and no pin is needed.
    o.access.caFile = serverEnv("SHOPMOD_FTP_TLS_CERT");
    EXPECT_TRUE(FtpUpload(app).run(o).complete);
    EXPECT_EQ(readFile(remote(target + "/geheim.gif")), "gif");
}

TEST_F(FtpTlsTest, AServerWithoutTlsNeverSeesThePassword) {
    // The tap points at the plain FTP server, which offers no TLS, so the upload must stop before
    // any login.
    TcpTap tap(servers().ftpPort);
    const FtpUploadResult result =
        FtpUpload(app).run(tlsOptions(freshFtpFolder("notls"), tap.port()));
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.message.startsWith("Der FTP-Server bietet keine verschlüsselte Verbindung"))
        << result.message.toStdString();
    EXPECT_FALSE(tap.sent().contains("USER"));
    EXPECT_FALSE(tap.sent().contains(servers().ftpPassword.toUtf8()));
}

class FtpProxyUploadTest : public FtpUploadTestBase {
protected:
    // The last line the stand-in wrote about its sessions.
    static QString lastProxySession() {
        // The last non-empty line of the log is taken; value gives an empty string when the file
        // is empty.
        const QStringList lines = QString::fromUtf8(readFile(serverEnv("SHOPMOD_FTP_PROXY_LOG")))
                                      .split(u'\n', Qt::SkipEmptyParts);
        return lines.value(lines.size() - 1);
    }
    // Routes the upload through the test proxy on the FTP host; the proxy user and password come
    // from the environment only when proxyLogin is set.
    FtpUploadOptions proxyOptions(const QString& target, FtpProxyType type, bool proxyLogin) {
        FtpUploadOptions o = options(target);
        o.access.mode = FtpConnectionMode::Proxy;
        o.access.proxy.type = type;
        o.access.proxy.host = servers().ftpHost;
        o.access.proxy.port = serverEnv("SHOPMOD_FTP_PROXY_PORT").toInt();
        if (proxyLogin) {
            o.access.proxy.user = serverEnv("SHOPMOD_FTP_PROXY_USER");
            o.access.proxy.password = serverEnv("SHOPMOD_FTP_PROXY_PASS");
        }
        return o;
    }
};

TEST_F(FtpProxyUploadTest, EveryProxyTypeReachesTheServer) {
    struct Case {
        FtpProxyType type;
        bool proxyLogin;
        QString session; // what the stand-in saw
    };
    const QList<Case> cases = {
        {FtpProxyType::Pipe, false, "pipe"},
        {FtpProxyType::UserSite, false, "usersite"},
        {FtpProxyType::UserSite, true, "usersite"},
        {FtpProxyType::Site, true, "site"},
        {FtpProxyType::Open, false, "open"},
        {FtpProxyType::Open, true, "open"},
        {FtpProxyType::UserPass, true, "userpass"},
        {FtpProxyType::Transparent, true, "transparent"},
    };
    // A file named in capitals and a text file with CRLF endings. The expectations show the name
    // lower-cased on the server and the line endings turned into LF by the ASCII transfer.
    writeFile(local("Bild.GIF"), "gif");
    writeFile(local("sub/liesmich.txt"), "a\r\nb\r\n");
    const QString serverPort = QString::number(servers().ftpPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session.toStdString() + (c.proxyLogin ? " with proxy login" : ""));
        // Each case uses a fresh folder, so files left by an earlier case cannot make it pass.
        const QString target = freshFtpFolder("proxy");
        RecordingObserver observer;
        FtpUpload upload(app);
        upload.setObserver(&observer);
        const FtpUploadResult result = upload.run(proxyOptions(target, c.type, c.proxyLogin));
        EXPECT_TRUE(result.complete) << observer.lines.join(u'\n').toStdString();
        EXPECT_EQ(readFile(remote(target + "/bild.gif")), "gif");
        EXPECT_EQ(readFile(remote(target + "/sub/liesmich.txt")), "a\nb\n");
        // The test proxy's last log line must name the type, the real server address and whether a
        // proxy login came.
        EXPECT_EQ(lastProxySession(), c.session + " target=127.0.0.1:" + serverPort +
                                          " proxyuser=" + (c.proxyLogin ? "yes" : "no"));
    }
}

TEST_F(FtpProxyUploadTest, AWrongProxyPasswordEndsTheUploadAndIsNotLogged) {
    writeFile(local("a.gif"), "a");
    FtpUploadOptions o = proxyOptions(freshFtpFolder("proxyfail"), FtpProxyType::Site, true);
    // With a wrong password, the Site type makes the proxy answer PASS with 530, which ends the
    // upload and puts that code in the message.
    o.access.proxy.password = "falsch-geheim";
    o.statusToLog = true;
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    const FtpUploadResult result = upload.run(o);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.message, "Der Proxy-Server lehnt PASS ab (Antwort 530)");
    EXPECT_EQ(observer.lines.value(0), "Fehler beim Connect");
    // The wrong password must appear in none of the status lines.
    EXPECT_FALSE(observer.lines.join(u'\n').contains("falsch-geheim"));
}

// A proxy that quotes every command back, also the rejected password.
class EchoingProxy {
public:
    // Binds to a system-chosen loopback port, reads the port back and starts serving on a thread.
    EchoingProxy() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 4);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EchoingProxy() {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

private:
    // Serves one connection after another. It greets, then answers each line ending in LF: USER
    // lines get 331 and all others 530, each quoting the line. A connection ends after ten quiet
    // seconds or when the peer closes.
    void serve() {
        int client;
        while ((client = ::accept(m_listen, nullptr, nullptr)) >= 0) {
            (void)!::write(client, "220 Echo\r\n", 10);
            QByteArray line;
            char c;
            pollfd p{client, POLLIN, 0};
            while (::poll(&p, 1, 10000) > 0 && ::recv(client, &c, 1, 0) == 1) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                const QByteArray answer = line.startsWith("USER") ? "331 " + line.trimmed()
                                                                  : "530 falsch: " + line.trimmed();
                (void)!::write(client, answer + "\r\n", size_t(answer.size() + 2));
                line.clear();
            }
            ::close(client);
        }
    }
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(FtpProxyUploadTest, AProxyEchoingThePasswordNeverGetsItIntoTheLog) {
    writeFile(local("a.gif"), "a");
    EchoingProxy proxy;
    // Site and UserPass send the proxy password in different places, in PASS or after '@'; either
    // way the password is echoed back in a 530 reply.
    for (const FtpProxyType type : {FtpProxyType::Site, FtpProxyType::UserPass}) {
        SCOPED_TRACE(int(type));
        // The log is cleared, so only this type's entries are checked.
        app.log.clear();
        FtpUploadOptions o = proxyOptions(freshFtpFolder("echo"), type, true);
        o.access.proxy.port = proxy.port();
        o.access.proxy.password = "Proxy-Geheimnis";
        o.statusToLog = true;
        RecordingObserver observer;
        FtpUpload upload(app);
        upload.setObserver(&observer);
        const FtpUploadResult result = upload.run(o);
        EXPECT_TRUE(result.failed);
        // Observer lines, the result message and every log entry are gathered and searched for
        // both secrets.
        QStringList everything = observer.lines;
        everything.append(result.message);
        for (const LogEntry& entry : app.log.entries())
            everything.append(entry.text);
        const QString all = everything.join(u'\n');
        EXPECT_FALSE(all.contains("Geheimnis")) << all.toStdString();
        EXPECT_FALSE(all.contains(servers().ftpPassword)) << all.toStdString();
    }
}

TEST_F(FtpProxyUploadTest, ProxyLoginWithTlsIsSentOnlyWhenConfirmed) {
    writeFile(local("a.gif"), "a");
    // The tap in front of the test proxy shows whether anything was sent.
    TcpTap tap(serverEnv("SHOPMOD_FTP_PROXY_PORT").toInt());
    FtpUploadOptions o = proxyOptions(freshFtpFolder("tlsproxy"), FtpProxyType::Site, true);
    o.access.proxy.port = tap.port();
    o.access.tls = true;
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    FtpUploadResult result = upload.run(o);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.message.startsWith("Die Anmeldung am Proxy ginge trotz TLS unverschlüsselt"))
        << result.message.toStdString();
    // The refusal comes before any connection to the proxy, so the tap saw no bytes.
    EXPECT_TRUE(tap.sent().isEmpty()) << tap.sent().toStdString();
    // Confirmed: the proxy login goes out (the stand-in's target speaks no TLS, so the upload
    // itself ends before the server login).
    o.access.proxyLoginInClear = true;
    result = upload.run(o);
    EXPECT_TRUE(tap.sent().contains("USER " + serverEnv("SHOPMOD_FTP_PROXY_USER").toUtf8()));
}

} // namespace
