#pragma once

#include "core/AppContext.h"
#include "shopdb/SpareConnections.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <set>

// One HTTP exchange with the shop, waited for while pending messages run. The wait ends when
// the answer is complete, when StopRequested is set, in an unattended run after
// settings.SQL_Wartezeit, or when the answer grows past SQL_MaxAnswerMB.
struct FetchOutcome {
    // Refused: a redirect to another server was not followed (see HttpFetcher).
    enum Status { Ok, Stopped, TimedOut, Failed, TooLarge, Refused };
    Status status = Failed;
    QByteArray body;
    QUrl finalUrl;
    // Why there is no answer: the client's own words (connection refused, host not found, TLS),
    // never the request's address.
    QString error;
    // The server's status line of the last answer ("404", "Not Found"); 0 where none came.
    int httpStatus = 0;
    QString httpReason;
    // The request went out (the server may have acted on it); false for a connection refused
    // or lost before the request was written.
    bool requestSent = false;
};

// "HTTP 404 Not Found": the status and reason of an answer, empty without a status.
QString HttpStatusText(const FetchOutcome& outcome);

// Same scheme, host and port (the scheme's default port where none is written).
bool SameServer(const QUrl& a, const QUrl& b);

// The error text for an answer past the size limit.
QString AnswerTooLargeText(int megabytes);

// The shop's HTTP client (libcurl). Connections stay open between requests while the server
// allows it; several requests may be under way at once, each on a connection of its own. A
// server that closes each connection after its answer finds the next ones already opened (as
// many spares as requests under way; one left unused closes at the first request after
// SpareConnections::kMaxAgeMs, or with the client).
// Redirects are followed, but a request that carries the shop database's password ("dbpass" in
// its address or form) follows them only on the server it was sent to (an upgrade from http to
// https on the same host included): it fails as Refused before it goes anywhere else.
// Answers are buffered whole: requests under way together hold at most SQL_MaxAnswerMB in all
// beyond the one waited for first (see favour), which is never held back; the others wait
// (their transfer paused) until answers taken make room.
// A request marked once is never sent a second time by the client itself: where a reused
// connection turns out dead after the request went out, the request fails instead, as the
// server may have run it.
class HttpFetcher {
public:
    explicit HttpFetcher(AppContext& ctx);
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    FetchOutcome get(const QUrl& url, bool once = true);
    FetchOutcome post(const QUrl& url, const QByteArray& formData, bool once = true);

    // Requests in flight: start() returns at once; drive() runs the transfers and pending
    // messages; a finished request's outcome is taken once with take(). cancel() ends a
    // request that is still under way (its connection is closed).
    using Id = quint64;
    Id start(const QUrl& url, const QByteArray* formData, bool once);
    bool finished(Id id) const;
    // Finished without an answer, and the request never went out: it may be sent again.
    bool failedUnsent(Id id) const;
    // The request went out (see FetchOutcome::requestSent).
    bool requestSent(Id id) const;
    FetchOutcome take(Id id);
    void cancel(Id id);
    // Runs the transfers for at most the given time (less once there is traffic), then
    // pending messages.
    void drive(int milliseconds);
    int running() const;
    // Bytes of answers held by the client: under way and finished but not yet taken.
    qint64 bufferedBytes() const;
    // The request the caller waits for first: its answer is never held back (until taken).
    // Without one, the oldest request under way is.
    void favour(Id id) { m_favoured = id; }

    // Called once when a wait has lasted 3 s (the web panel then shows itself).
    std::function<void()> onLongWait;
    // Called for every request as it starts (formData null for a GET), e.g. to record the
    // traffic for a replay.
    std::function<void(const QUrl& url, const QByteArray* formData)> onRequest;

    // A request text as the gateway builds it (already percent-encoded where it matters)
    // turned into an address; other characters are encoded as UTF-8.
    static QUrl addressOf(const QString& requestText);

private:
    struct Transfer;
    FetchOutcome wait(Id id);
    void collect();
    // Lets paused transfers go on while there is room for their answers.
    void resumeWithinBudget();
    bool mayBuffer(const Transfer& t, qint64 more) const;
    struct SocketHooks; // libcurl's callbacks for opening sockets

    AppContext& m_ctx;
    void* m_multi = nullptr;
    Id m_next = 1;
    Id m_favoured = 0;
    std::map<Id, std::unique_ptr<Transfer>> m_transfers;
    SpareConnections m_spares;
    std::set<int> m_handedOut; // spares given to libcurl, connected already
};
