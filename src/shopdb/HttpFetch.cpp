#include "shopdb/HttpFetch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

QNetworkRequest uncachedRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

int portOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

} // namespace

bool SameServer(const QUrl& a, const QUrl& b) {
    return a.isValid() && b.isValid() && !a.host().isEmpty() &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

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

FetchOutcome HttpFetcher::get(const QUrl& url) {
    return wait(m_network.get(uncachedRequest(url)));
}

FetchOutcome HttpFetcher::post(const QUrl& url, const QByteArray& formData) {
    QNetworkRequest request = uncachedRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    return wait(m_network.post(request, formData));
}

FetchOutcome HttpFetcher::wait(QNetworkReply* reply) {
    FetchOutcome outcome;
    QElapsedTimer elapsed;
    elapsed.start();
    bool longWaitSignalled = false;
    while (!reply->isFinished()) {
        if (m_ctx.StopRequested) {
            outcome.status = FetchOutcome::Stopped;
            break;
        }
        if (m_ctx.Unattended && elapsed.elapsed() >= qint64(m_ctx.UnattendedWaitSeconds) * 1000) {
            outcome.status = FetchOutcome::TimedOut;
            break;
        }
        if (!longWaitSignalled && elapsed.elapsed() >= 3000) {
            longWaitSignalled = true;
            if (onLongWait)
                onLongWait();
        }
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        m_ctx.processMessages();
    }
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        return outcome;
    }
    outcome.body = reply->readAll();
    outcome.finalUrl = reply->url();
    // An error page from the server is still a document; only a missing answer fails.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        outcome.status = FetchOutcome::Failed;
        outcome.error = reply->errorString();
    } else {
        outcome.status = FetchOutcome::Ok;
    }
    reply->deleteLater();
    return outcome;
}
