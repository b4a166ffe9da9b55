/*
 * Runs HTTP and HTTPS requests through libcurl's multi interface, with one Transfer per request
 * kept in m_transfers under an increasing Id, and turns each finished one into a FetchOutcome.
 * start configures an easy handle, adds it and performs once. drive performs and polls, and
 * collect classifies the transfers that ended. wait loops over drive until its transfer ends, a
 * stop is requested or an unattended wait runs out, and take hands over the outcome and frees the
 * transfer. Each answer is capped by SQL_MaxAnswerMB. All transfers but one share a buffering
 * budget of the same size, pausing until resumeWithinBudget lets them continue. Requests carrying
 * the database password follow redirects only within their server, and the socket hooks hand
 * libcurl sockets through m_spares.
 */
#include "shopdb/HttpFetch.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <curl/curl.h>

#include <sys/socket.h>

#include <cstring>

namespace {

int portOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

// The function-local static runs curl_global_init once, and its result is kept, so a failure is
// not retried.
bool curlReady() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

CURLM* multiOf(void* multi) {
    return static_cast<CURLM*>(multi);
}

// Connections idle longer than this are not reused: a web server closes its idle ones after
// a few seconds, and a request on such a connection fails.
constexpr long kMaxConnectionAgeSeconds = 4;
// Messages run at least this often while requests are under way.
constexpr int kPumpMilliseconds = 5;

// A redirect that a request with credentials may follow: the same server, or the same host
// moving from http to https.
bool allowedHop(const QUrl& origin, const QUrl& hop) {
    return SameServer(origin, hop) ||
           (hop.isValid() &&
            hop.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            origin.host().compare(hop.host(), Qt::CaseInsensitive) == 0 && !hop.host().isEmpty());
}

// The client's own words for a failed transfer: the detailed message ("Could not resolve host:
// shop.example", "SSL certificate problem: ..."), with the system's reason where the message
// does not give it ("Connection refused"). Neither holds the request's address or user info.
QString failureText(CURL* easy, CURLcode result, const char* detail) {
    // The detail that libcurl wrote to the error buffer comes first, with the code's generic text
    // when it is empty. The system's errno text is added only when the message does not already
    // contain it.
    QString text = QString::fromUtf8(detail).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(result));
    long osError = 0;
    if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(int(osError)));
        if (!text.contains(reason, Qt::CaseInsensitive))
            text += QStringLiteral(" (%1)").arg(reason);
    }
    return text;
}

// A "dbpass=" parameter at the start of, or after an '&' in, the encoded query or the form data
// marks the request. The match is case-sensitive. The form data is read as Latin-1, so any byte
// maps to a character.
bool carriesCredentials(const QUrl& url, const QByteArray* formData) {
    static const QRegularExpression kPassword(QStringLiteral("(^|&)dbpass="));
    return kPassword.match(url.query(QUrl::FullyEncoded)).hasMatch() ||
           (formData && kPassword.match(QString::fromLatin1(*formData)).hasMatch());
}

} // namespace

// Held through a unique_ptr in m_transfers, so its address stays fixed while libcurl calls back
// with it as user data.
struct HttpFetcher::Transfer {
    HttpFetcher* owner = nullptr;
    Id id = 0;
    CURL* easy = nullptr;
    bool paused = false; // waits for room to buffer its answer
    // Registered as CURLOPT_ERRORBUFFER, where libcurl writes the detail of a failure.
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray url;
    // CURLOPT_POSTFIELDS points into this buffer without libcurl copying it, so the buffer lives
    // as long as the transfer.
    QByteArray formData;
    // When set, a second send of the same request is aborted in beforeSend.
    bool once = true;
    // Bytes allowed for one answer, from SQL_MaxAnswerMB.
    qint64 limit = 0;
    bool tooLarge = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    long lastRedirects = -1; // redirect count at the last request sent
    bool resent = false;
    bool credentials = false; // carries the database password: stays on its server
    QUrl origin;
    bool hopRefused = false; // a redirect not followed
    QUrl refusedHop;
    FetchOutcome outcome;

