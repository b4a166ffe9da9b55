/*
 * Drives one FTP control connection through libcurl's easy interface, optionally through a local
 * proxy tunnel and with TLS checked against a pinned certificate. connectToServer configures the
 * curl handle and logs in with a request that transfers nothing; every later operation goes
 * through quote or storeFile, which set the URL and options and then call perform. Private's debug
 * callback turns libcurl's verbose trace into the reply lines and the command/code pairs of the
 * running operation, which perform clears first and quote and changeFolder read afterwards. The
 * read callback feeds the stored file to libcurl while xferinfo relays progress and can abort;
 * m_folder holds the server folder between calls.
 */
#include "ftp/FtpClient.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Refusal needs all four conditions: TLS wanted, proxy mode, no confirmation, and at least one
// proxy credential that would be sent; a proxy without user and password is never refused.
bool ProxyLoginInClearRefused(const FtpAccess& access) {
    return access.tls && access.mode == FtpConnectionMode::Proxy && !access.proxyLoginInClear &&
           (!access.proxy.user.isEmpty() || !access.proxy.password.isEmpty());
}

// Colons and whitespace are dropped and letters lowered, so "AB:cd:…" becomes "abcd…"; 64 hex
// digits are the 32 bytes of a SHA-256 digest.
QString NormalizeFingerprint(const QString& text) {
    QString hex;
    for (const QChar c : text) {
        if (c == u':' || c.isSpace())
            continue;
        // toLatin1 yields 0 for characters outside Latin-1, which isxdigit rejects, so any such
        // character empties the result.
        if (!std::isxdigit(c.toLatin1()))
            return {};
        hex += c.toLower();
    }
    return hex.size() == 64 ? hex : QString();
}

namespace {

// The pinned fingerprint travels with the TLS context to the verify callback.
int pinIndex() {
    // Allocated once per process; every context and the callback use the same slot.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int verifyPinned(int preverified, X509_STORE_CTX* store) {
    (void)preverified;
    // Only the server's own certificate decides; the chain above it does not matter.
    if (X509_STORE_CTX_get_error_depth(store) > 0) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* pin =
        ssl ? static_cast<const QByteArray*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), pinIndex()))
            : nullptr;
    // The digest is compared as lower-case hex because toHex produces lower case and the pin was
    // normalised the same way.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    if (pin && cert && X509_digest(cert, EVP_sha256(), digest, &length) == 1 &&
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex() == *pin) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    // Any other outcome (no pin, no certificate, digest failure or a different certificate)
    // rejects the handshake.
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// Installed as libcurl's TLS context hook: it stores the pin pointer in the context and replaces
// peer verification with verifyPinned.
CURLcode setPinnedVerify(CURL*, void* context, void* pin) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    // The pin is not copied; it must live as long as the handle, which holds for the QByteArray
    // inside Private.
    SSL_CTX_set_ex_data(ctx, pinIndex(), pin);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyPinned);
    return CURLE_OK;
}

// A PASS command line is masked as a whole; elsewhere each secret of at least 3 characters is
// replaced wherever it occurs, while shorter ones are left as they are.
QString maskSecrets(QString line, const QStringList& secrets) {
    if (line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
        return QStringLiteral("PASS ****");
    for (const QString& secret : secrets)
        if (secret.size() >= 3)
            line.replace(secret, QStringLiteral("****"));
    return line;
}

// A host name or address, nothing that would change the meaning of the URL around it.
bool validHost(const QString& host) {
    // Control characters, DEL and the URL delimiters below are refused, so "a/b" or "user@host"
    // never reach the URL built in connectToServer.
    if (host.isEmpty())
        return false;
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("/@?#%\\[]").contains(c))
            return false;
    return true;
}

} // namespace

