// The installed-style executable started as cron would start it: no display, a program folder
// of its own, the settings pointing at the test servers.
#include "ExeTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ShopModExeTest : public ShopModFolderTest {};

} // namespace

TEST_F(ShopModExeTest, VersionAndHelp) {
    const Finished version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("shopmod ")) << version.out.toStdString();
    const Finished help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("-AUTO")) << help.out.toStdString();
    // Neither starts the program: no settings or log are written.
    EXPECT_FALSE(QFile::exists(home.filePath("ShopMod.log")));
}

// Without a display: a clear line and status 2, never the toolkit's abort.
TEST_F(ShopModExeTest, WithoutADisplayOnlyTheSwitchesRun) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {{{}, "Ohne Anzeige"},
                 {{"-auto"}, "Ohne Anzeige"},
                 {{"--bogus"}, "Unbekannte Option --bogus"},
                 {{"-AUTO", "--bogus"}, "Unbekannte Option --bogus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Finished result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.contains(c.says)) << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(home.filePath("ShopMod.log")));
    }
}

TEST_F(ShopModExeTest, WrongGatewayAddressEndsWithStatusTwo) {
    writeSettings("http://127.0.0.1:1", freshShopDatabase("exe_wrong"));
    const Finished auto_ = run({"-AUTO"});
    EXPECT_EQ(auto_.status, 2) << auto_.err.toStdString();
    EXPECT_TRUE(auto_.err.contains("Keine Verbindung zum Shopserver!")) << auto_.err.toStdString();
    const QString log = ReadFile(home.filePath("ShopMod.log"));
    EXPECT_TRUE(log.contains("Keine Verbindung zum Shopserver!")) << log.toStdString();
    EXPECT_TRUE(log.contains("Ende, Status 2")) << log.toStdString();
    // The password never reaches the log.
    EXPECT_FALSE(log.contains(servers().dbPassword));
    EXPECT_FALSE(ReadFile(home.filePath("ShopMod.ini")).contains("[Automatik]"));
}

TEST_F(ShopModExeTest, UnattendedRunAgainstTheServers) {
    const QString database = freshShopDatabase("exe_auto");
    writeSettings(servers().httpUrl, database);
    {
        // The last successful run lies before every change of the demo data.
        QFile f(home.filePath("ShopMod.ini"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[Automatik]\nLetzterErfolgreicherLauf=1990-01-01 00:00:00\n");
    }
    ASSERT_TRUE(QDir().mkpath(home.filePath("db")));
    const Finished first = run({"-AUTO"});
    EXPECT_TRUE(first.err.contains("Schritt Artikel\n")) << first.err.toStdString();
    EXPECT_FALSE(first.err.contains("_Transfer")) << first.err.toStdString();
    // Standard error is no terminal here: one line per step, no percentages.
    EXPECT_FALSE(
        first.err.contains(QRegularExpression(" \\d+ %$", QRegularExpression::MultilineOption)))
        << first.err.toStdString();
    // The articles and groups of the demo data reached the shop.
    TestConnection db = servers().connect(database);
    EXPECT_GT(db.value("SELECT COUNT(*) FROM artikel").toInt(), 0);
    EXPECT_GT(db.value("SELECT COUNT(*) FROM wgruppen").toInt(), 0);
    // The status says whether anything failed on the way. A run without failures moves the
    // watermark to its start; one with failures only when it keeps the failed rows for the
    // next runs.
    const QString log = ReadFile(home.filePath("ShopMod.log"));
    const bool failures =
        log.contains("Systemfehler") || log.contains("Datenfehler") || log.contains("FEHLERLISTE");
    EXPECT_EQ(first.status, failures ? 1 : 0) << first.err.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Ende, Status %1").arg(first.status)));
    const QString ini = ReadFile(home.filePath("ShopMod.ini"));
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const bool moved = ini.contains("LetzterErfolgreicherLauf=" + today);
    EXPECT_NE(moved, ini.contains("LetzterErfolgreicherLauf=1990-01-01")) << ini.toStdString();
    if (first.status == 0) {
        EXPECT_TRUE(moved);
    } else if (moved) {
        EXPECT_TRUE(ReadFile(home.filePath("Nacharbeit.json"))
                        .contains(QRegularExpression(R"("send": \[\s*\d)")));
    }

    // Nothing changed since: the next run goes through, and quiet it says nothing at all.
    const Finished quiet = run({"-AUTO", "--quiet"});
    EXPECT_EQ(quiet.status, first.status == 0 ? 0 : quiet.status) << quiet.err.toStdString();
    if (quiet.status == 0) {
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out, "");
    } else {
        // Errors and the closing status only: no steps, no warnings.
        const QStringList lines = quiet.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Ende, Status %1").arg(quiet.status)));
        for (const QString& line : lines.mid(0, lines.size() - 1))
            EXPECT_TRUE(line.startsWith("FEHLER ")) << line.toStdString();
    }
}

TEST_F(ShopModExeTest, LockRefusesASecondRun) {
    writeSettings(servers().httpUrl, freshShopDatabase("exe_lock"));
    QLockFile running(home.filePath("ShopMod.lock"));
    ASSERT_TRUE(running.tryLock(0));
    const Finished second = run({"-AUTO"});
    EXPECT_EQ(second.status, 2);
    EXPECT_TRUE(second.err.contains("Ein anderer Lauf arbeitet bereits"))
        << second.err.toStdString();
    EXPECT_FALSE(second.err.contains("Unbeaufsichtigter Lauf beginnt")) << second.err.toStdString();
}
