// The transfer window offscreen: its boxes become the run's options, and it shows the run.
#include "WindowTestSupport.h"

#include "app/LastRun.h"
#include "app/ProgramCore.h"
#include "app/UnattendedRun.h"
#include "app/ui/QtMessagePump.h"
#include "app/ui/WaWiShopWindow.h"
#include "core/ProgramLocale.h"
#include "support/TestServers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThread>

namespace {

// A missing box records a failure naming it but still returns nullptr, so a caller that goes on to
// use it stops there.
QCheckBox* Box(QWidget& w, const char* name) {
    auto* box = w.findChild<QCheckBox*>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
}

// Fixture without servers: a German locale, a silent prompt and a schema check that always passes,
// so runs consist only of the steps a test registers.
class TransferWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.createStep();
        core.ctx.setPrompt(&prompt);
        core.ctx.locale = LocaleSettings::german();
        core.run.setSchemaCheck([] { return true; });
    }

    // Every step notes its routine; action runs inside the steps when set.
    void scriptSteps(std::function<void(RunStep, TransferContext&)> action = {}) {
        // Registers a step for every row of RunStepTable; each notes "routine/caption", for
        // example "Land_Transfer/Länder", then runs action if one was given. row and action are
        // captured by value, steps through this.
        for (const RunStepRow& row : RunStepTable())
            core.run.registerStep(row.step, [this, row, action](TransferContext& ctx) {
                steps.append(row.routine + u'/' + row.caption);
                if (action)
                    action(row.step, ctx);
            });
    }

    ProgramFolder folder;
    ProgramCore core;
    SilentPrompt prompt;
    QStringList steps;
};

} // namespace

TEST_F(TransferWindowTest, BoxesCarryTheirCaptionsAndInitialStates) {
    TFM_WaWiShop w(core);
    EXPECT_EQ(w.windowTitle(), "Warenwirtschaft in den Shop");
    for (const OptionBox& box : TransferOptionBoxes()) {
        QCheckBox* check = Box(w, box.objectName);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), box.caption);
    }
    // options() is read from the boxes and compared field by field through each box's member
    // pointer with a default-constructed TransferOptions, so every box starts in its default
    // state.
    const TransferOptions o = w.options();
    const TransferOptions defaults;
    for (const OptionBox& box : TransferOptionBoxes())
        EXPECT_EQ(o.*box.flag, defaults.*box.flag) << box.objectName;
    EXPECT_EQ(o.dateMode, DateMode::Since);
    EXPECT_EQ(w.findChild<QLabel*>("LB_Status")->text(), "...");
    // The stop button stays hidden until a run starts.
    EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn1")->isHidden());
}

TEST_F(TransferWindowTest, DateModeBoxesTickAtMostOne) {
    TFM_WaWiShop w(core);
    w.show();
    QCheckBox* complete = Box(w, "CB_Einschraenkung");
    QCheckBox* all = Box(w, "CB_alleDaten");
    QCheckBox* since = Box(w, "CB_abDatum");
    const struct {
        QCheckBox* clicked;
        bool complete, all, since;
        DateMode mode;
    } cases[] = {
        {all, false, true, false, DateMode::AllData},
        {complete, true, false, false, DateMode::Complete},
        {since, false, false, true, DateMode::Since},
        // Unticking the ticked one leaves none ticked: the picked date, each kind's own rule.
        {since, false, false, false, DateMode::None},
        {all, false, true, false, DateMode::AllData},
    };
    // The cases run in order on one window, so each starts from the state the last left; clicking
    // the ticked "since" box a second time leaves none ticked and gives DateMode::None.
    for (const auto& c : cases) {
        c.clicked->click();
        EXPECT_EQ(complete->isChecked(), c.complete);
        EXPECT_EQ(all->isChecked(), c.all);
        EXPECT_EQ(since->isChecked(), c.since);
        EXPECT_EQ(w.options().dateMode, c.mode);
    }
    // All data: 1 January 1990, whatever the picker shows.
    EXPECT_EQ(w.options().effectiveDate(), QDate(1990, 1, 1));
}

TEST_F(TransferWindowTest, AllSetsEveryVisibleKindBox) {
    TFM_WaWiShop w(core);
    Box(w, "RTFtoHTML")->setChecked(false);
    Box(w, "CB_Bilder")->setChecked(false);
    Box(w, "CB_Varianten")->setVisible(false);
    // Hiding CB_Varianten first checks that "alle" only touches visible boxes.
    Box(w, "cb_alle")->click();
    TransferOptions o = w.options();
    for (const OptionBox& box : TransferOptionBoxes()) {
        // Expected: ticked exactly for the kind boxes, except the hidden CB_Varianten.
        const bool expected = box.kind && box.objectName != QStringLiteral("CB_Varianten");
        EXPECT_EQ(o.*box.flag, expected) << box.objectName;
    }
    Box(w, "CB_Varianten")->setChecked(true);
    // The second click clears the visible kind boxes again, while the hidden, ticked CB_Varianten
    // keeps its state.
    Box(w, "cb_alle")->click();
    o = w.options();
    EXPECT_FALSE(o.customers || o.addressChanges || o.newsletter);
    EXPECT_TRUE(o.variants); // hidden: left as it was
}

