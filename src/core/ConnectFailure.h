#pragma once

#include <QString>

class QSqlError;

// Why a database server refused a connection, in the server's own words so that a wrong
// password can be told from a wrong host: "Fehlernr:1045 Access denied for user 'x'@'host'
// (using password: YES)". A system error number the client library puts at the end
// ("(111)") gets its text ("(111 Connection refused)"; the wait of a connect with time-out,
// 115, says "abgewiesen oder keine Antwort"). password, when given, never shows:
// it is replaced by "*****" wherever the text would carry it.
QString ConnectFailureText(const QSqlError& error, const QString& password = QString());

// The same for a bare text and error number (code 0: none known).
QString ConnectFailureText(const QString& serverText, int code,
                           const QString& password = QString());
