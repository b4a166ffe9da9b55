// The unattended start without a display, driven in-process with scripted transfer steps.
#include "app/HeadlessRun.h"
#include "app/HandRun.h"
#include "app/ProgramCore.h"
#include "app/RunLock.h"
#include "app/UnattendedRun.h"
#include "core/LogLine.h"
#include "transfer/TransferContext.h"
#include "transfer/trust/RunSafety.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <unistd.h>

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
    // terminal: whether standard error counts as a terminal (default: no, as under cron).
    int start(const QStringList& arguments = {"-AUTO"}, bool terminal = false) {
        ProgramCore core(nullptr, home.filePath("registry.ini"));
        core.commandLine = ParseCommandLine(arguments);
        script(core);
        errors.clear();
        return RunHeadless(
            core, QString(), [this](const QString& line) { errors.append(line); }, terminal);
    }

    // The scripted steps; the article step also does what articleStep says.
    void script(ProgramCore& core) {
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
                if (row.step == RunStep::Articles && articleStep)
                    articleStep(ctx);
                if (failStep && row.step == RunStep::Articles)
                    throw std::runtime_error("Testfehler");
            });
        }
    }

    QJsonObject report(const QString& path) {
        return QJsonDocument::fromJson(ReadFile(path).toUtf8()).object();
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
    std::function<void(TransferContext&)> articleStep;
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
    // The start of the run less the default margin of ten seconds.
    const QDateTime first = watermark();
    ASSERT_TRUE(first.isValid());
    EXPECT_GE(first, before.addSecs(-10));
    EXPECT_LE(first, QDateTime::currentDateTime().addSecs(-10));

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
    // Relative names on the command line are taken where the command was given.
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const auto report = [&](const QString& name) { return this->report(here.filePath(name)); };
    EXPECT_EQ(start({"-AUTO", "--dry-run", "--report", "dry.json", "--sql-log", "sql.log"}), 0);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    // A dry run never moves the watermark.
    EXPECT_FALSE(watermark().isValid());
    EXPECT_TRUE(report("dry.json")["dry_run"].toBool());
    EXPECT_EQ(report("dry.json")["exit_status"].toInt(), 0);
    EXPECT_TRUE(report("dry.json").contains("preview"));
    EXPECT_TRUE(QFileInfo::exists(here.filePath("sql.log")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("dry.json")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("sql.log")));

    // "--force": no dry run of the guard before the run; the report says the guard was off.
    stepsRun.clear();
    EXPECT_EQ(start({"-AUTO", "--force", "--report=run.json"}), 0);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    EXPECT_TRUE(watermark().isValid());
    EXPECT_FALSE(report("run.json")["dry_run"].toBool());
    EXPECT_FALSE(report("run.json").contains("deletion_guard"));
    EXPECT_TRUE(report("run.json")["notes"].toArray().contains(
        QStringLiteral("Löschschutz für diesen Lauf aufgehoben (--force)")));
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
    EXPECT_EQ(this->report(home.filePath("nightly.json"))["exit_status"].toInt(), 0);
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
    // The running run's log is due for rotation: the refused start must leave it in place.
    const QByteArray running_log = QByteArray(6 * 1024 * 1024, 'x') + '\n';
    WriteFile(home.filePath("ShopMod.log"), running_log);
    RunLock running(home.path());
    ASSERT_TRUE(running.tryLock());
    EXPECT_EQ(start(), 2);
    EXPECT_TRUE(stepsRun.isEmpty());
    EXPECT_TRUE(errors.join('\n').contains("Ein anderer Lauf arbeitet bereits"));
    EXPECT_FALSE(watermark().isValid());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("ShopMod.log.1")));
    QFile log(home.filePath("ShopMod.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.read(running_log.size()) == running_log);
    // Only the refusal is added.
    const QList<QByteArray> added = log.readAll().split('\n');
    EXPECT_EQ(added.size(), 2);
    EXPECT_TRUE(added.first().contains("Ein anderer Lauf arbeitet bereits"));
    log.close();
    running.unlock();
    EXPECT_EQ(start(), 0);
    // The next run that holds the lock rotates it.
    EXPECT_EQ(QFileInfo(home.filePath("ShopMod.log.1")).size(),
              running_log.size() + added.first().size() + 1);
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

TEST_F(HeadlessRunTest, WatermarkMarginIsASetting) {
    WriteFile(home.filePath("ShopMod.ini"), "[Automatik]\nVorlauf_Sekunden=3600\n");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(start(), 0) << errors.join('\n').toStdString();
    EXPECT_GE(watermark(), before.addSecs(-3600));
    EXPECT_LE(watermark(), QDateTime::currentDateTime().addSecs(-3600));
}

TEST_F(HeadlessRunTest, DataNeverStartsALineOfTheLog) {
    const struct {
        QString text, line;
    } cases[] = {
        {"Müller´s Laden", "Müller´s Laden"},
        {"a\nb\r\nc", "a\\nb\\r\\nc"},
        {"Tab\tEnde", "Tab\\tEnde"},
        {QString("\x1b[2J") + QChar(0x7f) + QChar(0x85), "\\x1b[2J\\x7f\\x85"},
        {QString("a") + QChar(0x2028) + "b" + QChar(0x2029), "a\\u2028b\\u2029"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeLogLine(c.text), c.line) << c.text.toStdString();

    const QString forged = "2026-01-01 00:00:00 FEHLER Automatik: gefälscht";
    articleStep = [&](TransferContext& ctx) {
        ctx.app.log.warning("Artikel", "Name\r\n" + forged);
        ctx.app.errorList.append("Fehlernr: 1064\n" + forged);
    };
    start();
    const QStringList lines =
        ReadFile(home.filePath("ShopMod.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    for (const QString& line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.startsWith(forged)) << line.toStdString();
    }
    // Once: the deletion guard's trial run before the run is quiet.
    EXPECT_EQ(lines.filter("Name\\r\\n" + forged).size(), 1);
    EXPECT_EQ(lines.filter("FEHLERLISTE Fehlernr: 1064\\n" + forged).size(), 1);
    for (const QString& line : errors)
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.toStdString();
}

TEST_F(HeadlessRunTest, DeletionGuardFailsClosedAndIsAlwaysReported) {
    const QString file = home.filePath("run.json");
    // Nothing removed: what the guard found is in the report all the same.
    ASSERT_EQ(start({"-AUTO", "--report", file}), 0) << errors.join('\n').toStdString();
    QJsonObject guard = report(file)["deletion_guard"].toObject();
    EXPECT_TRUE(guard["checked"].toBool());
    EXPECT_FALSE(guard["stopped"].toBool());
    EXPECT_EQ(guard["percent"].toInt(), 50);

    // A removal the guard cannot measure (no shop to count in) stops before the run.
    const QString removal = "DELETE FROM artikel WHERE artikelnummer='A-1'";
    articleStep = [&](TransferContext& ctx) {
        ctx.exec(TransferKind::Articles, Statement::Remove, removal);
    };
    const QDateTime mark = watermark();
    stepsRun.clear();
    EXPECT_EQ(start({"-AUTO", "--report", file}), 2);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size()) << "the guard's dry run only";
    EXPECT_EQ(report(file)["exit_status"].toInt(), 2);
    guard = report(file)["deletion_guard"].toObject();
    EXPECT_FALSE(guard["checked"].toBool());
    EXPECT_TRUE(guard["stopped"].toBool());
    EXPECT_EQ(guard["unmeasured"].toArray(), QJsonArray{removal});
    EXPECT_TRUE(ReadFile(home.filePath("ShopMod.log")).contains("nicht messbar: " + removal));
    EXPECT_EQ(watermark(), mark);

    // "--force" lets it through.
    stepsRun.clear();
    EXPECT_NE(start({"-AUTO", "--force"}), 2);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());

    // A run by hand with its guard on stops alike.
    AppContext settings(home.filePath("registry.ini"));
    settings.folders.ProgramDir = home.path() + u'/';
    RunSafetySettings safety = ReadRunSafetySettings(settings);
    safety.guardByHand = 50;
    ASSERT_TRUE(WriteRunSafetySettings(settings, safety));
    ProgramCore core(nullptr, home.filePath("registry.ini"));
    core.createStep();
    core.showStep();
    script(core);
    stepsRun.clear();
    HandRun hand(core);
    TransferOptions options;
    options.setAllKinds(true);
    EXPECT_EQ(hand.start(options, nullptr), HandRun::Outcome::Guarded);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    EXPECT_EQ(hand.exitStatus(), 2);
    EXPECT_TRUE(hand.guardMessage().contains("nicht messbar: " + removal));
}

TEST_F(HeadlessRunTest, HijackedTempDirIsLoggedAndTheRunsOwnFolderRemoved) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString shared = tmp.filePath(QStringLiteral("ShopMod-%1").arg(geteuid()));
    // Someone else's file where the user's folder belongs.
    WriteFile(shared, "fremd");
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const auto back = qScopeGuard([&] { qputenv("TMPDIR", before); });
    EXPECT_EQ(start(), 0) << errors.join('\n').toStdString();
    const QString warning = "gehört nicht dem Benutzer";
    EXPECT_TRUE(ReadFile(home.filePath("ShopMod.log")).contains(warning));
    EXPECT_FALSE(errors.filter(warning).isEmpty());
    // The fresh folder of the run is gone, the file stays as it was.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(shared).fileName()});
    EXPECT_EQ(ReadFile(shared), "fremd");
}

TEST_F(HeadlessRunTest, DryRunPreviewGoesToStandardOutputAndReportNotToTheLog) {
    const QString statement = "INSERT INTO adressen (adresse,name,email) VALUES (7,'Erika "
                              "Musterfrau','erika@example.org')";
    articleStep = [&](TransferContext& ctx) {
        ctx.exec(TransferKind::Articles, Statement::Insert, statement);
    };
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString file = home.filePath("dry.json");
    int status = -1;
    {
        // Standard output of this process into a file for the length of the run.
        std::fflush(stdout);
        const int saved = dup(1);
        QFile capture(out.filePath("stdout"));
        ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
        dup2(capture.handle(), 1);
        status = start({"-AUTO", "--dry-run", "--report", file});
        std::fflush(stdout);
        dup2(saved, 1);
        ::close(saved);
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ReadFile(out.filePath("stdout")).contains(statement));
    EXPECT_TRUE(ReadFile(file).contains("Erika Musterfrau"));
    const QString log = ReadFile(home.filePath("ShopMod.log"));
    EXPECT_FALSE(log.contains("Erika")) << log.toStdString();
    EXPECT_TRUE(
        log.contains("Artikel: würde einfügen 1, ändern 0, zum Löschen senden 0 (1 Anweisungen)"))
        << log.toStdString();
}

// The deletion guard's trial run goes through every step before the run: what it finds the run
// finds again, so it reports only one line of its own, unless the guard stops the run.
TEST_F(HeadlessRunTest, GuardsTrialRunIsQuiet) {
    articleStep = [](TransferContext& ctx) {
        ctx.countRead(TransferKind::Articles, 3);
        ctx.app.log.warning("Artikel", "Testwarnung");
        ctx.app.errorList.append("Fehlernr:1064 Testanweisung");
    };
    start();
    EXPECT_EQ(stepsRun.size(), 2 * RunStepTable().size()) << "trial run and run";
    EXPECT_EQ(errors.filter("Testwarnung").size(), 1) << errors.join('\n').toStdString();
    const QStringList lines = ReadFile(home.filePath("ShopMod.log")).split('\n');
    EXPECT_EQ(lines.filter("Testwarnung").size(), 1);
    EXPECT_EQ(lines.filter("Testanweisung").size(), 1);
    EXPECT_EQ(lines.filter("Artikel: gelesen 3,").size(), 1) << "one summary";
    EXPECT_EQ(lines.filter("Laufbericht").size(), 1);
    EXPECT_EQ(lines.filter("Löschschutz (50 %): der Probelauf fand keine Löschungen").size(), 1);

    // A run the guard stops is the trial run alone: its warnings are told, marked as its own.
    articleStep = [](TransferContext& ctx) {
        ctx.app.log.warning("Artikel", "Testwarnung");
        ctx.exec(TransferKind::Articles, Statement::Remove,
                 "DELETE FROM artikel WHERE artikelnummer='A-1'");
    };
    stepsRun.clear();
    EXPECT_EQ(start(), 2);
    EXPECT_EQ(stepsRun.size(), RunStepTable().size());
    EXPECT_EQ(errors.filter("Testwarnung").size(), 1);
    EXPECT_EQ(errors.filter("Probelauf des Löschschutzes: Testwarnung").size(), 1)
        << errors.join('\n').toStdString();
    EXPECT_TRUE(ReadFile(home.filePath("ShopMod.log"))
                    .contains("der Probelauf fand 1 Löschung, davon 1 nicht messbar"));
}

// Standard error under cron is a file that grows each night: progress by tenths only at a
// terminal, and with "--quiet" nothing at all unless something failed.
TEST_F(HeadlessRunTest, ProgressLinesOnlyAtATerminalAndQuietPrintsErrorsOnly) {
    articleStep = [](TransferContext& ctx) {
        ctx.status("Artikel übertragen");
        for (int i = 0; i < 10; ++i)
            ctx.progress(i, 10);
        ctx.app.log.warning("Artikel", "Testwarnung");
    };
    const QRegularExpression percent(" \\d+ %$");
    ASSERT_EQ(start({"-AUTO"}, true), 0);
    EXPECT_GE(errors.filter(percent).size(), 5) << errors.join('\n').toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("  Artikel übertragen")), 1);

    ASSERT_EQ(start({"-AUTO"}, false), 0);
    EXPECT_TRUE(errors.filter(percent).isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.filter("Artikel übertragen").isEmpty());
    // One line per step, the warning, and the end.
    EXPECT_EQ(errors.filter(QRegularExpression("^Schritt ")).size(), RunStepTable().size());
    EXPECT_EQ(errors.filter("Testwarnung").size(), 1);
    EXPECT_EQ(errors.last(), "Ende, Status 0");

    // (Here every start has one error: no merchandise-management program is set up.)
    const auto onlyErrors = [this] {
        for (const QString& line : errors)
            EXPECT_TRUE(line.startsWith("FEHLER ")) << line.toStdString();
    };
    for (const bool terminal : {false, true}) {
        EXPECT_EQ(start({"-AUTO", "--quiet"}, terminal), 0);
        onlyErrors();
    }
    // Failed: the errors and the status, nothing else; the exit status is the same as without.
    failStep = true;
    EXPECT_EQ(start({"-AUTO", "--quiet"}), 1);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), "Ende, Status 1 (Einzelheiten in " +
                                 QDir::toNativeSeparators(home.filePath("ShopMod.log")) + ")");
    errors.removeLast();
    onlyErrors();
    EXPECT_EQ(start({"-AUTO"}), 1);
    // The log has it all, quiet or not.
    const QString log = ReadFile(home.filePath("ShopMod.log"));
    EXPECT_EQ(log.count("Testwarnung"), 6);
}
