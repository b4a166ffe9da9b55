#pragma once

#include "core/AppContext.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QUrl>

#include <functional>

// One HTTP exchange with the shop, waited for while pending messages run. The wait ends when
// the answer is complete, when StopRequested is set, in an unattended run after
// UnattendedWaitSeconds, or when the answer grows past SQL_MaxAnswerMB.
struct FetchOutcome {
    enum Status { Ok, Stopped, TimedOut, Failed, TooLarge };
    Status status = Failed;
    QByteArray body;
    QUrl finalUrl;
    QString error;
};

// Same scheme, host and port (the scheme's default port where none is written).
bool SameServer(const QUrl& a, const QUrl& b);

// The error text for an answer past the size limit.
QString AnswerTooLargeText(int megabytes);

class HttpFetcher {
public:
    explicit HttpFetcher(AppContext& ctx) : m_ctx(ctx) {}

    FetchOutcome get(const QUrl& url);
    FetchOutcome post(const QUrl& url, const QByteArray& formData);

    // Called once when a wait has lasted 3 s (the web panel then shows itself).
    std::function<void()> onLongWait;

    // A request text as the gateway builds it (already percent-encoded where it matters)
    // turned into an address; other characters are encoded as UTF-8.
    static QUrl addressOf(const QString& requestText);

private:
    FetchOutcome wait(class QNetworkReply* reply);

    AppContext& m_ctx;
    QNetworkAccessManager m_network;
};
