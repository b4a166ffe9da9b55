/*
 * Reads the env file of the servers started for a test run, opens MariaDB connections through Qt's
 * QMYSQL driver, splits and runs the shop's SQL scripts, and gives each ServerTest databases and
 * FTP folders of its own. TestServers::get loads the settings once per program and caches the
 * result, including its absence; ServerTest::SetUp skips the test when get gives nullptr. The
 * fresh* methods record every name they create in m_databases or m_ftpFolders, and TearDown drops
 * those databases and removes those folders after a test that passed. Every failure to read,
 * connect or execute throws std::runtime_error through fail.
 */
#include "support/TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace {

// Throws instead of asserting, so helpers that return values can stop a test from any depth;
// GoogleTest reports the uncaught exception as a failure of the running test.
[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// KEY='value' lines, as scripts/servers writes them.
QHash<QString, QString> readEnvFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path + ": " + file.errorString());
    // A line counts only when its value sits in single quotes, with an optional leading "export";
    // the value is taken as is, with no unescaping. For example export SHOPMOD_DB_USER='shop'
    // gives key SHOPMOD_DB_USER and value shop. Comments, blank lines and anything else that does
    // not match are ignored.
    static const QRegularExpression line(QStringLiteral("^(?:export )?([A-Z_][A-Z0-9_]*)='(.*)'$"));
    QHash<QString, QString> values;
    for (const QString& text : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Trimming drops a trailing \r and indentation before matching; a later line with the same
        // key replaces the earlier value through insert.
        const auto match = line.match(text.trimmed());
        if (match.hasMatch())
            values.insert(match.captured(1), match.captured(2));
    }
    return values;
}

QString readFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + path + ": " + file.errorString());
    return QString::fromUtf8(file.readAll());
}