TEST_F(TransferWindowTest, RunFromTheWindowEndsWithFertig) {
    scriptSteps([](RunStep step, TransferContext& ctx) {
        if (step == RunStep::Articles)
            ctx.app.errorList.append("Fehlernr: 1064 SELECT x");
    });
    TFM_WaWiShop w(core);
    w.show();
    // The spy is attached before the first run so it records every errorListShown emission.
    QSignalSpy errorList(&w, &TFM_WaWiShop::errorListShown);
    Box(w, "CB_Adressen")->setChecked(false);
    Box(w, "CB_Land")->setChecked(true);
    Box(w, "CB_Artikel")->setChecked(true);
    w.findChild<QPushButton*>("Button1")->click();
    // Only the ticked kinds run, in table order: countries before articles.
    EXPECT_EQ(steps, QStringList({"Land_Transfer/Länder", "Artikel_Transfer/Artikel"}));
    ASSERT_FALSE(prompt.messages.isEmpty());
    EXPECT_EQ(prompt.messages.last(), "fertig");
    ASSERT_FALSE(errorList.isEmpty());
    // The signal's first argument is true when the error list holds lines.
    EXPECT_TRUE(errorList.last().first().toBool());

    // Without failed statements the error list stays hidden.
    steps.clear();
    Box(w, "CB_Artikel")->setChecked(false);
    w.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(steps, QStringList({"Land_Transfer/Länder"}));
    EXPECT_FALSE(errorList.last().first().toBool());
    // The window stays open after a run.
    EXPECT_TRUE(w.isVisible());
}

TEST_F(TransferWindowTest, StopDuringARunSkipsTheRestAndStillSaysFertig) {
    TFM_WaWiShop w(core);
    auto* stop = w.findChild<QPushButton*>("BitBtn1");
    auto* start = w.findChild<QPushButton*>("Button1");
    bool stopShown = false;
    bool startDisabled = false;
    bool boxesDisabled = false;
    // Inside the Articles step the lambda records the window's busy state, schedules a click on
    // stop after 30 ms and then pumps messages for at most 500 × 5 ms = 2.5 s until the stop is
    // seen.
    scriptSteps([&](RunStep step, TransferContext& ctx) {
        if (step != RunStep::Articles)
            return;
        stopShown = !stop->isHidden();
        startDisabled = !start->isEnabled();
        boxesDisabled = !Box(w, "CB_Kunden")->isEnabled();
        QTimer::singleShot(30, stop, &QPushButton::click);
        for (int i = 0; i < 500 && !ctx.stopRequested(); ++i) {
            // The singleShot click can only fire because processMessages drives the event loop
            // through the pump installed below.
            ctx.processMessages();
            QThread::msleep(5);
        }
    });
    QtMessagePump pump;
    // The pump is a local, so it is detached again right after the run.
    core.ctx.pump = &pump;
    w.show();
    Box(w, "cb_alle")->click();
    start->click();
    core.ctx.pump = nullptr;
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(startDisabled);
    EXPECT_TRUE(boxesDisabled);
    // The last step noted is Articles: the steps after the stop were skipped.
    EXPECT_TRUE(steps.last().startsWith("Artikel_Transfer")) << steps.join(',').toStdString();
    EXPECT_TRUE(core.run.summary().stopped);
    EXPECT_EQ(prompt.messages.last(), "fertig");
    EXPECT_TRUE(stop->isHidden());
    EXPECT_TRUE(start->isEnabled());
    // The stop request is reset once the run has ended.
    EXPECT_FALSE(core.ctx.StopRequested);
}

namespace {

// Answers every box at once and notes what the window showed while it was up.
class WatchingPrompt : public SilentPrompt {
public:
    // Called after the base class has recorded the text, so prompt state and callback agree.
    std::function<void(const QString&)> onMessage;
    void showMessage(const QString& text) override {
        SilentPrompt::showMessage(text);
        if (onMessage)
            onMessage(text);
    }
};

} // namespace