    // Frees only the easy handle. The destructor of HttpFetcher and cancel remove an unfinished
    // handle from the multi handle first.
    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
    }

    // Returning a count other than the bytes given makes libcurl fail the transfer with a write
    // error, and tooLarge lets collect report it as too large. With a 1 MB limit (1,048,576
    // bytes), a body of 1,000,000 plus a chunk of 100,000 is aborted.
    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        if (t->outcome.body.size() + qint64(bytes) > t->limit) {
            // The answer is taken as it arrives, so that one past the limit is never held whole.
            t->tooLarge = true;
            t->outcome.body.clear();
            return 0;
        }
        // Pausing makes libcurl deliver the same chunk again after curl_easy_pause resumes it.
        if (!t->owner->mayBuffer(*t, qint64(bytes))) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        t->outcome.body.append(data, qsizetype(bytes));
        return bytes;
    }

    // Called once per header line, for every answer in a redirect chain, so status and length are
    // taken from each answer in turn.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        const QByteArray raw = QByteArray(data, qsizetype(bytes)).trimmed();
        if (raw.startsWith("HTTP/")) {
            // "HTTP/1.1 404 Not Found"; HTTP/2 sends no reason. The last answer's counts.
            const qsizetype code = raw.indexOf(' ');
            // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, giving status mid(9, 3) = 404 and
            // reason "Not Found". For "HTTP/2 200" the second space is missing, the negative
            // length takes the rest, giving 200 and an empty reason.
            const qsizetype reason = code < 0 ? -1 : raw.indexOf(' ', code + 1);
            t->outcome.httpStatus = code < 0 ? 0 : raw.mid(code + 1, reason - code - 1).toInt();
            t->outcome.httpReason =
                reason < 0 ? QString() : QString::fromLatin1(raw.mid(reason + 1)).trimmed();
            return bytes;
        }
        const QByteArray line = raw.toLower();
        if (line.startsWith("content-length:")) {
            // A declared length above the limit aborts before any body arrives. A length that
            // cannot be read gives 0 and changes nothing.
            const qint64 length = line.mid(15).trimmed().toLongLong();
            if (length > t->limit) {
                t->tooLarge = true;
                return 0;
            }
            // One allocation of the announced size instead of growing by copies; an answer that
            // would not fit the budget grows as it comes.
            if (length > t->outcome.body.capacity() && t->owner->mayBuffer(*t, length))
                t->outcome.body.reserve(qsizetype(length));
        }
        return bytes;
    }

    // Runs before every request goes out: a second one for the same address is the client's
    // own retry after a dead connection.
    static int beforeSend(void* self, char*, char*, int, int) {
        // The redirect count is the same as at the last send only when libcurl sends the same
        // request again after a dead connection. lastRedirects starts at -1, so the first send
        // always passes. With once set, the resend is aborted and recorded for collect's message.
        auto* t = static_cast<Transfer*>(self);
        long redirects = 0;
        curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_COUNT, &redirects);
        if (redirects == t->lastRedirects && t->once) {
            t->resent = true;
            return CURL_PREREQFUNC_ABORT;
        }
        t->lastRedirects = redirects;
        // Each redirect hop of a request with credentials is checked against its origin before it
        // goes out, so a refused hop never receives the password.
        if (redirects > 0 && t->credentials) {
            char* effective = nullptr;
            curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
            const QUrl hop = QUrl::fromEncoded(QByteArray(effective ? effective : ""));
            if (!allowedHop(t->origin, hop)) {
                t->hopRefused = true;
                t->refusedHop = hop;
                return CURL_PREREQFUNC_ABORT;
            }
        }
        // Set only when a request is about to leave, so failedUnsent can tell that the server
        // never received this one.
        t->outcome.requestSent = true;
        return CURL_PREREQFUNC_OK;
    }
};

// Only sockets for IP connections go through the spares. Other sockets are made fresh, with
// close-on-exec.
struct HttpFetcher::SocketHooks {
    static curl_socket_t open(void* self, curlsocktype purpose, curl_sockaddr* a) {
        auto* fetcher = static_cast<HttpFetcher*>(self);
        if (purpose != CURLSOCKTYPE_IPCXN)
            return ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
        // A socket from the spares is recorded in m_handedOut so that options tells libcurl it is
        // already connected.
        int fd = fetcher->m_spares.take(&a->addr, a->addrlen);
        if (fd >= 0) {
            fetcher->m_handedOut.insert(fd);
        } else {
            fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
            // A number libcurl closed before asking its options is free again: not a spare.
            fetcher->m_handedOut.erase(fd);
        }
        // The number asked of keep follows the running transfers, bounded to 1..8, so 12 running
        // transfers ask for 8.
        fetcher->m_spares.keep(a->family, a->socktype, a->protocol, &a->addr, a->addrlen,
                               qBound(1, fetcher->running(), 8));
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }
    static int options(void* self, curl_socket_t fd, curlsocktype) {
        auto* fetcher = static_cast<HttpFetcher*>(self);
        // CURL_SOCKOPT_ALREADY_CONNECTED makes libcurl skip connect for a spare. The erase also
        // drops the record, so a later socket with the same number is treated as new.
        return fetcher->m_handedOut.erase(fd) > 0 ? CURL_SOCKOPT_ALREADY_CONNECTED
                                                  : CURL_SOCKOPT_OK;
    }
};

