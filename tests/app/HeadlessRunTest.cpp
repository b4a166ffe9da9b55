// The unattended start without a display, driven in-process with scripted transfer steps.
#include "app/HeadlessRun.h"
#include "app/ProgramCore.h"
#include "app/RunLock.h"
#include "app/UnattendedRun.h"
#include "transfer/RunSafety.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("SHOPMOD_HOME", home.path().toUtf8());
    }
    void TearDown() override { qunsetenv("SHOPMOD_HOME"); }

    // One start of the program with the given arguments; every step of the run notes the
    // effective time it was given; the article step fails when failStep is set.
    int start(const QStringList& arguments = {"-AUTO"}) {
        ProgramCore core(nullptr, home.filePath("registry.ini"));
        core.commandLine = ParseCommandLine(arguments);
        core.run.setSchemaCheck([this] { return shopAnswers; });
        core.run.setSettingsAction([this] { ++settingsShown; });
        // Scripted steps write nothing a reconciliation with the shop could check.
        core.run.setReconciliation(false);
        for (const RunStepRow& row : RunStepTable()) {
            core.run.registerStep(row.step, [this, row](TransferContext& ctx) {
                stepsRun.append(row.routine);
                seen.append(ctx.effectiveDateTime);
                if (row.step == stopAt)
                    ctx.app.StopRequested = true;
                if (failStep && row.step == RunStep::Articles)
                    throw std::runtime_error("Testfehler");
            });
        }
        errors.clear();
        return RunHeadless(core, QString(), [this](const QString& line) { errors.append(line); });
    }

    QDateTime watermark() {
        AppContext ctx(home.filePath("registry.ini"));
        ctx.folders.ProgramDir = home.path() + u'/';
        return ReadAutoWatermark(ctx);
    }

    QTemporaryDir home;
    bool shopAnswers = true;
    bool failStep = false;
    std::optional<RunStep> stopAt;
    int settingsShown = 0;
    QStringList stepsRun;
    QList<QDateTime> seen;
    QStringList errors;
};

} // namespace

TEST_F(HeadlessRunTest, WatermarkAdvancesOnlyAfterASuccessfulRun) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(start(), 0) << errors.join('\n').toStdString();
    // The first run sends today's changes, every kind of data; the deletion guard's dry run
    // goes through every step before.
    ASSERT_EQ(stepsRun.size(), 2 * RunStepTable().size());
    EXPECT_EQ(seen.first(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    const QDateTime first = watermark();
    ASSERT_TRUE(first.isValid());
    EXPECT_GE(first, before);
    EXPECT_LE(first, QDateTime::currentDateTime());

    // A run with failures sends the same changes again next time.
    stepsRun.clear();
    seen.clear();
    failStep = true;
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(seen.last(), first);
    EXPECT_EQ(watermark(), first);

    failStep = false;
    seen.clear();
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(seen.first(), first);
    EXPECT_GE(watermark(), first);

    const QString log = ReadFile(home.filePath("ShopMod.log"));
    EXPECT_TRUE(log.contains("Ende, Status 0"));
    EXPECT_TRUE(log.contains("Ende, Status 1"));
    EXPECT_TRUE(log.contains("Systemfehler: Testfehler"));
    // The settings file keeps the watermark beside the settings the run saved.
    const QString ini = ReadFile(home.filePath("ShopMod.ini"));
    EXPECT_TRUE(ini.contains("[Allgemeine_Einstellung]"));
    EXPECT_TRUE(ini.contains("[Automatik]"));
}

TEST_F(HeadlessRunTest, DryRunForceReportAndStatementLogFromLineOrSettings) {
    const auto report = [this](const QString& name) {
        return QJsonDocument::fromJson(ReadFile(home.filePath(name)).toUtf8()).object();
    };
    EXPECT_EQ(start({"-AUTO", "--dry-run", "--report", "dry.json", "--sql-log", "sql.log"}), 0);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    // A dry run never moves the watermark.
    EXPECT_FALSE(watermark().isValid());
    EXPECT_TRUE(report("dry.json")["dry_run"].toBool());
    EXPECT_EQ(report("dry.json")["exit_status"].toInt(), 0);
    EXPECT_TRUE(report("dry.json").contains("preview"));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("sql.log")));

    // "--force": no dry run of the guard before the run.
    stepsRun.clear();
    EXPECT_EQ(start({"-AUTO", "--force", "--report=run.json"}), 0);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    EXPECT_TRUE(watermark().isValid());
    EXPECT_FALSE(report("run.json")["dry_run"].toBool());
    EXPECT_FALSE(report("run.json").contains("deletion_guard"));
    EXPECT_TRUE(report("run.json")["kinds"].isArray());
    EXPECT_FALSE(report("run.json")["started"].toString().isEmpty());

    // The same from the settings: guard off, report file named there.
    AppContext ctx(home.filePath("registry.ini"));
    ctx.folders.ProgramDir = home.path() + u'/';
    RunSafetySettings safety = ReadRunSafetySettings(ctx);
    EXPECT_EQ(safety.guardUnattended, 50);
    EXPECT_EQ(safety.guardByHand, 0);
    safety.guardUnattended = 0;
    safety.reportFile = "nightly.json";
    ASSERT_TRUE(WriteRunSafetySettings(ctx, safety));
    stepsRun.clear();
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    EXPECT_EQ(report("nightly.json")["exit_status"].toInt(), 0);
    EXPECT_EQ(ReadRunSafetySettings(ctx).reportFile, "nightly.json") << "kept by the closing save";
}

