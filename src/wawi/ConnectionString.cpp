/*
 * Turns an ADO-style connection string into settings for a Qt SQL driver. ParseConnectionString
 * splits the text into upper-case keys, using readValue for quoted, braced and plain values.
 * AdaptConnectionString chooses MySQL, SQL Server or Access from the text and hands the key map to
 * the matching adapter. The two ODBC adapters build a complete driver string in databaseName
 * through appendOdbc and odbcValue, which brace awkward values and reject "}". description gives a
 * log line with the ODBC password masked.
 */
#include "wawi/ConnectionString.h"

#include "wawi/SqlDialect.h"

#include <QStringList>

namespace {

// One value starting at i: quoted ('...' or "..." with the quote doubled inside), braced
// ({...}, kept with its braces) or plain up to the next ";".
QString readValue(const QString& text, qsizetype& i) {
    const qsizetype n = text.size();
    // Leading spaces are skipped before the value's kind is decided.
    while (i < n && text[i] == u' ')
        ++i;
    QString value;
    if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
        const QChar quote = text[i++];
        while (i < n) {
            if (text[i] == quote) {
                // A doubled quote stands for one quote, so 'a''b' reads as a'b. An unclosed quote
                // takes the rest of the text.
                if (i + 1 < n && text[i + 1] == quote) {
                    value += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += text[i++];
        }
        // Anything between the closing quote and the next ";" is discarded.
        while (i < n && text[i] != u';')
            ++i;
        return value;
    }
    if (i < n && text[i] == u'{') {
        const qsizetype close = text.indexOf(u'}', i);
        // Without a closing brace the value runs to the end of the text.
        const qsizetype end = close < 0 ? n : close + 1;
        value = text.mid(i, end - i);
        i = end;
        while (i < n && text[i] != u';')
            ++i;
        return value.trimmed();
    }
    // A plain value runs to the next ";" or the end. i stops on the ";" for the caller to skip.
    const qsizetype end = text.indexOf(u';', i);
    value = text.mid(i, (end < 0 ? n : end) - i);
    i = end < 0 ? n : end;
    return value.trimmed();
}

QString first(const QMap<QString, QString>& keys, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Aliases are tried in the given order; the first nonblank value wins, trimmed.
        const QString value = keys.value(QString::fromLatin1(name)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// ODBC attribute values: braced when they hold characters that would end or open one.
bool odbcValue(const QString& value, QString* out, QString* error) {
    // A "}" cannot be written inside an ODBC braced value, so such a value is refused with a
    // message.
    if (value.contains(u'}')) {
        *error = QStringLiteral("Ein Wert der Verbindungszeichenfolge enthält \"}\" und kann "
                                "nicht an den ODBC-Treiber übergeben werden.");
        return false;
    }
    // Braces are added for ";", "{", "=" or surrounding spaces. For example, "a;b" becomes
    // "{a;b}", while "abc" stays plain.
    const bool brace = value.contains(u';') || value.contains(u'{') || value.contains(u'=') ||
                       value != value.trimmed();
    *out = brace ? u'{' + value + u'}' : value;
    return true;
}

bool appendOdbc(QStringList& parts, const QString& key, const QString& value, QString* error) {
    // An empty value is left out entirely, so a missing port or database writes no attribute.
    if (value.isEmpty())
        return true;
    QString text;
    if (!odbcValue(value, &text, error))
        return false;
    parts.append(key + u'=' + text);
    return true;
}

bool adaptMySql(const QMap<QString, QString>& keys, DriverSettings* s) {
    s->driver = QStringLiteral("QMYSQL");
    s->hostName = first(keys, {"SERVER", "HOST"});
    if (s->hostName.isEmpty())
        s->hostName = QStringLiteral("localhost");
    bool ok = false;
    const int port = first(keys, {"PORT"}).toInt(&ok);
    s->port = ok && port > 0 ? port : 3306;
    s->databaseName = first(keys, {"DATABASE", "DB", "INITIAL CATALOG"});
    s->userName = first(keys, {"UID", "USER", "USER ID", "USERNAME"});
    // Unlike the other keys, the password is taken untrimmed, and PWD is used whenever that key is
    // present.
    s->password = keys.value(QStringLiteral("PWD"), keys.value(QStringLiteral("PASSWORD")));
    // Writes count the rows they matched, as the ODBC driver's option 2 does: an update that
    // writes unchanged values still finds its row.
    // A server that stops answering ends the read or write after five minutes as a lost
    // connection instead of holding the run for ever.
    s->connectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=15;MYSQL_OPT_READ_TIMEOUT=%1;"
                                       "MYSQL_OPT_WRITE_TIMEOUT=%1;CLIENT_FOUND_ROWS")
                            .arg(kMySqlWaitSeconds);
    return true;
}

bool adaptSqlServer(const QMap<QString, QString>& keys, DriverSettings* s, QString* error) {
    s->driver = QStringLiteral("QODBC");
    QString server = first(keys, {"DATA SOURCE", "SERVER", "ADDRESS", "ADDR", "NETWORK ADDRESS"});
    // An empty server, "." or "(local)" means the local machine, 127.0.0.1.
    if (server.isEmpty() || server == QLatin1String(".") ||
        server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        server = QStringLiteral("127.0.0.1");
    QString port;
    const qsizetype comma = server.indexOf(u',');
    // "db1,1433" splits into host "db1" and port 1433. Without a comma, port stays empty and
    // s->port becomes 0.
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    s->hostName = server;
    s->port = port.toInt();
    QStringList parts{QStringLiteral("DRIVER={FreeTDS}")};
    const QString integrated = first(keys, {"INTEGRATED SECURITY", "TRUSTED_CONNECTION"});
    // With integrated login, no UID or PWD is read or written.
    const bool windowsLogin = integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 ||
                              integrated.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                              integrated.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    // The first value refused by odbcValue stops the build, with error already set.
    if (!appendOdbc(parts, QStringLiteral("SERVER"), server, error) ||
        !appendOdbc(parts, QStringLiteral("PORT"), port, error) ||
        !appendOdbc(parts, QStringLiteral("DATABASE"), first(keys, {"INITIAL CATALOG", "DATABASE"}),
                    error))
        return false;
    if (!windowsLogin) {
        s->userName = first(keys, {"USER ID", "UID"});
        s->password = keys.value(QStringLiteral("PASSWORD"), keys.value(QStringLiteral("PWD")));
        if (!appendOdbc(parts, QStringLiteral("UID"), s->userName, error) ||
            !appendOdbc(parts, QStringLiteral("PWD"), s->password, error))
            return false;
    }
    parts.append(QStringLiteral("TDS_Version=7.3"));
    parts.append(QStringLiteral("ClientCharset=UTF-8"));
    // For QODBC, databaseName carries the whole ODBC connection string.
    s->databaseName = parts.join(u';');
    return true;
}

bool adaptAccess(const QMap<QString, QString>& keys, DriverSettings* s, QString* error) {
    s->driver = QStringLiteral("QODBC");
    QString file = first(keys, {"DATA SOURCE", "DBQ"});
    if (file.isEmpty()) {
        *error = QStringLiteral("Die Verbindungszeichenfolge nennt keine Access-Datenbankdatei "
                                "(\"Data Source\").");
        return false;
    }
    // Paths stored by the Windows program use backslashes.
    file.replace(u'\\', u'/');
    QStringList parts{QStringLiteral("DRIVER={MDBTools}")};
    if (!appendOdbc(parts, QStringLiteral("DBQ"), file, error))
        return false;
    s->databaseName = parts.join(u';');
    return true;
}

} // namespace

QMap<QString, QString> ParseConnectionString(const QString& text) {
    QMap<QString, QString> keys;
    QMap<QString, QString> extended;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // A part whose ";" comes before any "=" is skipped. Text after the last "=" part is
        // ignored.
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semi = text.indexOf(u';', i);
        if (eq < 0)
            break;
        if (semi >= 0 && semi < eq) {
            i = semi + 1; // a part without "=" carries nothing
            continue;
        }
        // Keys are trimmed and upper-cased; a repeated key keeps its last value.
        const QString key = text.mid(i, eq - i).trimmed().toUpper();
        i = eq + 1;
        const QString value = readValue(text, i);
        // Steps over the ";" that readValue stopped on. At the end of the text this moves i past n
        // and ends the loop.
        ++i; // the ";"
        // The Extended Properties value is parsed as a connection string of its own.
        if (key == QLatin1String("EXTENDED PROPERTIES"))
            extended = ParseConnectionString(value);
        else if (!key.isEmpty())
            keys.insert(key, value);
    }
    for (auto it = extended.cbegin(); it != extended.cend(); ++it) {
        // Extended keys only fill keys that are missing or empty at the top level.
        if (keys.value(it.key()).isEmpty())
            keys.insert(it.key(), it.value());
    }
    return keys;
}

QString DriverSettings::description() const {
    QString text = driver;
    if (!hostName.isEmpty())
        text += QStringLiteral(" host=") + hostName;
    if (port > 0)
        text += QStringLiteral(" port=") + QString::number(port);
    if (!userName.isEmpty())
        text += QStringLiteral(" user=") + userName;
    QString database = databaseName;
    // Masks only the first ";PWD=" value, which can be braced or plain.
    const qsizetype pwd = database.indexOf(QLatin1String(";PWD="));
    if (pwd >= 0) {
        const qsizetype start = pwd + 5;
        const bool braced = start < database.size() && database[start] == u'{';
        qsizetype end = braced ? database.indexOf(u'}', start) + 1 : database.indexOf(u';', start);
        // When indexOf finds nothing (0 for braced, -1 for plain), the mask runs to the end of the
        // text.
        if (end <= 0)
            end = database.size();
        database.replace(start, end - start, QStringLiteral("***"));
    }
    return text + QStringLiteral(" database=") + database;
}

bool AdaptConnectionString(const QString& adoText, DriverSettings* settings, QString* error) {
    QString ignored;
    // Messages go to a local string when the caller passes no error pointer.
    QString* err = error ? error : &ignored;
    *settings = DriverSettings();
    const QMap<QString, QString> keys = ParseConnectionString(adoText);
    switch (DetectServerType(adoText, ServerType::Unknown)) {
    case ServerType::MySql:
        return adaptMySql(keys, settings);
    case ServerType::SqlServer:
        return adaptSqlServer(keys, settings, err);
    case ServerType::Access:
        return adaptAccess(keys, settings, err);
    default:
        *err = QStringLiteral("Unbekannter Datenbanktyp in der Verbindungszeichenfolge "
                              "(erwartet: SQLOLEDB, Microsoft.Jet oder MySQL).");
        return false;
    }
}