// Holds the curl handle and everything its callbacks read or write; the callbacks receive a
// pointer to this object, so it must stay at one address while the handle exists.
struct FtpClient::Private {
    CURL* curl = nullptr;
    curl_slist* quotes = nullptr;
    // libcurl writes its detailed error text here; perform empties it before each request.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    FtpAccess access;
    QByteArray baseUrl; // "ftp://host:port/"
    QByteArray user;
    QByteArray password;
    // Lower-case hex of the pinned SHA-256 digest; its address is handed to the TLS context.
    QByteArray pin;
    // Kept alive because the curl_slist built from it is used by libcurl on every connect.
    QByteArray connectTo;
    curl_slist* connectToList = nullptr;
    // Texts masked in status lines and error messages: both passwords, plus the proxy-plan
    // password in proxy mode.
    QStringList secrets;
    QStringList replies; // server reply lines of the running operation
    int logins = 0;      // USER commands sent: more than one means a new control connection
    struct Exchange {
        QString command;
        int code;
    };
    QList<Exchange> exchanges; // commands of the running operation and their reply codes
    std::unique_ptr<FtpProxyTunnel> tunnel;
    std::function<void(const QString&)> status;
    std::function<bool(qint64, qint64)> progress;

    // The file being stored.
    QFile* file = nullptr;
    bool ascii = false;
    // A CR read as a chunk's last byte, held until the next byte shows whether it begins a CR LF.
    bool heldCR = false;
    qint64 fileSize = 0;
    // Bytes read from the local file, counted before any line-end conversion.
    qint64 fileRead = 0;

    ~Private() { release(); }
    // Cleanup runs before the tunnel is reset, so the QUIT it sends still has the tunnel's path;
    // every pointer is nulled so a second call is harmless.
    void release() {
        if (curl)
            curl_easy_cleanup(curl); // sends QUIT on a live connection
        curl = nullptr;
        curl_slist_free_all(quotes);
        quotes = nullptr;
        curl_slist_free_all(connectToList);
        connectToList = nullptr;
        tunnel.reset();
    }

    // Used to recognise the server's answer to the password, whose text must not appear in status
    // or errors.
    bool lastCommandIsPass() const {
        return !exchanges.isEmpty() &&
               exchanges.last().command.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive);
    }

    // Lines written by libcurl, received from the server and sent to it are the only ones kept;
    // data and TLS traffic are ignored.
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        auto* d = static_cast<Private*>(self);
        if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
            return 0;
        const QStringList lines = QString::fromUtf8(data, qsizetype(size)).split(u'\n');
        for (QString line : lines) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            if (type == CURLINFO_HEADER_IN) {
                d->replies.append(line);
                // The last line of a reply: its code answers the last command.
                if (line.size() >= 3 && line[0].isDigit() &&
                    (line.size() == 3 || line[3] == u' ') && !d->exchanges.isEmpty() &&
                    d->exchanges.last().code == 0)
                    d->exchanges.last().code = line.left(3).toInt();
            }
            // Each sent line opens a new exchange with code 0 until its final reply line arrives.
            if (type == CURLINFO_HEADER_OUT)
                d->exchanges.append({line, 0});
            if (type == CURLINFO_HEADER_OUT && line.startsWith(QLatin1String("USER ")))
                ++d->logins;
            if (!d->status)
                continue;
            // A server may echo a rejected password: of its answer to PASS only the code shows.
            const bool answersPass = type == CURLINFO_HEADER_IN && d->lastCommandIsPass();
            d->status(answersPass ? line.left(3) : maskSecrets(line, d->secrets));
        }
        return 0;
    }

    // The libcurl arguments are ignored; the file counters set by storeFile and the read callback
    // are reported instead, or 0/0 when no file is being stored.
    static int xferinfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* d = static_cast<Private*>(self);
        if (!d->progress)
            return 0;
        const bool goOn = d->file ? d->progress(d->fileRead, d->fileSize) : d->progress(0, 0);
        // A file once begun is finished, never left half stored.
        return goOn || d->file ? 0 : 1;
    }

    // libcurl asks for up to size*count bytes; returning 0 means end of file and
    // CURL_READFUNC_ABORT ends the upload with an error.
    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto* d = static_cast<Private*>(self);
        const qint64 room = qint64(size * count);
        if (!d->ascii) {
            const qint64 n = d->file->read(buffer, room);
            if (n < 0)
                return CURL_READFUNC_ABORT;
            d->fileRead += n;
            return size_t(n);
        }
        // libcurl turns every LF of an ASCII upload into CR LF: hand it the text with LF line
        // ends only, so CR LF files do not arrive with a doubled CR.
        qint64 out = 0;
        // A chunk consisting only of a held CR produces no output; returning 0 then would end the
        // upload, so the loop reads on.
        while (out == 0) {
            // One byte less than the room leaves space for a CR held from the previous call: with
            // room 4, held CR and chunk "abc", the output is "\r","a","b","c".
            QByteArray chunk = d->file->read(qMax<qint64>(1, room - 1));
            if (chunk.isEmpty()) {
                if (d->file->error() != QFileDevice::NoError)
                    return CURL_READFUNC_ABORT;
                // At end of file a held CR had no LF after it and is passed on as it was.
                if (d->heldCR) {
                    buffer[out++] = '\r';
                    d->heldCR = false;
                }
                return size_t(out);
            }
            d->fileRead += chunk.size();
            // CR LF becomes LF while a lone CR survives: "a\r\nb\rc" gives "a\nb\rc", which
            // libcurl sends as "a\r\nb\rc".
            for (const char c : std::as_const(chunk)) {
                if (d->heldCR) {
                    d->heldCR = false;
                    if (c != '\n')
                        buffer[out++] = '\r';
                }
                if (c == '\r')
                    d->heldCR = true;
                else
                    buffer[out++] = c;
            }
        }
        return size_t(out);
    }

    // The socket of the control connection to the tunnel is bound to the loopback first, so
    // the tunnel lets in this one and no other.
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* d = static_cast<Private*>(self);
        const int fd =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        const auto* to = reinterpret_cast<const sockaddr_in*>(&address->addr);
        // Only IPv4 connections to the tunnel's client port are bound; data connections and every
        // other family get an unbound socket.
        if (fd < 0 || !d->tunnel || address->family != AF_INET ||
            ntohs(to->sin_port) != d->tunnel->clientPort())
            return fd;
        // Port 0 lets the system pick a free loopback port, which getsockname then reads back for
        // the tunnel.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            ::close(fd);
            return CURL_SOCKET_BAD;
        }
        d->tunnel->expectClient(ntohs(local.sin_port));
        return fd;
    }
};

