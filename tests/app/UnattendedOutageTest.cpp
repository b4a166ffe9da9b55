// The executable's unattended run against a shop that hangs mid-run: the run ends with status 2
// within its bounds, and standard error says why.
#include "support/LatencyProxy.h"
#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Ended {
    int status = -1;
    QString err;
};

class UnattendedOutageTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFile::copy(servers().registryPath, home.filePath("registry.ini")));
        ASSERT_TRUE(QDir().mkpath(home.filePath("db")));
    }

    // The gateway at httpUrl, everything changed since 1990 to send, and the extra lines.
    void writeSettings(const QString& httpUrl, const QString& extra) {
        QFile f(home.filePath("ShopMod.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Allgemeine_Einstellung]\n"
                               "SQL_Server=HTML-Verbindung\nSQL_HTTP=%1\nSQL_Host=%2\n"
                               "SQL_User=%3\nSQL_Pass=%4\nSQL_Data=%5\nAssi_Zeige=0\n%6\n"
                               "[Automatik]\nLetzterErfolgreicherLauf=1990-01-01 00:00:00\n")
                    .arg(httpUrl, servers().dbHostPort(), servers().dbUser, servers().dbPassword,
                         freshShopDatabase("outage"), extra)
                    .toUtf8());
    }

    Ended runAuto() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("SHOPMOD_HOME", home.path());
        env.insert("SHOPMOD_REGISTRY", home.filePath("registry.ini"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SHOPMOD_EXE), {"-AUTO"});
        Ended result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "shopmod did not end";
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QTemporaryDir home;
};

} // namespace

// The shop stops answering after some hundred requests: three time-outs in a row end the run.
TEST_F(UnattendedOutageTest, AShopThatStopsAnsweringEndsTheRunWithStatusTwo) {
    OutageProxy proxy(servers(), 300);
    writeSettings(proxy.httpUrl(), "SQL_Wartezeit=2");
    const Ended run = runAuto();
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Der Shop antwortet nicht mehr")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Der Shop hat nicht innerhalb von 2 Sekunden geantwortet"))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(servers().dbPassword));
    // The hang came mid-run: requests were swallowed.
    EXPECT_GT(proxy.stats().section("stalled=", 1).toInt(), 0) << proxy.stats().toStdString();
}

// The same hang with the default wait per request: the run's deadline ends it.
TEST_F(UnattendedOutageTest, TheDeadlineEndsARunThatWouldWaitOn) {
    OutageProxy proxy(servers(), 300);
    writeSettings(proxy.httpUrl(), "Auto_MaxMinuten=0.25");
    const Ended run = runAuto();
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Der Lauf hat seine Höchstdauer von 0.25 Minuten überschritten"))
        << run.err.toStdString();
}
