#pragma once

#include "core/AppContext.h"
#include "shopdb/ShopConnection.h"

#include <QString>
#include <QStringList>

class ShopGateway;
class ShopSqlExecutor;

// What the SQL server settings window edits.
struct SQLServerForm {
    QString kind; // "HTML-Verbindung" or "MySQL"
    QString http;
    QString host;
    QString user;
    QString password;
    QString database;
    bool globalsOff = false;
    int shopType = 0;
    QString orderMail;
};

namespace SetupMessages {
QString configSaved();
QString noConnection(); // "Keine Verbindung zur Datenbank!"
QString tablesCreated(int tables);
QString tablesIncomplete(int tables);
QString checkFailed();
QString configNotFound();
QString dropQuestion(const QString& database, int tables);
} // namespace SetupMessages

// Why a database name cannot be created; empty when it can. CREATE DATABASE quotes the name
// as an identifier, so only what MySQL refuses in any identifier and the server's own
// databases are turned away.
QString DatabaseNameProblem(const QString& name);

// The logic of the SQL server settings window: filling it, applying it to the settings,
// listing the server's databases, creating the shop database and writing the connection into
// the shop's "config.php". Messages go through the context's prompt.
class ShopDatabaseSetup {
public:
    ShopDatabaseSetup(AppContext& ctx, ShopGateway& gateway, ShopSqlExecutor& executor);

    // FormShow: the settings as the window shows them. A "SHOP.XXL" in the program folder
    // fixes the shop type; shopTypeLocked then tells the window to disable its list.
    SQLServerForm FormShow(bool* shopTypeLocked = nullptr);

    // BitBtn1Click. With click (the user's OK) it reports a changed connection and writes it
    // into the shop configuration; without, it only stores the values.
    void apply(const SQLServerForm& form, bool click);
    // BitBtn2Click.
    void cancel();
    // BitBtn3Click: the server's databases, through the form's connection kind. False (with
    // a message on the direct path) when they cannot be listed.
    bool listDatabases(const SQLServerForm& form, QStringList& databases);

    enum class CreateOutcome {
        Created,      // more than 26 tables, the transfers' tables among them
        Incomplete,   // tables missing
        NoConnection, // no table listed
        CheckFailed,  // the tables could not be listed
        Declined,     // existing tables kept: the user said no, or nobody could be asked
        Refused       // the database name cannot be used
    };
    // Button1Click: creates the database (direct connection only), runs "dbdelete.sql" and
    // the schema script, then checks the tables. Existing tables are dropped only after the
    // user agreed; an unattended call never drops.
    CreateOutcome createDatabase(const SQLServerForm& form);

    // Button2Click: applies a pending "config.up", then writes host, database, user and
    // password into "config.php". False when there is no "config.php" or it cannot be written.
    bool writeConnectionToShopConfig(const SQLServerForm& form);

    // The group "Online" (create, write configuration); the setup assistant hides it.
    bool onlineVisible = true;
    // The connection data changed while applying without a click.
    bool cfgText = false;
    // The schema script, relative to the program folder.
    QString dbschema = QStringLiteral("db/dbschema.sql");
    // Memo1: the tables found by the last check, lower case.
    QString tableMemo;
    // The table memo is shown exactly when the web status display is on.
    bool tableMemoVisible() const;

private:
    ShopSettings connectionSettings(const SQLServerForm& form, const QString& database) const;
    // Tables of the database through the form's connection kind; false when they cannot be
    // listed.
    bool listTables(bool gateway, QStringList& tables, QString* error);
    void runScript(bool gateway, const QString& path);
    int tableCount(bool gateway);

    AppContext& m_ctx;
    ShopGateway& m_gateway;
    ShopSqlExecutor& m_executor;
    ShopConnection m_connection; // the window's own direct connection
};