FtpClient::FtpClient() : d(std::make_unique<Private>()) {
    // The static makes global initialisation happen once per process, whichever client is made
    // first; its result is not checked.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

FtpClient::~FtpClient() = default;

void FtpClient::setStatusHandler(std::function<void(const QString&)> handler) {
    d->status = std::move(handler);
}

void FtpClient::setProgressHandler(std::function<bool(qint64, qint64)> handler) {
    d->progress = std::move(handler);
}

void FtpClient::fail(const QString& text) {
    m_error = text;
}

bool FtpClient::connectToServer(const FtpAccess& access) {
    // A fresh start each time: the old handle, tunnel and folder are dropped before the new access
    // is stored.
    disconnect();
    m_error.clear();
    d->access = access;
    const bool viaProxy = access.mode == FtpConnectionMode::Proxy;
    QString user = access.user;
    QString password = access.password;
    d->secrets = QStringList{access.password, access.proxy.password};
    // CR, LF and the other control characters are refused before anything is sent, since in a
    // credential they would end the command line early on the control connection.
    for (const QString& text :
         {access.user, access.password, access.proxy.user, access.proxy.password})
        for (const QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                fail(QStringLiteral("Steuerzeichen in Benutzername oder Passwort"));
                return false;
            }
    if (ProxyLoginInClearRefused(access)) {
        fail(QStringLiteral("Die Anmeldung am Proxy ginge trotz TLS unverschlüsselt über das "
                            "Netz; nichts wurde gesendet (zulassen im FTP-Fenster oder mit "
                            "FTP_Proxy_Klartext=1)"));
        return false;
    }
    // The tunnel performs the proxy's own login; libcurl then logs in through it with the user and
    // password the login plan yields.
    if (viaProxy) {
        const FtpProxyLogin login =
            PlanProxyLogin(access.proxy, access.host, access.port, access.user, access.password);
        d->tunnel = std::make_unique<FtpProxyTunnel>();
        if (!d->tunnel->open(access.proxy.host, access.proxy.port, login.commands,
                             access.timeoutMs)) {
            fail(maskSecrets(d->tunnel->errorText(), d->secrets));
            d->tunnel.reset();
            return false;
        }
        user = login.user;
        password = login.password;
        d->secrets.append(password);
    }

    CURL* curl = d->curl = curl_easy_init();
    if (!curl) {
        fail(QStringLiteral("FTP-Client nicht verfügbar"));
        return false;
    }
    QString host = access.host;
    if (!validHost(host)) {
        fail(QStringLiteral("Ungültiger Servername: ") + host);
        disconnect();
        return false;
    }
    if (host.count(u':') >= 2)
        host = u'[' + host + u']'; // an IPv6 address
    d->baseUrl = "ftp://" + host.toUtf8() + ':' + QByteArray::number(access.port) + '/';
    d->user = user.toUtf8();
    d->password = password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, d->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_USERNAME, d->user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, d->password.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // Commands go to the server exactly as this client sends them: curl changes no folder.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(access.timeoutMs));
    // Whole seconds of at least 1: 10000 ms gives 10 s, 500 ms gives 1 s.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(qMax(1, access.timeoutMs / 1000)));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(access.timeoutMs));
    // Together with the next option, a transfer slower than 1 byte per second for the timeout's
    // seconds is aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, access.timeoutMs / 1000)));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Private::debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, d.get());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Private::xferinfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, d.get());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Private::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, d.get());
    // No PORT address means passive data connections; "-" lets libcurl take the local address of
    // the control connection for active mode.
    if (access.mode == FtpConnectionMode::Passive) {
        curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr);
    } else {
        const QByteArray local = viaProxy ? d->tunnel->localAddress().toLatin1() : "-";
        curl_easy_setopt(curl, CURLOPT_FTPPORT, local.constData()); // copied by curl
    }
    if (viaProxy) {
        // The control connection goes through the tunnel; data connections go where the
        // server's answers say (the proxy's address when it relays them).
        d->connectTo = "::127.0.0.1:" + QByteArray::number(d->tunnel->clientPort());
        d->connectToList = curl_slist_append(nullptr, d->connectTo.constData());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, d->connectToList);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Private::openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, d.get());
        // Extended passive and active commands are switched off, leaving PASV and PORT; the
        // address in the PASV answer is used as given.
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
        curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 0L);
    }
    if (access.tls) {
        // Everything encrypted or nothing sent: no login in the clear.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // The file name is copied by libcurl for this string option, so the temporary's bytes are
        // enough.
        if (!access.caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, access.caFile.toLocal8Bit().constData());
        if (!access.pinnedFingerprint.isEmpty()) {
            d->pin = NormalizeFingerprint(access.pinnedFingerprint).toLatin1();
            if (d->pin.isEmpty()) {
                fail(QStringLiteral("Der Zertifikat-Fingerabdruck ist kein SHA-256-Wert"));
                disconnect();
                return false;
            }
            // The pinned certificate is the server's identity: its issuer and names are not
            // asked for.
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &setPinnedVerify);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &d->pin);
        }
    }

    curl_easy_setopt(curl, CURLOPT_URL, d->baseUrl.constData());
    // Connect and log in without any transfer; CURLINFO_FTP_ENTRY_PATH afterwards is the login
    // folder, or "/" when the server named none.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // Counting starts here, and perform only judges it once m_connected is set, so the login of
    // this request never counts as a reconnect.
    d->logins = 0;
    if (!perform()) {
        disconnect();
        return false;
    }
    char* entry = nullptr;
    curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry);
    m_folder = entry ? QString::fromUtf8(entry) : QStringLiteral("/");
    m_connected = true;
    return true;
}