TEST_F(TransferWindowTest, RunIsShownOverBeforeFertigAndTimedWithoutTheBox) {
    UseProgramLocale();
    scriptSteps([](RunStep step, TransferContext& ctx) {
        if (step == RunStep::Countries) {
            ctx.status("Abgleich adressen");
            // Gives the window a status text and a partial progress mid-run, which the end of the
            // run has to replace.
            ctx.progress(1, 4);
        }
    });
    TFM_WaWiShop w(core);
    w.show();
    auto* animation = w.findChild<QProgressBar*>("Animate1");
    auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
    auto* stop = w.findChild<QPushButton*>("BitBtn1");
    auto* status = w.findChild<QLabel*>("LB_Status");
    ASSERT_TRUE(animation && bar && stop && status);
    WatchingPrompt watching;
    // The local prompt is swapped in here and the fixture's prompt is put back at the end, before
    // watching goes out of scope.
    core.ctx.setPrompt(&watching);
    QDateTime boxShown;
    bool busyAtBox = true;
    QString statusAtBox;
    int barAtBox = -1;
    // Runs when "fertig" appears, capturing the time and the window's state at that moment; the
    // 150 ms sleep keeps the box up.
    watching.onMessage = [&](const QString& text) {
        if (text != "fertig")
            return;
        boxShown = QDateTime::currentDateTime();
        busyAtBox = !animation->isHidden() || !stop->isHidden();
        statusAtBox = status->text();
        barAtBox = bar->value();
        // The person reads the box for a while.
        QThread::msleep(150);
    };
    Box(w, "CB_Adressen")->setChecked(false);
    Box(w, "CB_Land")->setChecked(true);
    w.findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(boxShown.isValid());
    EXPECT_FALSE(busyAtBox);
    EXPECT_TRUE(statusAtBox.startsWith("fertig, Dauer ")) << statusAtBox.toStdString();
    EXPECT_EQ(barAtBox, 100);
    const RunSummary& summary = core.run.summary();
    // The run's end is taken no later than the box appears, so the 150 ms the box stays open do
    // not count towards the run's duration.
    EXPECT_LE(summary.finished, boxShown);
    const QString headline = w.findChild<QLabel*>("LB_Bericht")->text();
    EXPECT_TRUE(headline.startsWith("Lauf vom " + QDate::currentDate().toString("dd.MM.yyyy")))
        << headline.toStdString();
    core.ctx.setPrompt(&prompt);
}

TEST_F(TransferWindowTest, ReportTabShowsTheLastUnattendedRunAndABrokenOneClearly) {
    UseProgramLocale();
    // Scripted steps write nothing a reconciliation with the shop could check.
    core.run.setReconciliation(false);
    // 1234 articles read, so the report table has a number large enough to need grouping.
    scriptSteps([](RunStep step, TransferContext& ctx) {
        if (step == RunStep::Articles)
            ctx.countRead(TransferKind::Articles, 1234);
    });
    // An unattended run without a display, which must return status 0.
    ASSERT_EQ(RunUnattended(core, nullptr), 0);
    {
        TFM_WaWiShop w(core);
        const QString headline = w.findChild<QLabel*>("LB_Bericht")->text();
        const QString today = QDate::currentDate().toString("dd.MM.yyyy");
        EXPECT_TRUE(headline.startsWith("Lauf vom " + today)) << headline.toStdString();
        EXPECT_TRUE(headline.contains("Status 0")) << headline.toStdString();
        EXPECT_TRUE(headline.endsWith("(automatisch)")) << headline.toStdString();
        auto* counts = w.findChild<QTableWidget*>("TW_Bericht");
        ASSERT_NE(counts, nullptr);
        QStringList articles;
        for (int r = 0; r < counts->rowCount(); ++r) {
            if (counts->item(r, 0)->text() == TransferKindCaption(TransferKind::Articles))
                articles = {counts->item(r, 0)->text(), counts->item(r, 1)->text()};
        }
        // German grouping: 1234 is shown as "1.234".
        EXPECT_EQ(articles.value(1), "1.234");
        EXPECT_FALSE(w.findChild<QPlainTextEdit*>("Memo_Bericht")->toPlainText().isEmpty());
    }
    // A damaged file is named as such and left for whoever wants to look at it.
    const QByteArray damaged = "{\"started\": ";
    // A truncated JSON document stands in place of the last run's report.
    folder.write("LetzterLauf.json", damaged);
    TFM_WaWiShop w(core);
    EXPECT_TRUE(w.findChild<QLabel*>("LB_Bericht")
                    ->text()
                    .startsWith("Bericht des letzten Laufs nicht lesbar: "));
    QFile file(folder.path("LetzterLauf.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The damaged file is left byte for byte as it was.
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(TransferWindowTest, DatesAndNumbersAreGermanWhateverTheSystemSays) {
    // CTest runs this program with LC_ALL=C; the program's locale is German all the same.
    UseProgramLocale();
    const LocaleSettings locale = LocaleSettings::fromSystem();
    EXPECT_EQ(locale.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(locale.decimalSeparator, u',');
    EXPECT_EQ(locale.dateText(QDate(2026, 12, 13)), "13.12.2026");
    EXPECT_EQ(QLocale().toString(1234.56, 'f', 2), "1.234,56");
    core.ctx.locale = locale;
    TFM_WaWiShop w(core);
    w.show();
    auto* picker = w.findChild<QDateEdit*>("DateTimePicker2");
    ASSERT_NE(picker, nullptr);
    // The date picker shows its date in the German short format.
    EXPECT_EQ(picker->text(), picker->date().toString("dd.MM.yyyy"));
    // The duration 1234567 comes out as "1.234,6 s", that is 1234.567 s to one decimal with German
    // separators.
    EXPECT_EQ(RunHeadline(QDateTime(QDate(2026, 12, 13), QTime(3, 0, 12)), 1, 1234567),
              "Lauf vom 13.12.2026 03:00:12, Status 1, Dauer 1.234,6 s");
}