// Gives "HTTP 404 Not Found", or "HTTP 200" when no reason was sent, and nothing when no status
// line arrived.
QString HttpStatusText(const FetchOutcome& outcome) {
    if (outcome.httpStatus <= 0)
        return QString();
    QString text = QStringLiteral("HTTP %1").arg(outcome.httpStatus);
    if (!outcome.httpReason.isEmpty())
        text += u' ' + outcome.httpReason;
    return text;
}

bool SameServer(const QUrl& a, const QUrl& b) {
    return a.isValid() && b.isValid() && !a.host().isEmpty() &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Percent-encodes the UTF-8 of control bytes, space, non-ASCII bytes and the listed characters,
// and leaves all else, '%' included, so escapes already typed stay. "a b" gives "a%20b" and "ä"
// gives "%C3%A4".
QUrl HttpFetcher::addressOf(const QString& requestText) {
    QByteArray encoded;
    const QByteArray utf8 = requestText.toUtf8();
    encoded.reserve(utf8.size());
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7F || ch == '"' || ch == '<' || ch == '>' || ch == '\\' ||
            ch == '^' || ch == '`' || ch == '{' || ch == '|' || ch == '}') {
            static const char kHex[] = "0123456789ABCDEF";
            encoded += '%';
            encoded += kHex[b >> 4];
            encoded += kHex[b & 15];
        } else {
            encoded += ch;
        }
    }
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

QString AnswerTooLargeText(int megabytes) {
    return QStringLiteral("Die Antwort des Shops ist größer als %1 MB und wird nicht gelesen "
                          "(Grenze: Schlüssel \"SQL_MaxAnswerMB\" in ShopMod.ini).")
        .arg(megabytes);
}

// m_multi stays null when global initialisation failed, and start then reports the failure for
// each request.
HttpFetcher::HttpFetcher(AppContext& ctx) : m_ctx(ctx) {
    if (curlReady())
        m_multi = curl_multi_init();
}

// Unfinished handles leave the multi handle before the Transfers, and with them their easy
// handles, are freed. The multi handle is cleaned up last.
HttpFetcher::~HttpFetcher() {
    for (auto& [id, transfer] : m_transfers)
        if (!transfer->done)
            curl_multi_remove_handle(multiOf(m_multi), transfer->easy);
    m_transfers.clear();
    if (m_multi)
        curl_multi_cleanup(multiOf(m_multi));
}

HttpFetcher::Id HttpFetcher::start(const QUrl& url, const QByteArray* formData, bool once) {
    if (onRequest)
        onRequest(url, formData);
    // A server that keeps its connections open leaves the spares unused: they must not hold its
    // workers for long.
    m_spares.dropStale();
    const Id id = m_next++;
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    m_transfers.emplace(id, std::move(transfer));
    t.owner = this;
    t.id = id;
    t.once = once;
    // At least 1 MB, so a setting of 5 allows 5,242,880 bytes.
    t.limit = qint64(qMax(1, m_ctx.settings.SQL_MaxAnswerMB)) * 1024 * 1024;
    t.url = url.toEncoded();
    t.origin = url;
    // Decided once, from the first address and the form data, whether redirect hops are checked.
    t.credentials = carriesCredentials(url, formData);
    t.easy = m_multi ? curl_easy_init() : nullptr;
    // The failure is kept as a finished transfer with an error, so wait and take return it like
    // any other outcome.
    if (!t.easy) {
        t.done = true;
        t.outcome.error = QStringLiteral("libcurl konnte nicht gestartet werden");
        return id;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed except from https to plain http.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
    // An https request may only be redirected to https. An http request may go to either.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                     url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                         ? "https"
                         : "http,https");
    // Keeps libcurl from using signals.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, kMaxConnectionAgeSeconds);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::beforeSend);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
    // The socket hooks get the fetcher, not the transfer, since the spares serve all transfers.
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &SocketHooks::open);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &SocketHooks::options);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
    if (formData) {
        t.formData = *formData;
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.formData.constData());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.formData.size()));
    }
    if (curl_multi_add_handle(multiOf(m_multi), e) != CURLM_OK) {
        t.done = true;
        t.outcome.error = QStringLiteral("libcurl konnte die Anfrage nicht annehmen");
        return id;
    }
    int runningHandles = 0;
    // One immediate perform starts the request without waiting for drive. collect catches a
    // transfer that ends at once.
    curl_multi_perform(multiOf(m_multi), &runningHandles);
    collect();
    return id;
}

