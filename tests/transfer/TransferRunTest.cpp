/*
 * Tests the run controller WaWiShopRun without a shop, together with TransferOptions, RunSummary
 * and StatementBuilder. ScriptAllSteps swaps each step of RunStepTable for a closure that records
 * the step's routine, caption and effective date, then runs an optional per-case action. Tests can
 * then check which steps run and in what order, and what a stop, an exception, a second start or a
 * close inside a step does. RunHarness supplies the run, its context, the prompt and the observer
 * whose records are checked.
 */
#include "TransferTestSupport.h"

#include "transfer/catalogue/PictureFiles.h"

#include <QDir>
#include <QFile>

namespace {

// Every step replaced by one that notes its routine name and then does what the case says.
struct StepScript {
    // Parallel lists, one entry per step called: "routine/caption" and the effective date that
    // step saw.
    QStringList calls;
    QList<QDate> dates;
    // Gets the step so that one action can act on only one step. When empty, steps only record.
    std::function<void(RunStep, TransferContext&)> action;
};

// Steps listed in unregistered get nullptr, meaning no transfer. A ticked one of these is skipped
// and reported, while an unticked one is ignored. The closures hold script by reference, so script
// must outlive every start of run.
void ScriptAllSteps(WaWiShopRun& run, StepScript& script, const QList<RunStep>& unregistered = {}) {
    for (const RunStepRow& row : RunStepTable()) {
        if (unregistered.contains(row.step)) {
            run.registerStep(row.step, nullptr);
            continue;
        }
        run.registerStep(row.step, [&script, row](TransferContext& ctx) {
            script.calls.append(row.routine + u'/' + row.caption);
            script.dates.append(ctx.effectiveDate);
            if (script.action)
                script.action(row.step, ctx);
        });
    }
}

// The other kinds are off by default, so clearing address changes leaves no step ticked. Pictures
// stay ticked.
TransferOptions NothingTicked() {
    TransferOptions o;
    o.addressChanges = false;
    return o;
}

void WriteFile(const QString& path, const QByteArray& content) {
    // Creates missing parent folders first, so files can go into subfolders of the program folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

} // namespace

// setAllKinds(true) sets every box flag that is a kind, plus the picture box CB_Bilder.
// setAllKinds(false) clears address changes but leaves pictures ticked.
TEST(TransferOptionsTest, InitialStatesAndAllBox) {
    TransferOptions o;
    EXPECT_TRUE(o.addressChanges);
    EXPECT_TRUE(o.pictures);
    EXPECT_EQ(o.dateMode, DateMode::Since);
    EXPECT_FALSE(o.customers || o.articles || o.countries || o.newsletter || o.rtfToHtml);
    o.setAllKinds(true);
    for (const OptionBox& box : TransferOptionBoxes())
        EXPECT_EQ(o.*box.flag, box.kind || box.objectName == QStringLiteral("CB_Bilder"))
            << box.objectName;
    o.setAllKinds(false);
    EXPECT_FALSE(o.addressChanges);
    EXPECT_TRUE(o.pictures);
}

// The start-date text is passed by reference. An empty text becomes today's German date text. A
// German or ISO date is parsed and kept as written. Unparseable text is kept, and today is shown.
TEST(TransferOptionsTest, InitialPickedDate) {
    const LocaleSettings german = LocaleSettings::german();
    const struct {
        QString startDateText;
        QDate shown;
        QString keptText;
    } cases[] = {
        {"", QDate::currentDate(), german.dateText(QDate::currentDate())},
        {"09.07.2015", QDate(2015, 7, 9), "09.07.2015"},
        {"2015-07-09", QDate(2015, 7, 9), "2015-07-09"},
        {"kein Datum", QDate::currentDate(), "kein Datum"},
    };
    for (const auto& c : cases) {
        QString text = c.startDateText;
        EXPECT_EQ(InitialPickedDate(text, german), c.shown) << c.startDateText.toStdString();
        EXPECT_EQ(text, c.keptText);
    }
}

// AllData ignores the picked date and uses 1990-01-01. Every mode attaches the time of day to its
// date.
TEST(TransferOptionsTest, EffectiveDate) {
    const struct {
        DateMode mode;
        QDate expected;
    } cases[] = {{DateMode::AllData, QDate(1990, 1, 1)},
                 {DateMode::Since, QDate(2024, 3, 10)},
                 {DateMode::None, QDate(2024, 3, 10)},
                 {DateMode::Complete, QDate(2024, 3, 10)}};
    for (const auto& c : cases) {
        TransferOptions o;
        o.dateMode = c.mode;
        o.pickedDate = QDate(2024, 3, 10);
        o.timeOfDay = QTime(14, 30);
        EXPECT_EQ(o.effectiveDate(), c.expected) << int(c.mode);
        EXPECT_EQ(o.effectiveDateTime(), QDateTime(c.expected, QTime(14, 30))) << int(c.mode);
    }
}

TEST(TransferRunOrder, TickedStepsRunInTableOrder) {
    // Every step in table order. The cases below pick entries by index, for example all[8] for
    // articles and all[10] for news.
    const QStringList all = {"Land_Transfer/Länder",
                             "Hole_Adressen_Ab/Adressänderungen aus dem Shop holen",
                             "Adressen_Transfer/Kunden",
                             "Adressen_Transfer/Lieferanten",
                             "Adressen_Transfer/Interessenten",
                             "Zahlarten_Transfer/Zahlungsarten",
                             "Versandarten/Versandarten",
                             "Waren_Transfer/Warengruppen",
                             "Artikel_Transfer/Artikel",
                             "Sonderpreise_Transfer/Sonderpreise",
                             "News_Transfer/News",
                             "FAQ_Transfer/FAQ",
                             "NewsLetter_Transfer/Newsletteradressen"};
    const struct {
        const char* name;
        std::function<void(TransferOptions&)> tick;
        QList<RunStep> unregistered;
        QStringList expected;
        QList<TransferKind> skipped;
        int exitStatus;
    } cases[] = {
        {"initial state", [](TransferOptions&) {}, {}, {all[1]}, {}, 0},
        {"everything", [](TransferOptions& o) { o.setAllKinds(true); }, {}, all, {}, 0},
        {"nothing", [](TransferOptions& o) { o = NothingTicked(); }, {}, {}, {}, 0},
        {"groups unticked, articles ticked",
         [](TransferOptions& o) {
             o = NothingTicked();
             o.articles = true;
             o.news = true;
         },
         {},
         {all[8], all[10]},
         {},
         0},
        {"steps without a transfer are skipped and reported",
         [](TransferOptions& o) { o.setAllKinds(true); },
         {RunStep::AddressChanges, RunStep::Customers, RunStep::Suppliers, RunStep::Prospects,
          RunStep::PaymentTypes, RunStep::SpecialPrices},
         {all[0], all[6], all[7], all[8], all[10], all[11], all[12]},
         {TransferKind::AddressChanges, TransferKind::Customers, TransferKind::Suppliers,
          TransferKind::Prospects, TransferKind::PaymentTypes, TransferKind::SpecialPrices},
         1},
        {"an unticked step without a transfer is no fault",
         [](TransferOptions& o) {
             o = NothingTicked();
             o.news = true;
         },
         {RunStep::Customers},
         {all[10]},
         {},
         0},
    };
    // A fresh harness for each case. Every run reports "starte" first, starts and finishes once,
    // and ends with the single message "fertig".
    for (const auto& c : cases) {
        RunHarness h;
        StepScript script;
        ScriptAllSteps(h.run, script, c.unregistered);
        TransferOptions options;
        c.tick(options);
        EXPECT_EQ(h.run.start(options), WaWiShopRun::StartResult::Finished) << c.name;
        EXPECT_EQ(script.calls, c.expected) << c.name;
        EXPECT_EQ(h.run.summary().skippedSteps, c.skipped) << c.name;
        EXPECT_EQ(h.run.summary().exitStatus(), c.exitStatus) << c.name;
        EXPECT_EQ(h.prompt.messages, QStringList{"fertig"}) << c.name;
        EXPECT_EQ(h.observer.statuses.value(0), "starte") << c.name;
        EXPECT_EQ(h.observer.started, 1) << c.name;
        EXPECT_EQ(h.observer.finished, 1) << c.name;
        int warnings = 0;
        for (const LogEntry& e : h.ctx.log.entries())
            warnings += e.level == LogLevel::Warning && e.text.contains("übersprungen");
        EXPECT_EQ(warnings, c.skipped.size()) << c.name;
    }
}

// Both ticked steps see the same effective date: 1990-01-01 for AllData and the picked date
// otherwise.
TEST(TransferRunOrder, StepsSeeTheEffectiveDate) {
    const struct {
        DateMode mode;
        QDate expected;
    } cases[] = {{DateMode::AllData, QDate(1990, 1, 1)},
                 {DateMode::None, QDate(2023, 5, 6)},
                 {DateMode::Since, QDate(2023, 5, 6)}};
    for (const auto& c : cases) {
        RunHarness h;
        StepScript script;
        ScriptAllSteps(h.run, script);
        TransferOptions options = NothingTicked();
        options.news = options.faq = true;
        options.dateMode = c.mode;
        options.pickedDate = QDate(2023, 5, 6);
        h.run.start(options);
        EXPECT_EQ(script.dates, (QList<QDate>{c.expected, c.expected})) << int(c.mode);
    }
}

// What one step does to the run: stop it, fail, or try to start or close it.
TEST(TransferRunControl, StopFailuresAndSecondStarts) {
    // The steps that follow Articles in table order. Whether they ran shows whether the event at
    // Articles ended the run.
    const QStringList after = {"Sonderpreise_Transfer/Sonderpreise", "News_Transfer/News",
                               "FAQ_Transfer/FAQ", "NewsLetter_Transfer/Newsletteradressen"};
    const struct {
        const char* name;
        RunStep at;
        std::function<void(WaWiShopRun&, TransferContext&)> act;
        bool laterStepsRun;
        QStringList scratch;
        QStringList messages;
        int closed;
        bool aborted;
    } cases[] = {
        {"STOP during the articles",
         RunStep::Articles,
         [](WaWiShopRun& run, TransferContext&) { run.requestStop(); },
         false,
         {},
         {"fertig"},
         0,
         false},
        {"an error in a later step is recorded and the run goes on",
         RunStep::Articles,
         [](WaWiShopRun&, TransferContext&) { throw DataSetError("Feld 'Preis' fehlt"); },
         true,
         {"Systemfehler: Feld 'Preis' fehlt"},
         {"fertig"},
         0,
         false},
        {"any other error too",
         RunStep::Articles,
         [](WaWiShopRun&, TransferContext&) { throw std::runtime_error("kaputt"); },
         true,
         {"Systemfehler: kaputt"},
         {"fertig"},
         0,
         false},
        {"an error in a row's values is named a data error",
         RunStep::Articles,
         [](WaWiShopRun&, TransferContext&) {
             throw TransferDataError("Artikel T-1: kein Umsatzsteuersatz zum Schlüssel 9");
         },
         true,
         {"Datenfehler: Artikel T-1: kein Umsatzsteuersatz zum Schlüssel 9"},
         {"fertig"},
         0,
         false},
        {"an error in the first step ends the run with its message",
         RunStep::Countries,
         [](WaWiShopRun&, TransferContext&) { throw DataSetError("laender4.xml beschädigt"); },
         false,
         {},
         {"laender4.xml beschädigt"},
         0,
         true},
        {"a second start is refused",
         RunStep::Articles,
         [](WaWiShopRun& run, TransferContext& ctx) {
             EXPECT_EQ(run.start(ctx.options), WaWiShopRun::StartResult::Busy);
             EXPECT_TRUE(run.running());
             EXPECT_FALSE(run.deletePictures());
         },
         true,
         {},
         {"fertig"},
         0,
         false},
        {"closing during the run only requests the stop",
         RunStep::Articles,
         [](WaWiShopRun& run, TransferContext&) { EXPECT_FALSE(run.requestClose()); },
         false,
         {},
         {},
         1,
         false},
    };
    for (const auto& c : cases) {
        RunHarness h;
        StepScript script;
        ScriptAllSteps(h.run, script);
        // Only the case's step acts; every other step just records.
        script.action = [&](RunStep step, TransferContext& ctx) {
            if (step == c.at)
                c.act(h.run, ctx);
        };
        TransferOptions options;
        options.setAllKinds(true);
        ASSERT_EQ(h.run.start(options), WaWiShopRun::StartResult::Finished) << c.name;
        for (const QString& step : after)
            EXPECT_EQ(script.calls.contains(step), c.laterStepsRun) << c.name << step.toStdString();
        EXPECT_EQ(h.run.scratch(), c.scratch) << c.name;
        EXPECT_EQ(h.observer.scratch, c.scratch) << c.name;
        EXPECT_EQ(h.prompt.messages, c.messages) << c.name;
        EXPECT_EQ(h.observer.closed, c.closed) << c.name;
        EXPECT_EQ(h.run.summary().aborted, c.aborted) << c.name;
        EXPECT_FALSE(h.ctx.StopRequested) << c.name;
        EXPECT_FALSE(h.run.running()) << c.name;
        EXPECT_EQ(h.observer.finished, 1) << c.name;
        // The exit status is 0 only with an empty scratch list and no abort.
        EXPECT_EQ(h.run.summary().exitStatus(), c.scratch.isEmpty() && !c.aborted ? 0 : 1)
            << c.name;
        // The run can start again afterwards.
        script.action = nullptr;
        // After each outcome, the run must accept a new start, so its running and stop state have
        // been reset.
        EXPECT_EQ(h.run.start(NothingTicked()), WaWiShopRun::StartResult::Finished) << c.name;
    }
}

// The schema check fails, so no step runs and the exit status is 2. An interactive run opens the
// settings once and then shows "fertig". An unattended run opens no settings window and closes
// instead.
TEST(TransferRunControl, ShopWithoutAnswer) {
    for (const bool unattended : {false, true}) {
        RunHarness h;
        StepScript script;
        ScriptAllSteps(h.run, script);
        int settingsShown = 0;
        h.run.setSchemaCheck([] { return false; });
        h.run.setSettingsAction([&] { ++settingsShown; });
        TransferOptions options;
        options.setAllKinds(true);
        options.tag = unattended ? TransferOptions::UnattendedTag : 0;
        h.run.start(options);
        EXPECT_TRUE(script.calls.isEmpty());
        QStringList expected = {RunMessages::noShopConnection()};
        if (!unattended)
            expected.append("fertig");
        EXPECT_EQ(h.prompt.messages, expected);
        // The settings window would wait for a person.
        EXPECT_EQ(settingsShown, unattended ? 0 : 1);
        EXPECT_EQ(h.observer.closed, unattended ? 1 : 0);
        EXPECT_EQ(h.run.summary().exitStatus(), 2);
    }
}

// Both source files map to the safe name gr_ne__pfel.jpg: lower case, with ü, the space and Ä each
// turned into an underscore. The file listed later overwrites the earlier one. The missing
// fehlt.jpg is counted as skipped, and the two existing files as inserted.
TEST(TransferRunPictures, CopiedIntoThePictureFolderAtTheEnd) {
    const struct {
        const char* name;
        bool pictures;
        int tag;
        bool stop;
        QStringList messages;
        const char* copied; // content of gr_ne__pfel.jpg afterwards
    } cases[] = {
        {"later file of the same safe name wins",
         true,
         0,
         false,
         {RunMessages::pictureReminder(), "fertig"},
         "zweites"},
        {"unattended: no reminder, no fertig",
         true,
         TransferOptions::UnattendedTag,
         false,
         {},
         "zweites"},
        {"pictures unticked", false, 0, false, {"fertig"}, "<none>"},
        {"stopped", true, 0, true, {"fertig"}, "<none>"},
    };
    for (const auto& c : cases) {
        RunHarness h;
        StepScript script;
        ScriptAllSteps(h.run, script);
        const QString dir = h.ctx.folders.ProgramDir;
        WriteFile(dir + "bilder/Grüne Äpfel.JPG", "erstes");
        WriteFile(dir + "andere/grüne äpfel.jpg", "zweites");
        script.action = [&](RunStep, TransferContext& ctx) {
            ctx.app.PictureList.append(dir + "bilder/Grüne Äpfel.JPG");
            ctx.app.PictureList.append(dir + "fehlt.jpg");
            ctx.app.PictureList.append(dir + "andere/grüne äpfel.jpg");
            if (c.stop)
                ctx.app.StopRequested = true;
        };
        TransferOptions options = NothingTicked();
        options.news = true;
        options.pictures = c.pictures;
        options.tag = c.tag;
        // A blank picture folder is replaced by the shop folder's abilder/ subfolder, as the next
        // check requires.
        h.ctx.folders.PictureDir = "  ";
        h.run.start(options);
        EXPECT_EQ(h.ctx.folders.PictureDir, h.ctx.folders.ShopDir + "abilder/") << c.name;
        EXPECT_EQ(ReadFile(h.ctx.folders.PictureDir + "gr_ne__pfel.jpg"), c.copied) << c.name;
        EXPECT_EQ(h.prompt.messages, c.messages) << c.name;
        // Unticked pictures or a stop leave nothing copied and no picture status. Only a full
        // collection ends at 100 percent progress.
        if (c.pictures && !c.stop) {
            EXPECT_EQ(h.observer.statuses.last(), "Bilder sammeln und bereitstellen") << c.name;
            EXPECT_EQ(h.observer.lastProgress, 100) << c.name;
            EXPECT_EQ(h.run.summary()[TransferKind::Pictures].inserted, 2) << c.name;
            EXPECT_EQ(h.run.summary()[TransferKind::Pictures].skipped, 1) << c.name;
        }
    }
}

// With default options, pictures are ticked and the old list is cleared at the start. The only
// step that runs collects nothing, so no reminder is shown.
TEST(TransferRunPictures, ReminderOnlyWhenPicturesWereCollected) {
    RunHarness h;
    StepScript script;
    ScriptAllSteps(h.run, script);
    h.ctx.PictureList.append("alt.jpg"); // cleared at the start when pictures are ticked
    h.run.start(TransferOptions());
    EXPECT_EQ(script.calls, QStringList{"Hole_Adressen_Ab/Adressänderungen aus dem Shop holen"});
    EXPECT_EQ(h.prompt.messages, QStringList{"fertig"});
}

TEST(TransferSummary, ExecCountsIntoItsKind) {
    RunSummary summary;
    summary[TransferKind::News].inserted = 2;
    for (int i = 0; i < 8; ++i)
        summary.addError(TransferKind::News, QString::number(i));
    EXPECT_EQ(summary[TransferKind::News].firstErrors.size(), KindSummary::keptErrors);
    summary.schemaChecked = true;
    EXPECT_EQ(summary.exitStatus(), 0);
    summary[TransferKind::Articles].failed = 1;
    EXPECT_EQ(summary.exitStatus(), 1);
    EXPECT_EQ(summary.totalFailed(), 1);
    // Only kinds with something to report get a line, Artikel before News.
    const QStringList lines = summary.reportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Artikel: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("News: gelesen 0, eingefügt 2")) << lines[1].toStdString();
}