void FtpClient::disconnect() {
    d->release();
    m_connected = false;
    m_folder.clear();
}

// Each request starts with empty reply and exchange logs and an empty error buffer, so what
// callers read afterwards belongs to this request only.
bool FtpClient::perform() {
    d->replies.clear();
    d->exchanges.clear();
    d->errorBuffer[0] = 0;
    const CURLcode rc = curl_easy_perform(d->curl);
    if (m_connected) {
        // More than one USER means libcurl opened a new control connection, whose server folder is
        // no longer m_folder.
        if (d->logins > 1) {
            // A new control connection starts in the login folder: the session is gone.
            fail(QStringLiteral("Die Verbindung zum FTP-Server wurde unterbrochen"));
            m_connected = false;
            return false;
        }
    }
    if (rc == CURLE_OK)
        return true;
    QString detail = QString::fromUtf8(d->errorBuffer);
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(rc));
    detail = maskSecrets(detail, d->secrets);
    switch (rc) {
    case CURLE_USE_SSL_FAILED:
        fail(QStringLiteral("Der FTP-Server bietet keine verschlüsselte Verbindung (AUTH TLS) "
                            "an; Benutzername und Passwort wurden nicht gesendet"));
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        fail(QStringLiteral("Das Zertifikat des FTP-Servers wurde nicht anerkannt (%1); "
                            "Benutzername und Passwort wurden nicht gesendet")
                 .arg(detail));
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        fail(QStringLiteral("abgebrochen"));
        break;
    default:
        // The last server reply is added for context, except when the login was denied or the
        // password was the last command, so the server's answer to PASS never shows.
        fail(d->replies.isEmpty() || rc == CURLE_LOGIN_DENIED || d->lastCommandIsPass()
                 ? detail
                 : detail + QStringLiteral(" (") + d->replies.last() + u')');
    }
    return false;
}

