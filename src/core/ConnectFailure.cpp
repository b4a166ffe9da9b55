#include "core/ConnectFailure.h"

#include "core/SecretMask.h"

#include <QRegularExpression>
#include <QSqlError>

#include <cerrno>
#include <cstring>

#include <netdb.h>

namespace {

// The client library ends "Can't connect ..." with the errno of the socket call, and
// "Unknown server host ..." with the resolver's (negative) code: both only as a number.
QString withSystemText(const QString& text) {
    static const QRegularExpression trailing(QStringLiteral("\\((-?\\d+)\\)\\s*$"));
    const QRegularExpressionMatch m = trailing.match(text);
    if (!m.hasMatch())
        return text;
    bool ok = false;
    const int number = m.captured(1).toInt(&ok);
    if (!ok || number == 0)
        return text;
    // With a connect time-out the client library connects without blocking and may keep the
    // number of that wait instead of the reason, which is then a refusal or no answer.
    if (number == EINPROGRESS)
        return text.left(m.capturedStart()) + u'(' + m.captured(1) +
               QStringLiteral(": Verbindung abgewiesen oder keine Antwort)");
    const char* what = number > 0 ? std::strerror(number) : gai_strerror(number);
    if (!what || !*what)
        return text;
    return text.left(m.capturedStart()) + u'(' + m.captured(1) + u' ' +
           QString::fromLocal8Bit(what) + u')';
}

} // namespace

QString ConnectFailureText(const QString& serverText, int code, const QString& password) {
    QString text = withSystemText(serverText.trimmed());
    if (!password.isEmpty())
        text.replace(password, SecretMask::masked());
    if (code == 0)
        return text.isEmpty() ? QStringLiteral("ohne Angabe des Grundes") : text;
    return QStringLiteral("Fehlernr:%1 ").arg(code) + text;
}

QString ConnectFailureText(const QSqlError& error, const QString& password) {
    // The server's own text; the driver's ("QMYSQL: Unable to connect") only when there is
    // none.
    const QString text =
        error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText();
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ConnectFailureText(text, ok ? code : 0, password);
}