// Each completion message is matched to its transfer by easy handle and removed from the multi
// handle. The classes are checked in order: refused hop, too large, success, failure. A refused
// hop or an oversized answer aborts the transfer with a non-OK result, so these come first to get
// their own message.
void HttpFetcher::collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        for (auto& [id, transfer] : m_transfers) {
            Transfer& t = *transfer;
            if (t.easy != message->easy_handle || t.done)
                continue;
            t.done = true;
            t.result = message->data.result;
            curl_multi_remove_handle(multiOf(m_multi), t.easy);
            const int megabytes = qMax(1, m_ctx.settings.SQL_MaxAnswerMB);
            long status = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            char* effective = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
            if (t.hopRefused) {
                t.outcome.status = FetchOutcome::Refused;
                t.outcome.body.clear();
                t.outcome.error =
                    QStringLiteral("Die Weiterleitung des Shops nach %1 wird nicht befolgt: die "
                                   "Anfrage trägt die Zugangsdaten der Datenbank und geht nur an "
                                   "den Server, an den sie gerichtet ist (%2). Tragen Sie die "
                                   "endgültige Shopadresse ein.")
                        .arg(t.refusedHop.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo),
                             t.origin.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
            } else if (t.tooLarge) {
                t.outcome.status = FetchOutcome::TooLarge;
                t.outcome.error = AnswerTooLargeText(megabytes);
                t.outcome.body.clear();
            } else if (t.result == CURLE_OK) {
                // An error page from the server is still a document.
                t.outcome.status = FetchOutcome::Ok;
                // The address after any redirects, kept only on success.
                t.outcome.finalUrl = QUrl::fromEncoded(QByteArray(effective ? effective : ""));
            } else {
                t.outcome.status = FetchOutcome::Failed;
                t.outcome.body.clear();
                // A resent request aborted in beforeSend is reported as a broken connection, not
                // with libcurl's abort text.
                t.outcome.error = t.resent ? QStringLiteral("Die Verbindung zum Shop brach ab, "
                                                            "die Anfrage wird nicht wiederholt")
                                           : failureText(t.easy, t.result, t.errorText);
            }
            break;
        }
    }
}

// An unknown Id, already taken or cancelled, counts as finished, so a wait on it ends.
bool HttpFetcher::finished(Id id) const {
    const auto it = m_transfers.find(id);
    return it == m_transfers.end() || it->second->done;
}

// True only for a failure before any request left, which the server cannot have acted on.
bool HttpFetcher::failedUnsent(Id id) const {
    const auto it = m_transfers.find(id);
    return it != m_transfers.end() && it->second->done &&
           it->second->outcome.status == FetchOutcome::Failed && !it->second->outcome.requestSent;
}

bool HttpFetcher::requestSent(Id id) const {
    const auto it = m_transfers.find(id);
    return it != m_transfers.end() && it->second->outcome.requestSent;
}

// Moves the outcome out and frees the transfer. An unknown Id gives a default outcome.
FetchOutcome HttpFetcher::take(Id id) {
    FetchOutcome outcome;
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return outcome;
    outcome = std::move(it->second->outcome);
    m_transfers.erase(it);
    return outcome;
}

// Drops the transfer and its outcome without returning anything.
void HttpFetcher::cancel(Id id) {
    const auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    if (!it->second->done)
        curl_multi_remove_handle(multiOf(m_multi), it->second->easy);
    m_transfers.erase(it);
}