bool FtpClient::quote(const QStringList& commands) {
    if (!m_connected) {
        fail(QStringLiteral("Keine Verbindung zum FTP-Server"));
        return false;
    }
    // A control character would let one command line split into two on the control connection.
    for (const QString& command : commands) {
        for (const QChar c : command)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                fail(QStringLiteral("Unzulässiges Zeichen im FTP-Befehl"));
                return false;
            }
    }
    curl_slist_free_all(d->quotes);
    d->quotes = nullptr;
    // libcurl closes the connection when a quoted command fails unless told to ignore the
    // failure ("*"): the answers are checked here instead.
    // A command given with "*" may fail.
    QList<bool> mayFail;
    // Every command is sent with "*" so libcurl keeps the connection; mayFail remembers which ones
    // the caller marked itself: {"CWD /a", "*MKD b"} is sent as "*CWD /a", "*MKD b" with mayFail
    // {false, true}.
    for (const QString& command : commands) {
        mayFail.append(command.startsWith(u'*'));
        const QString text = mayFail.last() ? command : u'*' + command;
        d->quotes = curl_slist_append(d->quotes, text.toUtf8().constData());
    }
    CURL* curl = d->curl;
    // The URL path is the root, encoded; with NOBODY only the quoted commands run and nothing is
    // transferred.
    const QByteArray url = d->baseUrl + "%2F";
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, d->quotes);
    const bool ok = perform();
    // Cleared again so later requests, storeFile included, do not send these commands once more.
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    if (!ok)
        return false;
    if (d->exchanges.size() < commands.size()) {
        fail(QStringLiteral("Der FTP-Server hat nicht auf alle Befehle geantwortet"));
        return false;
    }
    // The last commands.size() exchanges are taken as the answers to the quoted commands, in
    // order.
    const auto first = d->exchanges.cend() - commands.size();
    for (auto it = first; it != d->exchanges.cend(); ++it) {
        // Codes from 200 to 399 count as success; an unmarked command with any other code,
        // including 0 for no answer, fails the operation.
        if (!mayFail[it - first] && (it->code < 200 || it->code >= 400)) {
            QString reply;
            // The error shows the last reply line beginning with the failing code.
            for (const QString& line : std::as_const(d->replies))
                if (line.startsWith(QString::number(it->code)))
                    reply = line;
            fail(maskSecrets(it->command, d->secrets) + QStringLiteral(": ") + reply);
            return false;
        }
    }
    return true;
}