QStringList fileLines(const QString& path) {
    // Chops one trailing \r per line so CRLF and LF files give the same lines; a file that ends in
    // a newline yields a final empty string.
    QStringList lines = readFileText(path).split(u'\n');
    for (QString& l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    return lines;
}

// Network replies need an application object; test programs have none of their own.
void ensureApplication() {
    // The application is made once and kept in a static until program exit; argc and argv are
    // static as well because QCoreApplication keeps referring to them for its whole lifetime.
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "shopmod-test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
}

QString uniqueName(const QString& tag) {
    static int counter = 0;
    // Example: tag "Address-Import" becomes "address_import", then "t_address_import_4711_3" with
    // process id 4711 and counter 3. Every character outside a-z, 0-9 and _ becomes _, and the tag
    // is cut to 40 characters. The process id keeps test programs running at once apart; the
    // counter keeps names within one program apart.
    QString clean = tag.toLower();
    clean.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("t_%1_%2_%3")
        .arg(clean.left(40))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

} // namespace

const TestServers* TestServers::get() {
    static std::unique_ptr<TestServers> servers;
    static bool loaded = false;
    if (loaded)
        return servers.get();
    // Set before reading, so a missing file or a read that throws is not tried again: every later
    // call returns the cached pointer, which is nullptr in those cases and makes the tests skip.
    loaded = true;
    const QString path = qEnvironmentVariable("SHOPMOD_TEST_SERVERS_ENV");
    if (path.isEmpty() || !QFile::exists(path))
        return nullptr;
    const QHash<QString, QString> env = readEnvFile(path);
    // Every key is required: an empty or absent value throws with the file and key named, so a
    // half-written env file fails instead of skipping.
    const auto value = [&](const char* key) {
        const QString v = env.value(QString::fromLatin1(key));
        if (v.isEmpty())
            fail(QStringLiteral("%1 lacks %2").arg(path, QString::fromLatin1(key)));
        return v;
    };
    auto s = std::make_unique<TestServers>();
    s->dbHost = value("SHOPMOD_DB_HOST");
    // A port that is not a number becomes 0 through toInt, with no error.
    s->dbPort = value("SHOPMOD_DB_PORT").toInt();
    s->dbSocket = value("SHOPMOD_DB_SOCKET");
    s->dbUser = value("SHOPMOD_DB_USER");
    s->dbPassword = value("SHOPMOD_DB_PASS");
    s->shopDatabase = value("SHOPMOD_SHOP_DB");
    s->wawiDatabase = value("SHOPMOD_WAWI_DB");
    s->httpUrl = value("SHOPMOD_HTTP_URL");
    s->shopDir = value("SHOPMOD_SHOP_DIR");
    s->ftpHost = value("SHOPMOD_FTP_HOST");
    s->ftpPort = value("SHOPMOD_FTP_PORT").toInt();
    s->ftpUser = value("SHOPMOD_FTP_USER");
    s->ftpPassword = value("SHOPMOD_FTP_PASS");
    s->ftpRoot = value("SHOPMOD_FTP_ROOT");
    s->wawiDataFolder = value("SHOPMOD_WAWI_DATA");
    s->registryPath = value("SHOPMOD_REGISTRY");
    servers = std::move(s);
    return servers.get();
}

TestConnection::~TestConnection() {
    // A moved-from connection holds an invalid QSqlDatabase and does nothing. The handle is reset
    // before removeDatabase because Qt warns and keeps the connection while a QSqlDatabase still
    // refers to it; hence close, reset, then remove by the saved name.
    if (!m_db.isValid())
        return;
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QSqlQuery TestConnection::exec(const QString& sql) {
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        fail(query.lastError().text() + ": " + sql.left(300));
    return query;
}

QVariant TestConnection::value(const QString& sql) {
    QSqlQuery query = exec(sql);
    // With no row the result is an invalid QVariant, which toString turns into an empty string and
    // toInt into 0.
    return query.next() ? query.value(0) : QVariant();
}

QStringList TestConnection::column(const QString& sql) {
    QSqlQuery query = exec(sql);
    QStringList values;
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QString TestServers::dbHostPort() const {
    return dbHost + u':' + QString::number(dbPort);
}

TestConnection TestServers::connect(const QString& database) const {
    ensureApplication();
    // A name built from a new UUID registers each connection separately with Qt, so several
    // TestConnections can be open at once and each destructor removes only its own.
    const QString name =
        QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(dbHost);
    db.setPort(dbPort);
    db.setUserName(dbUser);
    db.setPassword(dbPassword);
    db.setDatabaseName(database);
    // An unreachable server fails the test after ten seconds instead of hanging it.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    TestConnection connection(db);
    if (!connection.db().open())
        fail("cannot connect to MariaDB: " + connection.db().lastError().text());
    // Makes the session exchange four-byte characters such as emoji unchanged.
    connection.exec(QStringLiteral("SET NAMES utf8mb4"));
    return connection;
}

QStringList ShopScripts::schemaStatements(const QString& path, bool hashAnywhere) {
    QStringList statements;
    QStringList current;
    QStringList lines = fileLines(path);
    // The appended break line flushes the last statement even when the file does not end with one.
    lines.append(QStringLiteral("#"));
    for (const QString& line : lines) {
        // Text on a break line itself is dropped, so with hashAnywhere any line holding "#" is
        // left out whole. Example: "CREATE TABLE a (", "id INT);", "# next", "DROP TABLE b" give
        // "CREATE TABLE a ( id INT);" and "DROP TABLE b"; consecutive break lines add no empty
        // statement.
        const bool isBreak = hashAnywhere ? line.contains(u'#') : line.startsWith(u'#');
        if (!isBreak) {
            current.append(line);
            continue;
        }
        const QString statement = current.join(u' ').trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    }
    return statements;
}

QStringList ShopScripts::lineStatements(const QString& path) {
    QStringList statements;
    for (const QString& line : fileLines(path)) {
        // Blank lines, including the empty last one of a file ending in a newline, are skipped.
        if (!line.trimmed().isEmpty())
            statements.append(line.trimmed());
    }
    return statements;
}

QStringList ShopScripts::run(QSqlDatabase& db, const QStringList& statements) {
    QStringList errors;
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        // A failure is recorded with the first 200 characters of its statement and does not stop
        // the rest, so the caller sees every failing statement at once.
        if (!query.exec(statement))
            errors.append(query.lastError().text() + ": " + statement.left(200));
    }
    return errors;
}

void ServerTest::SetUp() {
    m_servers = TestServers::get();
    if (!m_servers)
        GTEST_SKIP() << "no test servers: run through ctest, or start them with scripts/servers "
                        "start --demo and set SHOPMOD_TEST_SERVERS_ENV to their env file";
    ensureApplication();
}

void ServerTest::TearDown() {
    if (!m_servers || (m_databases.isEmpty() && m_ftpFolders.isEmpty()))
        return;
    // Kept after a failure, so that what the test left can be looked at.
    if (HasFailure())
        return;
    // One connection with no default database drops them all; FTP folders are removed from the
    // local folder that is the FTP root.
    TestConnection db = m_servers->connect();
    for (const QString& name : std::as_const(m_databases))
        db.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    for (const QString& folder : std::as_const(m_ftpFolders))
        QDir(m_servers->ftpRoot + u'/' + folder).removeRecursively();
}

QString ServerTest::freshDatabase(const QString& tag) {
    const QString name = uniqueName(tag);
    // Each creation opens its own short-lived connection; the name is recorded only after CREATE
    // succeeds, so a failed creation leaves nothing for TearDown.
    servers().connect().exec(
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
            .arg(name));
    m_databases.append(name);
    return name;
}

QString ServerTest::freshShopDatabase(const QString& tag) {
    const QString name = freshDatabase(tag);
    TestConnection db = servers().connect(name);
    // dbdelete.sql runs before dbschema.sql, and the errors of both are gathered before failing,
    // so the message lists every statement that failed.
    QStringList errors =
        ShopScripts::run(db.db(), ShopScripts::schemaStatements(sourcePath("db/dbdelete.sql")));
    errors +=
        ShopScripts::run(db.db(), ShopScripts::schemaStatements(sourcePath("db/dbschema.sql")));
    if (!errors.isEmpty())
        fail("the shop schema did not apply: " + errors.join(u'\n'));
    return name;
}

QString ServerTest::freshWawiDatabase(const QString& tag) {
    const QString name = freshDatabase(tag);
    // The connection's default database is the demo database, so the unqualified table names in
    // both statements refer to it. CREATE TABLE ... LIKE copies each table's columns and indexes,
    // then INSERT ... SELECT copies its rows; the demo database itself is only read.
    TestConnection db = servers().connect(servers().wawiDatabase);
    for (const QString& table : db.column(QStringLiteral("SHOW TABLES"))) {
        db.exec(QStringLiteral("CREATE TABLE `%1`.`%2` LIKE `%2`").arg(name, table));
        db.exec(QStringLiteral("INSERT INTO `%1`.`%2` SELECT * FROM `%2`").arg(name, table));
    }
    return name;
}

QString ServerTest::freshFtpFolder(const QString& tag) {
    const QString name = uniqueName(tag);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(servers().ftpRoot + u'/' + name))
        fail("cannot create the FTP folder " + name);
    m_ftpFolders.append(name);
    return name;
}

QString ServerTest::sourcePath(const QString& relative) {
    // SHOPMOD_SOURCE_DIR overrides the compiled-in SHOPMOD_SOURCE_DIR_DEFAULT; nothing checks that
    // the resulting file exists.
    QString root = qEnvironmentVariable("SHOPMOD_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(SHOPMOD_SOURCE_DIR_DEFAULT);
    return root + u'/' + relative;
}
