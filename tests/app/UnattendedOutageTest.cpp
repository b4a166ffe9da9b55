// The executable's unattended run against a shop that hangs mid-run: the run ends with status 2
// within its bounds, and standard error says why.
#include "ExeTestSupport.h"
#include "support/LatencyProxy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class UnattendedOutageTest : public ShopModFolderTest {
protected:
    void SetUp() override {
        ShopModFolderTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(QDir().mkpath(home.filePath("db")));
    }

    // The gateway at httpUrl, everything changed since 1990 to send, and the extra lines.
    void writeSettings(const QString& httpUrl, const QString& extra) {
        ShopModFolderTest::writeSettings(
            httpUrl, freshShopDatabase("outage"),
            extra + "\n[Automatik]\nLetzterErfolgreicherLauf=1990-01-01 00:00:00\n");
    }

    Finished runAuto() { return run({"-AUTO"}, 120000); }
};

} // namespace

// The shop stops answering after some hundred requests: three time-outs in a row end the run.
TEST_F(UnattendedOutageTest, AShopThatStopsAnsweringEndsTheRunWithStatusTwo) {
    OutageProxy proxy(servers(), 300);
    writeSettings(proxy.httpUrl(), "SQL_Wartezeit=2");
    const Finished run = runAuto();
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
    const Finished run = runAuto();
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Der Lauf hat seine Höchstdauer von 0.25 Minuten überschritten"))
        << run.err.toStdString();
}
