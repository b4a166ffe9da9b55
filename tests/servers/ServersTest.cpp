// The servers of the test fixture: reachable as the env file says, with their credentials, and
// on the loopback only.

#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Local addresses of the listening TCP sockets on port, from the kernel's tables (hex, as
// there: "0100007F" is 127.0.0.1).
QStringList listeners(int port) {
    QStringList addresses;
    // IPv6 entries carry 32 hex digits and never equal "0100007F", so any IPv6 listener on the
    // port fails ServersListenOnTheLoopbackOnly.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // mid(1) skips each table's header line.
        for (const QString& line : QString::fromLatin1(file.readAll()).split(u'\n').mid(1)) {
            const QStringList fields = line.simplified().split(u' ');
            if (fields.size() < 4 || fields[3] != "0A") // LISTEN
                continue;
            const QString local = fields[1];
            // The local field is "ADDR:PORT" in hex, so "0100007F:0CEA" gives port 3306 and
            // address "0100007F".
            if (local.section(u':', 1).toInt(nullptr, 16) == port)
                addresses.append(local.section(u':', 0, 0));
        }
    }
    return addresses;
}

struct CurlResult {
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

// curl with the user and password given on its standard input, not on the command line.
CurlResult curl(const QStringList& arguments, const QString& user, const QString& password) {
    QProcess process;
    // "-K -" makes curl read its configuration from standard input, so the credentials never
    // appear on its command line. "-s -S" suppresses progress but keeps error messages.
    process.start(QStringLiteral("curl"),
                  QStringList({"-s", "-S", "--max-time", "30", "-K", "-"}) + arguments);
    process.write(QStringLiteral("user = \"%1:%2\"\n").arg(user, password).toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A crash or kill gives -1 instead of an exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

class ServersTest : public ServerTest {};

TEST_F(ServersTest, EnvFileNamesEveryServerAndFolder) {
    EXPECT_EQ(servers().dbHost, "127.0.0.1");
    EXPECT_EQ(servers().ftpHost, "127.0.0.1");
    EXPECT_TRUE(servers().httpUrl.startsWith("http://127.0.0.1:"))
        << servers().httpUrl.toStdString();
    EXPECT_GT(servers().dbPort, 0);
    EXPECT_GT(servers().ftpPort, 0);
    EXPECT_FALSE(servers().dbPassword.isEmpty());
    EXPECT_FALSE(servers().ftpPassword.isEmpty());
    EXPECT_TRUE(QFile::exists(servers().dbSocket));
    EXPECT_TRUE(QFile::exists(servers().shopDir + "/module/db_check/db_check.php"));
    EXPECT_TRUE(QDir(servers().ftpRoot).exists());
    EXPECT_TRUE(QDir(servers().wawiDataFolder).exists());
    EXPECT_TRUE(servers().wawiDataFolder.endsWith(u'/'));
    // The file must exist before its permission bits are checked. Both group and other read bits
    // must be clear.
    ASSERT_TRUE(QFile::exists(servers().registryPath));
    // It holds the database password.
    EXPECT_EQ(QFile::permissions(servers().registryPath) & (QFile::ReadGroup | QFile::ReadOther),
              0);
}

TEST_F(ServersTest, ServedShopIsConfiguredForTheShopDatabase) {
    QFile config(servers().shopDir + "/config/config.php");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(config.readAll()).split(u'\n');
    EXPECT_EQ(lines.first(), "<?php");
    // Whole lines are compared, trailing comments included, so any change in spacing or comment
    // text fails.
    EXPECT_TRUE(lines.contains("$dbhost = \"" + servers().dbHostPort() +
                               "\"; //Datenbankserver, auch Server:Port"));
    EXPECT_TRUE(
        lines.contains("$dbname = \"" + servers().shopDatabase + "\"; //Name der Shopdatenbank"));
    EXPECT_TRUE(
        lines.contains("$dbuser = \"" + servers().dbUser + "\"; //Benutzer der Shopdatenbank"));
    EXPECT_TRUE(
        lines.contains("$dbpass = \"" + servers().dbPassword + "\"; //Passwort der Shopdatenbank"));
}

TEST_F(ServersTest, DatabaseTakesItsUserOverTcpAndSocket) {
    TestConnection tcp = servers().connect();
    EXPECT_EQ(tcp.value("SELECT 1").toInt(), 1);
    const QStringList databases = tcp.column("SHOW DATABASES");
    EXPECT_TRUE(databases.contains(servers().shopDatabase));
    EXPECT_TRUE(databases.contains(servers().wawiDatabase));
    EXPECT_EQ(tcp.value("SELECT @@character_set_server").toString(), "utf8mb4");

    // Each extra connection has its own name, so adding it leaves the fixture's default connection
    // in place.
    TestConnection socket(QSqlDatabase::addDatabase("QMYSQL", "socket-test"));
    socket.db().setHostName("localhost");
    socket.db().setUserName(servers().dbUser);
    socket.db().setPassword(servers().dbPassword);
    // The host "localhost" with the UNIX_SOCKET option makes the driver connect over the socket,
    // not over TCP.
    socket.db().setConnectOptions("UNIX_SOCKET=" + servers().dbSocket);
    ASSERT_TRUE(socket.db().open()) << socket.db().lastError().text().toStdString();
    EXPECT_EQ(socket.value("SELECT 2").toInt(), 2);

    TestConnection wrong(QSqlDatabase::addDatabase("QMYSQL", "wrong-password-test"));
    wrong.db().setHostName(servers().dbHost);
    wrong.db().setPort(servers().dbPort);
    wrong.db().setUserName(servers().dbUser);
    wrong.db().setPassword("falsch");
    EXPECT_FALSE(wrong.db().open());
}

// No local user becomes the database's root without its password, not even root itself.
TEST_F(ServersTest, DatabaseRootNeedsItsPasswordOnEveryPath) {
    // No password is set on either path, so both attempts as root must fail.
    TestConnection overSocket(QSqlDatabase::addDatabase("QMYSQL", "root-socket-test"));
    overSocket.db().setHostName("localhost");
    overSocket.db().setUserName("root");
    overSocket.db().setConnectOptions("UNIX_SOCKET=" + servers().dbSocket);
    EXPECT_FALSE(overSocket.db().open());
    TestConnection overTcp(QSqlDatabase::addDatabase("QMYSQL", "root-tcp-test"));
    overTcp.db().setHostName(servers().dbHost);
    overTcp.db().setPort(servers().dbPort);
    overTcp.db().setUserName("root");
    EXPECT_FALSE(overTcp.db().open());
}

// The user ids of the processes whose command line holds text.
QList<uint> userIdsOf(const QString& text) {
    QList<uint> ids;
    // Only numeric entries of /proc are processes.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        // The arguments in cmdline are separated by NUL bytes. Replacing them with spaces lets "-t
        // dir" match across two arguments.
        if (!cmdline.open(QIODevice::ReadOnly) ||
            !QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(text))
            continue;
        QFile status("/proc/" + pid + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromLatin1(status.readAll()).split(u'\n')) {
            if (line.startsWith("Uid:"))
                ids.append(line.simplified().section(u' ', 1, 1).toUInt());
        }
    }
    return ids;
}

// Started by root, the web and database servers run as an unprivileged user.
TEST_F(ServersTest, WebAndDatabaseServersDoNotRunAsRoot) {
    // Without root the servers share the starting user's id, so the check says nothing.
    if (geteuid() != 0)
        GTEST_SKIP() << "started without root: the servers run as the starting user";
    // The web server is recognised by "-t" with the shop folder and the database server by its
    // socket option. Each must have at least one process.
    for (const QString& text : {"-t " + servers().shopDir, "--socket=" + servers().dbSocket}) {
        SCOPED_TRACE(text.toStdString());
        const QList<uint> ids = userIdsOf(text);
        ASSERT_FALSE(ids.isEmpty());
        for (uint id : ids)
            EXPECT_NE(id, 0u);
    }
}

TEST_F(ServersTest, ServersListenOnTheLoopbackOnly) {
    // The web port comes from the address in httpUrl.
    const int ports[] = {servers().dbPort, QUrl(servers().httpUrl).port(), servers().ftpPort};
    for (int port : ports) {
        const QStringList addresses = listeners(port);
        EXPECT_FALSE(addresses.isEmpty()) << port;
        for (const QString& address : addresses)
            EXPECT_EQ(address, "0100007F") << port;
    }
}

TEST_F(ServersTest, FtpServerTakesFilesFromItsUserOnly) {
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    QFile probe(local.filePath("probe.txt"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("Grüße vom Test\n");
    probe.close();
    const QString folder = freshFtpFolder("ftp");
    const QString base =
        QStringLiteral("ftp://%1:%2/%3/").arg(servers().ftpHost).arg(servers().ftpPort).arg(folder);

    // Passive, then active mode, the latter with the data connection to the loopback.
    const CurlResult passive = curl({"-T", probe.fileName(), base + "passiv.txt"},
                                    servers().ftpUser, servers().ftpPassword);
    EXPECT_EQ(passive.exitCode, 0) << passive.errors.toStdString();
    const CurlResult active = curl({"--ftp-port", "127.0.0.1", "--ftp-create-dirs", "-T",
                                    probe.fileName(), base + "neu/aktiv.txt"},
                                   servers().ftpUser, servers().ftpPassword);
    EXPECT_EQ(active.exitCode, 0) << active.errors.toStdString();
    for (const char* name : {"passiv.txt", "neu/aktiv.txt"}) {
        QFile stored(servers().ftpRoot + '/' + folder + '/' + QString::fromLatin1(name));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << name;
        // Both uploads must arrive byte for byte, including the non-ASCII characters.
        EXPECT_EQ(stored.readAll(), QByteArray("Grüße vom Test\n"));
    }
    const CurlResult listing =
        curl({"--list-only", base}, servers().ftpUser, servers().ftpPassword);
    EXPECT_EQ(listing.exitCode, 0) << listing.errors.toStdString();
    EXPECT_TRUE(listing.output.contains("passiv.txt")) << listing.output.toStdString();

    // Only the password differs from the successful listing above.
    const CurlResult refused = curl({"--list-only", base}, servers().ftpUser, "falsch");
    EXPECT_EQ(refused.exitCode, 67) << "login denied: " << refused.errors.toStdString();
}

} // namespace
