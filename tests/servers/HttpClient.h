#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Plain HTTP requests to the served shop, sent the way a browser sends them.
struct HttpReply {
    int status = 0; // 0: no answer at all, see error
    QByteArray body;
    QString error;

    QString text() const { return QString::fromUtf8(body); }
};

using FormFields = QList<QPair<QString, QString>>;

// GET of an address whose query is already encoded; characters outside ASCII go out as UTF-8
// percent escapes, everything else as written.
HttpReply httpGet(const QString& address);
// POST of the fields as "application/x-www-form-urlencoded".
HttpReply httpPost(const QString& address, const FormFields& fields);