TEST_F(HeadlessRunTest, StoppedRunKeepsTheWatermark) {
    stopAt = RunStep::Articles;
    // Without the guard's dry run, so the steps seen are the run's own.
    EXPECT_EQ(start({"-AUTO", "--force"}), 1);
    EXPECT_FALSE(stepsRun.contains("Sonderpreise_Transfer"));
    EXPECT_FALSE(watermark().isValid());
}

TEST_F(HeadlessRunTest, NoShopConnectionEndsWithStatusTwoWithoutWaiting) {
    shopAnswers = false;
    EXPECT_EQ(start(), 2);
    EXPECT_TRUE(stepsRun.isEmpty());
    // The settings window is never offered to nobody.
    EXPECT_EQ(settingsShown, 0);
    EXPECT_TRUE(errors.join('\n').contains("Keine Verbindung zum Shopserver!"));
    EXPECT_TRUE(
        ReadFile(home.filePath("ShopMod.log")).contains("Keine Verbindung zum Shopserver!"));
    EXPECT_FALSE(watermark().isValid());
}

TEST_F(HeadlessRunTest, SecondRunInTheSameFolderIsRefused) {
    RunLock running(home.path());
    ASSERT_TRUE(running.tryLock());
    EXPECT_EQ(start(), 2);
    EXPECT_TRUE(stepsRun.isEmpty());
    EXPECT_TRUE(errors.join('\n').contains("Ein anderer Lauf arbeitet bereits"));
    EXPECT_FALSE(watermark().isValid());
    running.unlock();
    EXPECT_EQ(start(), 0);
}

TEST_F(HeadlessRunTest, PendingConfigurationUpdateSuppressesTheSwitch) {
    WriteFile(home.filePath("shop/config/config.up"), "<?php\n");
    EXPECT_EQ(start(), 2);
    EXPECT_TRUE(stepsRun.isEmpty());
    EXPECT_TRUE(errors.join('\n').contains("Konfigurationsupdate"));
}

TEST_F(HeadlessRunTest, StartStepsReadTheFilesBesideTheProgram) {
    WriteFile(home.filePath("SHOP.XXL"), "[Shop]\r\nShop_Type=4\r\n");
    WriteFile(home.filePath("artikelvarianten.cfg"), "Größe\nMaterial\n");
    WriteFile(home.filePath("Lager.mod"), "");
    ProgramCore core(nullptr, home.filePath("registry.ini"));
    core.createStep();
    EXPECT_EQ(core.ctx.settings.ShopType, 4);
    EXPECT_TRUE(core.ctx.client.WarehouseSelection);
    EXPECT_EQ(core.ctx.client.WarehouseNumber, -1);
    const ProgramCore::ShowOutcome shown = core.showStep();
    // No merchandise-management program in an empty registry: said, and the program goes on.
    EXPECT_FALSE(shown.merchandiseManagementFound);
    EXPECT_FALSE(shown.endProgram);
    EXPECT_EQ(core.Memo_ArEig, QStringList({"Größe", "Material", "", "", ""}));
    EXPECT_EQ(core.ctx.folders.PictureDir, core.ctx.folders.ShopDir + "abilder/");
}