bool FtpClient::changeFolder(const QString& folder) {
    if (!quote({QStringLiteral("CWD ") + folder, QStringLiteral("PWD")}))
        return false;
    // 257 "/path" is the current directory. Quotes inside the path are doubled.
    for (qsizetype i = d->replies.size() - 1; i >= 0; --i) {
        const QString& reply = d->replies[i];
        if (!reply.startsWith(QLatin1String("257")))
            continue;
        const qsizetype open = reply.indexOf(u'"');
        if (open < 0)
            break;
        QString path;
        for (qsizetype p = open + 1; p < reply.size(); ++p) {
            if (reply[p] == u'"') {
                // A doubled quote stands for one quote: 257 "/a""b" is current gives the folder
                // /a"b.
                if (p + 1 < reply.size() && reply[p + 1] == u'"') {
                    path += u'"';
                    ++p;
                    continue;
                }
                break;
            }
            path += reply[p];
        }
        m_folder = path;
        return true;
    }
    fail(QStringLiteral("Der FTP-Server nennt sein aktuelles Verzeichnis nicht"));
    return false;
}

bool FtpClient::makeFolder(const QString& folder) {
    // The server's current folder is this client's, also after an earlier failure.
    return quote({QStringLiteral("CWD ") + m_folder, QStringLiteral("MKD ") + folder});
}

// "a/b/c" gives CWD, *MKD a, *MKD a/b, MKD a/b/c: only the last level may not fail. Empty levels
// add no command but still extend the prefix.
bool FtpClient::makeFolders(const QString& path) {
    QStringList commands{QStringLiteral("CWD ") + m_folder};
    const QStringList levels = path.split(u'/');
    QString prefix;
    for (int i = 0; i < levels.size(); ++i) {
        prefix += (i ? QStringLiteral("/") : QString()) + levels[i];
        if (levels[i].isEmpty())
            continue;
        // Levels that exist already answer with an error: only the last one counts.
        commands.append((i + 1 < levels.size() ? QStringLiteral("*MKD ") : QStringLiteral("MKD ")) +
                        prefix);
    }
    return quote(commands);
}

bool FtpClient::site(const QString& command) {
    return quote({QStringLiteral("CWD ") + m_folder, QStringLiteral("SITE ") + command});
}

bool FtpClient::storeFile(const QString& localPath, const QString& name, TransferType type) {
    m_bytesSent = 0;
    if (!m_connected) {
        fail(QStringLiteral("Keine Verbindung zum FTP-Server"));
        return false;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Datei nicht lesbar: ") + file.errorString());
        return false;
    }
    // The whole path from the root, so the server's folder is not curl's to change.
    QByteArray path = "%2F";
    QStringList parts = m_folder.split(u'/', Qt::SkipEmptyParts);
    parts.append(name);
    for (int i = 0; i < parts.size(); ++i)
        path += (i ? "/" : "") + QUrl::toPercentEncoding(parts[i]);
    const QByteArray url = d->baseUrl + path;
    // The callbacks read the local QFile through this pointer; it is nulled again before file goes
    // out of scope.
    d->file = &file;
    d->ascii = type == TransferType::Ascii;
    d->heldCR = false;
    d->fileSize = file.size();
    d->fileRead = 0;
    // The start is reported before libcurl connects the data channel, matching the "done 0" in the
    // header.
    if (d->progress)
        d->progress(0, d->fileSize);
    CURL* curl = d->curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, d->ascii ? 1L : 0L);
    // For ASCII the bytes sent differ from the file size once line ends change, so the size is
    // given as unknown (-1).
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, d->ascii ? curl_off_t(-1) : d->fileSize);
    const bool ok = perform();
    // The count is of local bytes read, and 0 on any failure.
    m_bytesSent = ok ? d->fileRead : 0;
    // Switched back so a following quote or login request uploads nothing and converts no text.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    d->file = nullptr;
    return ok;
}