// Counts finished transfers not yet taken too, since their bodies are still held.
qint64 HttpFetcher::bufferedBytes() const {
    qint64 bytes = 0;
    for (const auto& [id, transfer] : m_transfers)
        bytes += transfer->outcome.body.size();
    return bytes;
}

// The favoured transfer, or else the first unfinished one in m_transfers' order, may always
// buffer, so at least one makes progress. Others may buffer while the total stays within the
// budget. With 16 MB, 15.5 MB held and a 1 MB chunk, the transfer pauses.
bool HttpFetcher::mayBuffer(const Transfer& t, qint64 more) const {
    Id first = m_favoured != 0 && m_transfers.count(m_favoured) > 0 ? m_favoured : 0;
    if (first == 0) {
        for (const auto& [id, transfer] : m_transfers)
            if (!transfer->done) {
                first = id;
                break;
            }
    }
    if (t.id == first)
        return true;
    return bufferedBytes() + more <= qint64(qMax(1, m_ctx.settings.SQL_MaxAnswerMB)) * 1024 * 1024;
}

// A 1-byte probe stands in for the chunk that waits, whose size is only known once it is delivered
// again.
void HttpFetcher::resumeWithinBudget() {
    for (auto& [id, transfer] : m_transfers) {
        Transfer& t = *transfer;
        if (!t.paused || t.done || !mayBuffer(t, 1))
            continue;
        t.paused = false;
        // May deliver what waited at once, and pause again.
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
}

int HttpFetcher::running() const {
    int count = 0;
    for (const auto& [id, transfer] : m_transfers)
        count += transfer->done ? 0 : 1;
    return count;
}

// Resumes what the budget allows, performs, and collects. When transfers are still running, it
// polls for up to the given time (at most a second) and performs again.
void HttpFetcher::drive(int milliseconds) {
    if (m_multi && running() > 0) {
        resumeWithinBudget();
        int runningHandles = 0;
        curl_multi_perform(multiOf(m_multi), &runningHandles);
        collect();
        if (running() > 0) {
            // The poll returns early when a socket is ready.
            curl_multi_poll(multiOf(m_multi), nullptr, 0, qBound(0, milliseconds, 1000), nullptr);
            curl_multi_perform(multiOf(m_multi), &runningHandles);
            collect();
        }
    } else {
        // Nothing under way (a pause before asking again): the wait must not spin.
        QThread::msleep(ulong(qBound(0, milliseconds, 5)));
    }
    // Timers, sockets and windows of the program go on while the shop answers.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    m_ctx.processMessages();
}

// Starts the transfer and waits for its outcome.
FetchOutcome HttpFetcher::get(const QUrl& url, bool once) {
    return wait(start(url, nullptr, once));
}

// Same as get, with the form data sent as POST fields.
FetchOutcome HttpFetcher::post(const QUrl& url, const QByteArray& formData, bool once) {
    return wait(start(url, &formData, once));
}

// Favours its own transfer while waiting. The scope guard restores the earlier favourite on every
// return.
FetchOutcome HttpFetcher::wait(Id id) {
    const Id favoured = m_favoured;
    const auto restore = qScopeGuard([&] { m_favoured = favoured; });
    m_favoured = id;
    QElapsedTimer elapsed;
    elapsed.start();
    bool longWaitSignalled = false;
    while (!finished(id)) {
        // An unattended wait ends after SQL_Wartezeit seconds, so 30 gives 30,000 ms. requestSent
        // is read before cancel frees the transfer.
        if (m_ctx.StopRequested ||
            (m_ctx.Unattended &&
             elapsed.elapsed() >= qint64(m_ctx.settings.SQL_Wartezeit) * 1000)) {
            FetchOutcome outcome;
            const auto it = m_transfers.find(id);
            outcome.requestSent = it != m_transfers.end() && it->second->outcome.requestSent;
            cancel(id);
            outcome.status = m_ctx.StopRequested ? FetchOutcome::Stopped : FetchOutcome::TimedOut;
            return outcome;
        }
        // onLongWait is called once, after 3 seconds.
        if (!longWaitSignalled && elapsed.elapsed() >= 3000) {
            longWaitSignalled = true;
            if (onLongWait)
                onLongWait();
        }
        drive(kPumpMilliseconds);
    }
    // Takes the outcome, which also frees the transfer.
    return take(id);
}
