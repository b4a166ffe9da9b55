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

QString AnswerTooLargeText(int megabytes) {
    return QStringLiteral("Die Antwort des Shops ist größer als %1 MB und wird nicht gelesen "
                          "(Grenze: Schlüssel \"SQL_MaxAnswerMB\" in ShopMod.ini).")
        .arg(megabytes);
}

FetchOutcome HttpFetcher::wait(QNetworkReply* reply) {
    FetchOutcome outcome;
    const int megabytes = qMax(1, m_ctx.settings.SQL_MaxAnswerMB);
    const qint64 limit = qint64(megabytes) * 1024 * 1024;
    bool tooLarge = false;
    // The answer is taken as it arrives, so that one past the limit is never held whole.
    const auto refuse = [&] {
        tooLarge = true;
        outcome.body.clear();
        reply->abort();
    };
    const auto take = [&] {
        if (tooLarge)
            return;
        outcome.body += reply->readAll();
        if (outcome.body.size() > limit)
            refuse();
    };
    const auto checkLength = [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > limit)
            refuse();
    };
    const QMetaObject::Connection onData = QObject::connect(reply, &QNetworkReply::readyRead, take);
    const QMetaObject::Connection onHeaders =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, checkLength);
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
    QObject::disconnect(onData);
    QObject::disconnect(onHeaders);
    if (reply->isFinished())
        take();
    if (!tooLarge && !reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        outcome.body.clear();
        return outcome;
    }
    if (tooLarge) {
        outcome.status = FetchOutcome::TooLarge;
        outcome.error = AnswerTooLargeText(megabytes);
        reply->deleteLater();
        return outcome;
    }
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
