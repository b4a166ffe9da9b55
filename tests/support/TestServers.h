#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <utility>

// An open QMYSQL connection of its own that closes and unregisters itself when it goes.
class TestConnection {
public:
    explicit TestConnection(QSqlDatabase db) : m_db(std::move(db)) {}
    TestConnection(TestConnection&& other) noexcept : m_db(other.m_db) {
        other.m_db = QSqlDatabase();
    }
    TestConnection& operator=(TestConnection&&) = delete;
    ~TestConnection();

    QSqlDatabase& db() { return m_db; }
    // Runs one statement and returns the query positioned before its first row; throws with the
    // server's message when it fails.
    QSqlQuery exec(const QString& sql);
    // The first column of the first row; an invalid value when there is no row.
    QVariant value(const QString& sql);
    // The first column of every row.
    QStringList column(const QString& sql);

private:
    QSqlDatabase m_db;
};

// The servers that the CTest fixture "shop_servers" starts once per test run
// (scripts/servers start --demo): MariaDB with the shop database and the demo
// merchandise-management database, PHP's web server serving the shop's peer scripts, and an
// FTP server. Read from the env file named by $SHOPMOD_TEST_SERVERS_ENV.
struct TestServers {
    QString dbHost;
    int dbPort = 0;
    QString dbSocket;
    QString dbUser;
    QString dbPassword;
    // The database the served shop's config.php names, which the order script works on; tests
    // that change it take the CTest RESOURCE_LOCK "shop_database". Others use fresh databases.
    QString shopDatabase;
    QString wawiDatabase; // the demo merchandise-management data, loaded once; do not change it
    QString httpUrl;      // "http://127.0.0.1:port", the shop's address
    QString shopDir;      // the folder PHP serves
    QString ftpHost;
    int ftpPort = 0;
    QString ftpUser;
    QString ftpPassword;
    QString ftpRoot;        // local folder of the FTP root
    QString wawiDataFolder; // data folder of the demo, ends with "/"
    QString registryPath;   // registry stand-in pointing at the demo database

    // The servers of this run, or nullptr when the env file is missing (a test program run by
    // hand, without CTest). An env file that exists but lacks a value throws.
    static const TestServers* get();
    // "127.0.0.1:port": the host as the gateway request and config.php carry it.
    QString dbHostPort() const;
    // A new connection on database (empty: no default database); throws when it cannot be
    // opened.
    TestConnection connect(const QString& database = {}) const;
};

// Reading and running the shop's schema scripts in the two formats the data manager reads.
namespace ShopScripts {
// Schema format: a statement is the run of lines up to the next break line, joined with
// blanks and trimmed. A break line begins with "#" or, with hashAnywhere, holds one anywhere.
QStringList schemaStatements(const QString& path, bool hashAnywhere = false);
// Line format: every non-blank line is one statement.
QStringList lineStatements(const QString& path);
// Runs the statements in order, going on after failures; one "error: statement" per failure.
QStringList run(QSqlDatabase& db, const QStringList& statements);
} // namespace ShopScripts

// Base of the tests against the servers: skips the test when no servers run, and gives it
// databases and FTP folders of its own that are removed again after the test.
class ServerTest : public ::testing::Test {
public:
    // A file of the source tree, such as "db/dbschema.sql".
    static QString sourcePath(const QString& relative);

protected:
    void SetUp() override;
    void TearDown() override;

    const TestServers& servers() const { return *m_servers; }
    // A new, empty database; its name holds tag.
    QString freshDatabase(const QString& tag);
    // A new database with db/dbdelete.sql and db/dbschema.sql applied.
    QString freshShopDatabase(const QString& tag);
    // A new copy of the demo merchandise-management database.
    QString freshWawiDatabase(const QString& tag);
    // A new, empty folder below the FTP root; returns its name (the remote folder).
    QString freshFtpFolder(const QString& tag);

private:
    const TestServers* m_servers = nullptr;
    QStringList m_databases;
    QStringList m_ftpFolders;
};
