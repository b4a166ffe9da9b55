/*
 * Sends one blocking GET or form POST per call. send asks the network, never the cache, allows 60
 * s per transfer, waits in a local event loop until the reply finishes, and returns the status,
 * the body and, when no HTTP status came back, the error text.
 */
#include "HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace {

HttpReply send(const QString& address, const QByteArray* body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(60000);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The reply is declared after the manager, so it is destroyed first and never outlives the
    // manager that created it.
    std::unique_ptr<QNetworkReply> reply(body ? manager.post(request, *body)
                                              : manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (result.status == 0)
        result.error = reply->errorString();
    return result;
}

} // namespace

HttpReply httpGet(const QString& address) {
    return send(address, nullptr);
}

HttpReply httpPost(const QString& address, const FormFields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // The separator goes only between pairs: {a,1},{b,2} gives "a=1&b=2". No fields give an
        // empty body.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return send(address, &body);
}
