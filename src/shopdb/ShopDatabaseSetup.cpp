/*
 * Backs the SQL server settings form: FormShow fills a form from the settings (with Shop_Type
 * taken from SHOP.XXL when that file can be read), and apply checks the form's fields and stores
 * them back into the settings. listDatabases and createDatabase work either through the gateway,
 * when the kind is "HTML-Verbindung", or through a direct ShopConnection that is opened for the
 * task and closed again before they return. createDatabase creates the database, asks before
 * dropping existing tables, runs the delete and schema scripts, then judges the result from the
 * table list. A click on apply also writes host, database, user and password into the shop's
 * config file.
 */
#include "shopdb/ShopDatabaseSetup.h"

#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "shopdb/ConfigPhp.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopScript.h"
#include "shopdb/ShopSqlExecutor.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kGatewayKind = QStringLiteral("HTML-Verbindung");
const QString kLogSource = QStringLiteral("SQL-Server einstellungen");

// The name the direct path falls back to when none is given.
QString databaseName(const SQLServerForm& form) {
    // An empty name only becomes "mysql" for the kind MYSQL in any letter case; for other kinds
    // the empty name is returned and the caller has to handle it.
    const QString name = form.database.trimmed();
    if (name.isEmpty() && form.kind.toUpper() == QLatin1String("MYSQL"))
        return QStringLiteral("mysql");
    return name;
}

QString quoteIdentifier(const QString& name) {
    // Backticks inside the name are doubled so it cannot end the quoted identifier early: a`b
    // becomes `a``b`.
    QString quoted = name;
    quoted.replace(u'`', QLatin1String("``"));
    return u'`' + quoted + u'`';
}

// "Shop_Type" of the name=value lines of "SHOP.XXL".
bool readShopTypeFile(const QString& path, int& shopType) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    IniFile::KeyValues values;
    for (const QString& line : AnswerLines(TextEncoding::decodeText(file.readAll()))) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" or starting with it are skipped; keys are trimmed, values are kept as
        // written.
        if (eq > 0)
            values.append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    ReadIniNumber(values, QStringLiteral("Shop_Type"), shopType);
    // True means only that the file could be opened, whether or not it holds Shop_Type; FormShow
    // reports this as the shop type being locked.
    return true;
}

} // namespace

QString SetupMessages::lineBreak(const QString& field) {
    return QStringLiteral("Das Feld \"%1\" darf keinen Zeilenumbruch enthalten.").arg(field);
}

QString SetupMessages::configSaved() {
    return QStringLiteral("Die Einstellungen wurden in der Shopkonfiguration gespeichert!\rDiese "
                          "muß nochmals per FTP-Übertragen werden!");
}
QString SetupMessages::noConnection() {
    return QStringLiteral("Keine Verbindung zur Datenbank!");
}
QString SetupMessages::tablesCreated(int tables) {
    return QStringLiteral("Datenbanktabellen wurden angelegt!\r%1 Tabellen").arg(tables);
}
QString SetupMessages::tablesIncomplete(int tables) {
    return QStringLiteral("Die Datenbanken konnten nicht richtig angelegt werden!\r%1 Tabellen")
        .arg(tables);
}
QString SetupMessages::checkFailed() {
    return QStringLiteral("Ein Datenbankcheck konnte nicht durchgeführt werden!\rSind die "
                          "Serverdaten richtig?");
}
QString SetupMessages::configNotFound() {
    return QStringLiteral("Configdatei wurde nicht gefunden!");
}
QString SetupMessages::dropQuestion(const QString& database, int tables) {
    return QStringLiteral("Die Datenbank \"%1\" enthält bereits %2 Tabellen.\n"
                          "Beim Anlegen werden die Tabellen des Shops gelöscht und neu angelegt;\n"
                          "alle Daten darin gehen verloren.\n\n"
                          "Sollen die Tabellen wirklich neu angelegt werden?")
        .arg(database)
        .arg(tables);
}