// addValue applies the shop text rule and then SQL doubling: a double quote becomes two
// apostrophes and then four, and CR LF becomes <br>. A numeric "2,50" becomes 2.50, and empty or
// blank values become NULL. addQuoted only escapes the backslash and the apostrophe. InsertOnly
// columns appear only in the insert lists, and UpdateOnly columns only in the assignments.
TEST(TransferStatements, BuilderLists) {
    StatementBuilder row;
    row.addLiteral("zaehler", "17");
    row.addValue("bezeichnung", "Tom's \"Tee\"\r\nneu", false);
    row.addValue("preis", "2,50", true);
    row.addValue("leer", "", false);
    row.addValue("zahl", "  ", true);
    row.addQuoted("link1", "a\\b'c");
    row.addLiteral("kfmwg", "17", StatementBuilder::InsertOnly);
    row.addLiteral("nur", "1", StatementBuilder::UpdateOnly);
    EXPECT_EQ(row.columnList(), "zaehler,bezeichnung,preis,leer,zahl,link1,kfmwg");
    EXPECT_EQ(row.valueList(), "17,'Tom''s ''''Tee''''<br>neu',2.50,NULL,NULL,'a\\\\b''c',17");
    EXPECT_EQ(row.assignmentList(),
              "zaehler=17,bezeichnung='Tom''s ''''Tee''''<br>neu',preis=2.50,leer=NULL,"
              "zahl=NULL,link1='a\\\\b''c',nur=1");
    EXPECT_EQ(row.insertStatement("t"),
              "insert into t (" + row.columnList() + ") values (" + row.valueList() + ")");
    EXPECT_EQ(row.updateStatement("t", "zaehler=17"),
              "UPDATE t SET " + row.assignmentList() + " WHERE zaehler=17");
    // Column names are matched case-insensitively.
    EXPECT_TRUE(row.hasColumn("BEZEICHNUNG"));
    // A builder with no columns produces no update statement at all.
    EXPECT_EQ(StatementBuilder().updateStatement("t", "x=1"), "");
    // A value that is no number cannot leave its literal in a numeric column.
    StatementBuilder hostile;
    // A non-number in a numeric column is quoted, so it stays one string literal.
    hostile.addValue("zahl", "1); DROP TABLE t; --", true);
    EXPECT_TRUE(hostile.valueList().startsWith("'")) << hostile.valueList().toStdString();

    for (const FieldType type :
         {FieldType::SmallInt, FieldType::Integer, FieldType::Word, FieldType::Boolean,
          FieldType::Float, FieldType::AutoInc, FieldType::LargeInt})
        EXPECT_TRUE(IsNumericShopColumn(type)) << int(type);
    for (const FieldType type :
         {FieldType::String, FieldType::Memo, FieldType::Date, FieldType::DateTime})
        EXPECT_FALSE(IsNumericShopColumn(type)) << int(type);
}
