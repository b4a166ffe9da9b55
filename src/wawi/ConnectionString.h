#pragma once

#include <QMap>
#include <QString>

// Turns the ADO connection string that the merchandise-management program stores into a Qt SQL
// driver and its settings: "MySQL" → QMYSQL, "SQLOLEDB" → QODBC with FreeTDS, "Microsoft.Jet"
// → QODBC with MDBTools.
struct DriverSettings {
    QString driver; // "QMYSQL" or "QODBC"
    QString hostName;
    int port = 0;
    // MySQL: the database; ODBC: the whole ODBC connection string (credentials included).
    QString databaseName;
    QString userName;
    QString password;
    QString connectOptions;

    // For messages and traces: never shows the password.
    QString description() const;
};

// Seconds a read or write on a MySQL merchandise-management connection waits for the server.
constexpr int kMySqlWaitSeconds = 300;

// Keys upper-cased and trimmed; values unquoted. "Extended Properties" is read as a
// connection string of its own whose keys fill in what the outer string lacks.
QMap<QString, QString> ParseConnectionString(const QString& text);

// False with a message for a string that names no known provider or cannot be passed on.
bool AdaptConnectionString(const QString& adoText, DriverSettings* settings, QString* error);