QString DatabaseNameProblem(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie den Namen der Shopdatenbank ein!");
    static const QStringList system = {QStringLiteral("mysql"),
                                       QStringLiteral("information_schema"),
                                       QStringLiteral("performance_schema"), QStringLiteral("sys")};
    // The list is matched case-insensitively against the name as given, without trimming.
    if (system.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("Die Datenbank \"%1\" gehört dem Datenbankserver selbst!\rBitte "
                              "geben Sie den Namen der Shopdatenbank ein.")
            .arg(name);
    // The 64 limit counts UTF-16 units; as surrogates are rejected below, each unit is one
    // character.
    bool usable = name.size() <= 64 && !name.endsWith(u' ');
    for (const QChar c : name) {
        // MySQL keeps a database as a folder: no path characters, no controls, only the
        // characters of the Basic Multilingual Plane.
        if (c.isNull() || c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u'.' ||
            c.isSurrogate())
            usable = false;
    }
    if (!usable)
        return QStringLiteral("\"%1\" kann nicht als Name einer Datenbank verwendet werden!\r"
                              "Erlaubt sind bis zu 64 Zeichen ohne \"/\", \"\\\" und \".\", die "
                              "nicht auf ein Leerzeichen enden.")
            .arg(name);
    return QString();
}

ShopDatabaseSetup::ShopDatabaseSetup(AppContext& ctx, ShopGateway& gateway,
                                     ShopSqlExecutor& executor)
    : m_ctx(ctx), m_gateway(gateway), m_executor(executor) {}

bool ShopDatabaseSetup::tableMemoVisible() const {
    return m_gateway.webStatusVisible;
}

SQLServerForm ShopDatabaseSetup::FormShow(bool* shopTypeLocked) {
    ShopSettings& s = m_ctx.settings;
    // When SHOP.XXL can be read, its Shop_Type may overwrite the stored ShopType before it is
    // copied into the form.
    const bool locked =
        readShopTypeFile(m_ctx.folders.ProgramDir + QStringLiteral("SHOP.XXL"), s.ShopType);
    if (shopTypeLocked)
        *shopTypeLocked = locked;
    SQLServerForm form;
    form.kind = s.SQL_Server;
    form.http = StripTrailingSlash(s.SQL_HTTP);
    form.shopType = s.ShopType;
    form.host = s.SQL_Host;
    form.user = s.SQL_User;
    form.password = s.SQL_Pass;
    form.database = s.SQL_Data;
    // SQL_Global "2" is the only value shown as globals off; apply stores the box back as "2" or
    // an empty string.
    form.globalsOff = s.SQL_Global == QLatin1String("2");
    form.orderMail = s.OrderMail;
    return form;
}

bool ShopDatabaseSetup::apply(const SQLServerForm& form, bool click) {
    m_gateway.FirstView = false;
    const std::pair<const char*, const QString*> fields[] = {
        {"Shop-Adresse", &form.http},  {"Server", &form.host},
        {"Benutzer", &form.user},      {"Passwort", &form.password},
        {"Datenbank", &form.database}, {"Bestell-E-Mail", &form.orderMail},
    };
    // All six text fields are checked before anything is stored, so a line break in any of them
    // leaves the settings untouched; only FirstView has already been reset.
    for (const auto& [caption, value] : fields) {
        if (HasLineBreak(*value)) {
            m_ctx.prompt().showMessage(SetupMessages::lineBreak(QString::fromUtf8(caption)));
            return false;
        }
    }
    ShopSettings& s = m_ctx.settings;
    // The comparison runs against the values still stored, before they are overwritten below; the
    // shop address and order mail are not compared. A call without a click only sets cfgText, so
    // the note about uploading the config again comes with a later click even if the values match
    // by then.
    if (onlineVisible &&
        (form.kind != s.SQL_Server || form.host != s.SQL_Host || form.user != s.SQL_User ||
         form.password != s.SQL_Pass || form.database != s.SQL_Data || cfgText)) {
        if (click)
            m_ctx.prompt().showMessage(SetupMessages::configSaved());
        else
            cfgText = true;
    }
    s.ShopType = form.shopType;
    s.SQL_Server = form.kind;
    s.SQL_HTTP = StripTrailingSlash(form.http);
    s.SQL_Global = form.globalsOff ? QStringLiteral("2") : QString();
    s.SQL_Host = form.host;
    s.SQL_User = form.user;
    s.SQL_Pass = form.password;
    s.SQL_Data = form.database;
    s.OrderMail = form.orderMail;
    // apply returns true even when writing the config file fails; that function shows its own
    // message.
    if (click)
        writeConnectionToShopConfig(form);
    return true;
}

void ShopDatabaseSetup::cancel() {
    m_gateway.FirstView = false;
}

ShopSettings ShopDatabaseSetup::connectionSettings(const SQLServerForm& form,
                                                   const QString& database) const {
    // A copy of the current settings, so the timeout and other values stay as configured; only the
    // connection values come from the form.
    ShopSettings s = m_ctx.settings;
    s.SQL_Host = form.host;
    s.SQL_User = form.user;
    s.SQL_Pass = form.password;
    s.SQL_Data = database;
    return s;
}

bool ShopDatabaseSetup::listDatabases(const SQLServerForm& form, QStringList& databases) {
    // The form is stored into the settings before the listing, even when the listing then fails.
    if (!apply(form, false))
        return false;
    if (form.kind == kGatewayKind) {
        int rows = 0;
        if (m_gateway.ISQL(QStringLiteral("Show Databases"), rows) != ShopResult::Ok) {
            m_ctx.prompt().showMessage(SetupMessages::noConnection() + u'\r' +
                                       m_gateway.lastFailure());
            return false;
        }
        databases.clear();
        const GatewayResult& result = m_gateway.gatewayResult;
        if (result.columnCount() > 0)
            databases = result.columnTexts(0);
        return true;
    }
    // Closing first makes connect open anew with the form's values instead of reusing a connection
    // opened with earlier ones.
    m_connection.disconnect();
    QString error;
    // When the named database cannot be opened, the server's own "mysql" database is tried; error
    // then holds the reason of the last attempt.
    bool ok = m_connection.connect(connectionSettings(form, databaseName(form)), &error) ||
              m_connection.connect(connectionSettings(form, QStringLiteral("mysql")), &error);
    QStringList names;
    if (ok) {
        QSqlQuery query(m_connection.database());
        ok = query.exec(QStringLiteral("Show Databases"));
        if (ok) {
            while (query.next())
                names.append(query.value(0).toString());
        } else {
            error = query.lastError().text();
        }
    }
    m_connection.disconnect();
    if (!ok) {
        m_ctx.prompt().showMessage(SetupMessages::noConnection() + u'\r' + error);
        return false;
    }
    databases = names;
    return true;
}

bool ShopDatabaseSetup::listTables(bool gateway, QStringList& tables, QString* error) {
    tables.clear();
    if (gateway) {
        int rows = 0;
        if (m_gateway.ISQL(QStringLiteral("SHOW TABLES"), rows) != ShopResult::Ok)
            return true; // an answer without tables: nothing listed
        const GatewayResult& result = m_gateway.gatewayResult;
        if (result.columnCount() > 0)
            tables = result.columnTexts(0);
        return true;
    }
    if (!m_connection.isConnected()) {
        if (error)
            *error = SetupMessages::noConnection();
        return false;
    }
    QSqlQuery query(m_connection.database());
    if (!query.exec(QStringLiteral("SHOW TABLES"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next())
        tables.append(query.value(0).toString());
    return true;
}

int ShopDatabaseSetup::tableCount(bool gateway) {
    QStringList tables;
    // A failed listing counts as zero tables, so createDatabase does not ask before running the
    // delete script in that case.
    listTables(gateway, tables, nullptr);
    return static_cast<int>(tables.size());
}

void ShopDatabaseSetup::runScript(bool gateway, const QString& path) {
    // Failed statements do not stop the script; the table check reports the outcome.
    for (const QString& statement :
         SchemaStatements(ReadScriptFile(path), ScriptBreak::LeadingHash)) {
        if (gateway) {
            m_executor.SQLExec(statement);
        } else if (m_connection.isConnected()) {
            QSqlQuery query(m_connection.database());
            if (!query.exec(statement))
                m_ctx.log.warning(kLogSource, query.lastError().text() + QStringLiteral(": ") +
                                                  statement.left(200));
        }
        // Pending messages run after each statement so the window stays responsive during a long
        // script.
        m_ctx.processMessages();
    }
}

ShopDatabaseSetup::CreateOutcome ShopDatabaseSetup::createDatabase(const SQLServerForm& form) {
    if (!apply(form, false))
        return CreateOutcome::Refused;
    m_connection.disconnect();
    const bool gateway = form.kind == kGatewayKind;
    const QString name = databaseName(form);
    const QString problem = DatabaseNameProblem(name);
    if (!problem.isEmpty()) {
        m_ctx.prompt().showMessage(problem);
        return CreateOutcome::Refused;
    }
    if (!gateway) {
        // Without a default database: a user may create databases without reading "mysql".
        QString error;
        if (m_connection.connect(connectionSettings(form, QString()), &error)) {
            QSqlQuery query(m_connection.database());
            // A failure here, such as an already existing database, is only logged; the next
            // connect then opens the database whether or not it was just created.
            if (!query.exec(QStringLiteral("CREATE DATABASE ") + quoteIdentifier(name)))
                m_ctx.log.info(kLogSource, query.lastError().text());
        }
        m_connection.disconnect();
        m_connection.connect(connectionSettings(form, name));
    }

    // "dbdelete.sql" drops the shop's tables: only with the user's word.
    const int existing = tableCount(gateway);
    if (existing > 0) {
        // An unattended run never drops existing tables: it is treated as the user's refusal.
        if (m_ctx.Unattended ||
            !m_ctx.prompt().confirm(SetupMessages::dropQuestion(name, existing))) {
            m_ctx.log.info(
                kLogSource,
                QStringLiteral("Die Tabellen der Datenbank %1 bleiben erhalten").arg(name));
            m_connection.disconnect();
            return CreateOutcome::Declined;
        }
    }

    runScript(gateway, m_ctx.folders.ProgramDir + QStringLiteral("db/dbdelete.sql"));
    // dbschema is a path relative to the program folder.
    runScript(gateway, m_ctx.folders.ProgramDir + dbschema);

    tableMemo.clear();
    QStringList tables;
    QString error;
    CreateOutcome outcome;
    if (!listTables(gateway, tables, &error)) {
        m_ctx.log.warning(kLogSource, error);
        m_ctx.prompt().showMessage(SetupMessages::checkFailed());
        outcome = CreateOutcome::CheckFailed;
    } else {
        // The names are joined by newlines and lowercased, so the checks below are substring tests
        // on all table names.
        tableMemo = tables.join(u'\n').toLower().trimmed();
        const int count = static_cast<int>(tables.size());
        if (tableMemo.isEmpty()) {
            m_ctx.prompt().showMessage(SetupMessages::noConnection());
            outcome = CreateOutcome::NoConnection;
        } else if (count > 26 && tableMemo.contains(QLatin1String("adressen")) &&
                   tableMemo.contains(QLatin1String("artikel")) &&
                   tableMemo.contains(QLatin1String("zahlart"))) {
            m_ctx.prompt().showMessage(SetupMessages::tablesCreated(count));
            outcome = CreateOutcome::Created;
        } else {
            m_ctx.prompt().showMessage(SetupMessages::tablesIncomplete(count));
            outcome = CreateOutcome::Incomplete;
        }
    }
    m_connection.disconnect();
    return outcome;
}

bool ShopDatabaseSetup::writeConnectionToShopConfig(const SQLServerForm& form) {
    // Pending config changes are applied before the editor is built, so the file is read after
    // them.
    ApplyPendingConfigUpdate(m_ctx);
    ShopConfigEditor editor(m_ctx);
    const QString path = editor.configPath();
    if (!QFileInfo::exists(path)) {
        m_ctx.prompt().showMessage(SetupMessages::configNotFound());
        return false;
    }
    ConfigPhpFile& file = editor.file;
    QString error;
    if (!file.load(path, &error)) {
        m_ctx.prompt().showMessage(
            QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, error));
        return false;
    }
    // Only the four connection values are written; the shop address and order mail stay out of the
    // config file.
    file.setConnectionValue(QStringLiteral("$dbhost ="), form.host);
    file.setConnectionValue(QStringLiteral("$dbname ="), form.database);
    file.setConnectionValue(QStringLiteral("$dbuser ="), form.user);
    file.setConnectionValue(QStringLiteral("$dbpass ="), form.password);
    if (!editor.write(&error)) {
        m_ctx.prompt().showMessage(error);
        return false;
    }
    return true;
}
