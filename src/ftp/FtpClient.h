#pragma once

#include "ftp/FtpProxy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// How the data connections are made, the connection modes of the FTP window.
enum class FtpConnectionMode {
    Direct = 0,  // "DFÜ": active data connections
    Passive = 1, // "passiv (DSL-Router)"
    Proxy = 2,   // through an FTP proxy (active data connections, like Direct)
};

// Everything needed to log in to the FTP server.
struct FtpAccess {
    QString host;
    int port = 21;
    QString user;
    QString password;
    FtpConnectionMode mode = FtpConnectionMode::Passive;
    FtpProxyAccess proxy; // used with FtpConnectionMode::Proxy

    // Explicit FTP over TLS ("AUTH TLS") for the control and the data connections. The
    // server's certificate must be trusted by caFile (empty: the system's trust store) and
    // name the host, or, when pinnedFingerprint is set, be exactly that certificate
    // (SHA-256 of the certificate, hex digits with or without colons).
    bool tls = false;
    QString pinnedFingerprint;
    QString caFile;
    // A proxy reads its own login before any TLS begins: with tls, proxy credentials are sent
    // only when this confirms it, otherwise nothing is sent at all.
    bool proxyLoginInClear = false;

    int timeoutMs = 10000;
};

// The proxy login would go out in clear although TLS was asked for, and nobody confirmed it.
bool ProxyLoginInClearRefused(const FtpAccess& access);

// Normalises a certificate fingerprint to 64 lower-case hex digits; empty when the text is
// not a SHA-256 fingerprint.
QString NormalizeFingerprint(const QString& text);

// An FTP client on libcurl that keeps one control connection and a current server folder,
// the way the upload uses a session: change into folders, make folders, store files, send
// SITE commands. Every operation returns false on failure with errorText() set.
class FtpClient {
public:
    enum class TransferType { Ascii, Image };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Status lines of the conversation with the server; passwords are masked.
    void setStatusHandler(std::function<void(const QString&)> handler);
    // Called during every operation with the bytes of the current file (begin: done 0); a
    // false answer ends the operation, but never once file bytes are on their way.
    void setProgressHandler(std::function<bool(qint64 done, qint64 total)> handler);

    bool connectToServer(const FtpAccess& access);
    void disconnect();
    bool connected() const { return m_connected; }

    // The current server folder as the server names it.
    QString currentFolder() const { return m_folder; }
    bool changeFolder(const QString& folder);
    bool makeFolder(const QString& folder);
    // Makes every missing level of a path ("a/b/c": a, a/b, a/b/c); true when the last was made.
    bool makeFolders(const QString& path);
    // "SITE " + command in the current folder.
    bool site(const QString& command);
    // Stores the local file under name in the current folder. ASCII files are sent with the
    // network's CR LF line ends, so the server stores its own text form.
    bool storeFile(const QString& localPath, const QString& name, TransferType type);

    QString errorText() const { return m_error; }
    // Bytes of the local file last stored.
    qint64 lastBytesSent() const { return m_bytesSent; }

    struct Private;

private:
    bool quote(const QStringList& commands);
    bool perform();
    void fail(const QString& text);

    std::unique_ptr<Private> d;
    bool m_connected = false;
    QString m_folder;
    QString m_error;
    qint64 m_bytesSent = 0;
};
