// Rows an unattended run could not bring into the shop, kept for the next runs: the list file,
// the next run sending them beside the changes, and the watermark moving on meanwhile.

#include "CatalogueTestSupport.h"

#include "app/HeadlessRun.h"
#include "app/ProgramCore.h"
#include "app/UnattendedRun.h"
#include "transfer/TransferContext.h"
#include "transfer/trust/DryRun.h"
#include "transfer/trust/Reconciliation.h"
#include "transfer/trust/RepairList.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

TEST(RepairListFile, RoundTripOwnerOnlyAndBadInput) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nacharbeit.json");
    RepairList empty;
    EXPECT_TRUE(empty.load(path)) << "no file: nothing to repair";
    EXPECT_TRUE(empty.isEmpty());

    RepairList list;
    list["articles"].send = {3, 1};
    list["articles"].remove = {9};
    list["articles"].run = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    list["articles"].covered = true;
    list["product_groups"];
    ASSERT_TRUE(list.save(path));
    EXPECT_EQ(QFileInfo(path).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    RepairList back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.value("articles").send, QSet<qint64>({1, 3}));
    EXPECT_EQ(back.value("articles").remove, QSet<qint64>({9}));
    EXPECT_EQ(back.value("articles").run, list["articles"].run);
    EXPECT_TRUE(back.value("articles").covered);
    EXPECT_EQ(back.reportLines(),
              QStringList({"Nacharbeit Artikel: erneut senden 2 (1, 3) entfernen 1 (9)"}));

    for (const char* bad : {"{", "[]", R"({"articles":[]})", R"({"articles":{"send":"1"}})",
                            R"({"articles":{"remove":["x"]}})"}) {
        SCOPED_TRACE(bad);
        WriteBytes(path, bad);
        QString error;
        EXPECT_FALSE(back.load(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(back.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(bad)) << "reading loses nothing";
    }
}

class RepairRunTest : public CatalogueTest {};

// A run ends with a rejected article, one whose values cannot be built and a shop row no
// article puts there: they are listed, and the next run (whose changes hold none of them) sends
// the first again, removes the surplus row and keeps the third listed.
TEST_F(RepairRunTest, FailedMissingAndSurplusRowsGoWithTheNextRun) {
    ctx->client.ClientNetPrices[2] = true;
    run->setReconciliation(true);
    const QString listPath = RepairList::filePath(*ctx);
    for (const bool gateway : {true, false}) {
        SCOPED_TRACE(gateway ? "gateway" : "direct");
        QFile::remove(listPath);
        useEmptyWawi();
        switchShopDatabase(gateway ? "gateway" : "direct");
        gateway ? useGateway() : useDirect();
        group(1, 0, "Tee");
        insertWawi("MWST",
                   {{"Nummer", 1}, {"Datum", QDate(2007, 1, 1)}, {"MwST", 16.0}, {"NMwST", 19.0}});
        article(401, "R-1");
        article(402, "BAD-2");
        article(403, "F-3", {{"Umsatzsteuer", 9}, {"VK2", 5.0}}); // no VAT row for a net price
        shopExec("INSERT INTO artikel (zaehler,artikelnummer) VALUES (499,'X-9')");
        shopExec("INSERT INTO wgruppen (zaehler,bezeichnung) VALUES (99,'weg')");
        shopExec("ALTER TABLE artikel ADD CONSTRAINT kein_bad CHECK (bezeichnung NOT LIKE "
                 "'Artikel BAD%')");

        TransferOptions options = CatalogueOptions(true, true, DateMode::Since);
        options.tag = TransferOptions::UnattendedTag;
        runOnce(options);
        RepairOutcome outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
        EXPECT_EQ(run->summary().exitStatus(), 1);
        // The report names the rows as the merchant knows them, the key beside.
        const QStringList checked = run->reconciliation().reportLines();
        EXPECT_TRUE(checked.contains("  sollten nicht im Shop sein (1): X-9 (499)"))
            << checked.join('\n').toStdString();
        EXPECT_TRUE(checked.contains("  sollten nicht im Shop sein (1): weg (99)"));
        EXPECT_TRUE(outcome.covered) << outcome.lines.join('\n').toStdString();
        EXPECT_EQ(outcome.lines,
                  QStringList({"Nacharbeit Artikel: erneut senden 2 (402, 403) entfernen 1 (499)",
                               "Nacharbeit Warengruppen: entfernen 1 (99)"}));

        // The next run's changes hold a new article only; the shop takes every article now.
        shopExec("ALTER TABLE artikel DROP CONSTRAINT kein_bad");
        article(404, "R-4", {{"Update", QDateTime(QDate(2024, 7, 1), QTime(8, 0))}});
        options.pickedDate = QDate(2024, 6, 1);
        // The deletion guard's dry run sees the removal.
        DryRunRecord record;
        {
            DryRunScope scope(*executor, *wawi, record);
            runOnce(options);
        }
        QStringList plan;
        for (const DryRunRecord::Item& item : record.shop)
            plan.append(item.sent);
        EXPECT_TRUE(plan.contains("DELETE FROM artikel WHERE zaehler IN (499)"))
            << plan.join('\n').toStdString();
        EXPECT_TRUE(plan.contains("DELETE FROM wgruppen WHERE zaehler IN (99)"));

        runOnce(options);
        EXPECT_EQ(run->summary()[TransferKind::Articles].read, 3) << "402, 403 and 404";
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        EXPECT_EQ(db.column("SELECT zaehler FROM artikel ORDER BY zaehler"),
                  QStringList({"401", "402", "404"}));
        EXPECT_EQ(db.column("SELECT zaehler FROM wgruppen"), QStringList{"1"});
        outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
        EXPECT_TRUE(outcome.covered);
        EXPECT_EQ(outcome.lines, QStringList({"Nacharbeit Artikel: erneut senden 1 (403)"}));
    }
}

// The unattended run moves its watermark on when every failure is on the list, and keeps it
// when a failure has no key.
TEST(RepairWatermark, MovesOnOnlyWhenEveryFailureIsListed) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("SHOPMOD_HOME", home.path().toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("SHOPMOD_HOME"); });
    // A failed step, and a statement whose answer never came (the shop may or may not hold it).
    const auto start = [&](bool keyed, bool unknownOutcome = false) {
        ProgramCore core(nullptr, home.filePath("registry.ini"));
        core.commandLine = ParseCommandLine({"-AUTO"});
        core.run.setSchemaCheck([] { return true; });
        core.run.setReconciliation(false);
        for (const RunStepRow& row : RunStepTable()) {
            core.run.registerStep(row.step, [keyed, unknownOutcome, row](TransferContext& ctx) {
                if (row.step != RunStep::Articles)
                    return;
                StepRepairs repairs(ctx, "articles", {TransferKind::Articles});
                if (unknownOutcome)
                    ctx.summary.addUnknown(TransferKind::Articles, "UPDATE artikel SET x=1");
                else
                    ctx.systemError(TransferKind::Articles, "Testfehler");
                if (keyed)
                    repairs.failed(7);
                repairs.finish();
            });
        }
        return RunHeadless(core, QString(), [](const QString&) {});
    };
    const auto watermark = [&] {
        AppContext ctx(home.filePath("registry.ini"));
        ctx.folders.ProgramDir = home.path() + u'/';
        return ReadAutoWatermark(ctx);
    };
    EXPECT_EQ(start(false), 1);
    EXPECT_FALSE(watermark().isValid());
    EXPECT_EQ(start(false, true), 1);
    EXPECT_FALSE(watermark().isValid());
    EXPECT_EQ(start(true, true), 1);
    EXPECT_TRUE(watermark().isValid());
    RepairList list;
    ASSERT_TRUE(list.load(home.filePath("Nacharbeit.json")));
    EXPECT_EQ(list.value("articles").send, QSet<qint64>({7}));
    EXPECT_EQ(start(true), 1);
    ASSERT_TRUE(list.load(home.filePath("Nacharbeit.json")));
    EXPECT_EQ(list.value("articles").send, QSet<qint64>({7}));

    // A list that cannot be read is set aside whole, and a new one written.
    WriteBytes(home.filePath("Nacharbeit.json"), "{kaputt");
    EXPECT_EQ(start(true), 1);
    QFile aside(home.filePath("Nacharbeit.json.unlesbar"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{kaputt"));
    ASSERT_TRUE(list.load(home.filePath("Nacharbeit.json")));
    EXPECT_EQ(list.value("articles").send, QSet<qint64>({7}));
}

class AddressRepairTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        QFile::remove(RepairList::filePath(*ctx));
        useEmptyWawi();
        useDirect();
        run->setReconciliation(true);
    }

    // An address of client 1 of the given kind.
    void address(int key, int kind, const QString& number, const QDateTime& changed) {
        insertWawi("Adressen", {{"Adresse", key},
                                {"Art", kind},
                                {"Mandant", 1},
                                {"Nummer", number},
                                {"Name", "Name " + number},
                                {"E-Mail", number.toLower() + "@example.org"},
                                {"Update", changed}});
    }

    static TransferOptions unattended() {
        TransferOptions o;
        o.addressChanges = false;
        o.pictures = false;
        o.dateMode = DateMode::Since;
        o.pickedDate = QDate(2024, 6, 1);
        o.tag = TransferOptions::UnattendedTag;
        return o;
    }

    QStringList shopKeys(const QString& sql) {
        return servers().connect(ctx->settings.SQL_Data).column(sql);
    }
};

// A customer the shop refuses, a customer and a supplier unchanged since the date but missing in
// the shop, and a shop address no address puts there: the report names them by number, each
// kind's list holds its own, and the next run, whose changes hold none of them, repairs all.
TEST_F(AddressRepairTest, FailedMissingAndSurplusAddressesGoWithTheNextRun) {
    const QDateTime recent(QDate(2024, 7, 1), QTime(8, 0));
    const QDateTime old(QDate(2024, 1, 1), QTime(8, 0));
    address(11, 0, "K-11", recent);
    address(12, 0, "K-BAD", recent);
    address(13, 0, "K-13", old);
    address(21, 1, "L-21", old);
    shopExec("INSERT INTO adressen (adresse,art,nummer) VALUES (99,0,'X-99')");
    shopExec("ALTER TABLE adressen ADD CONSTRAINT kein_bad CHECK (nummer <> 'K-BAD')");
    TransferOptions options = unattended();
    options.customers = true;
    options.suppliers = true;

    runOnce(options);
    EXPECT_EQ(run->summary().exitStatus(), 1);
    const QStringList lines = run->reconciliation().reportLines();
    EXPECT_TRUE(lines.contains("  fehlen im Shop (3): K-BAD (12), K-13 (13), L-21 (21)"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("  sollten nicht im Shop sein (1): X-99 (99)"))
        << lines.join('\n').toStdString();
    RepairOutcome outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
    EXPECT_TRUE(outcome.covered) << outcome.lines.join('\n').toStdString();
    EXPECT_EQ(outcome.lines,
              QStringList({"Nacharbeit Kunden: erneut senden 2 (12, 13) entfernen 1 (99)",
                           "Nacharbeit Lieferanten: erneut senden 1 (21)"}));

    // The deletion guard's dry run sees the removal.
    DryRunRecord record;
    {
        DryRunScope scope(*executor, *wawi, record);
        runOnce(options);
    }
    QStringList plan;
    for (const DryRunRecord::Item& item : record.shop)
        plan.append(item.sent);
    EXPECT_TRUE(plan.contains("DELETE FROM adressen WHERE adresse IN (99)"))
        << plan.join('\n').toStdString();

    shopExec("ALTER TABLE adressen DROP CONSTRAINT kein_bad");
    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::Customers].read, 3) << "11 changed, 12 and 13 listed";
    EXPECT_EQ(run->summary()[TransferKind::Suppliers].read, 1);
    EXPECT_EQ(shopKeys("SELECT CONCAT(adresse,':',nummer) FROM adressen ORDER BY adresse"),
              QStringList({"11:K-11", "12:K-BAD", "13:K-13", "21:L-21"}));
    EXPECT_FALSE(run->reconciliation().differences())
        << run->reconciliation().reportLines().join('\n').toStdString();
    outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
    EXPECT_TRUE(outcome.covered);
    EXPECT_EQ(outcome.lines, QStringList());
}

// A special price the shop refuses goes again with the next run, though it is no change then;
// a second refusal keeps it listed without holding anything else back.
TEST_F(AddressRepairTest, FailedSpecialPriceGoesWithTheNextRun) {
    address(11, 0, "K-11", QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
    const auto price = [&](int key, int article, double quantity, double value) {
        insertWawi("Rabatt", {{"Zaehler", key},
                              {"Mandant", 1},
                              {"Adresse", 11},
                              {"Art", 0},
                              {"Artikel", article},
                              {"Warengruppe", 0},
                              {"Menge", quantity},
                              {"Preis", value},
                              {"Rabatt", 0.0},
                              {"Update", QDateTime(QDate(2024, 7, 1), QTime(8, 0))}});
    };
    price(1, 501, 1, 5.0);
    price(2, 502, 13, 6.0);
    shopExec("ALTER TABLE sonderpreise ADD CONSTRAINT keine_13 CHECK (menge <> 13)");
    TransferOptions options = unattended();
    options.specialPrices = true;
    const auto shopRows = [&] {
        return shopKeys("SELECT CONCAT(kunde,'/',artikel,'/',menge,'/',preis) FROM sonderpreise "
                        "ORDER BY artikel");
    };

    runOnce(options);
    EXPECT_EQ(run->summary().exitStatus(), 1);
    RepairOutcome outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
    EXPECT_TRUE(outcome.covered) << outcome.lines.join('\n').toStdString();
    EXPECT_EQ(outcome.lines, QStringList({"Nacharbeit Sonderpreise: erneut senden 1 (2)"}));
    EXPECT_EQ(shopRows(), QStringList({"11/501/1/5"}));

    // Refused again: still listed, and still covered.
    options.pickedDate = QDate(2024, 8, 1);
    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::SpecialPrices].read, 1) << "only the listed one";
    outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
    EXPECT_TRUE(outcome.covered);
    EXPECT_EQ(outcome.lines, QStringList({"Nacharbeit Sonderpreise: erneut senden 1 (2)"}));

    shopExec("ALTER TABLE sonderpreise DROP CONSTRAINT keine_13");
    runOnce(options);
    EXPECT_EQ(run->summary().exitStatus(), 0);
    EXPECT_EQ(shopRows(), QStringList({"11/501/1/5", "11/502/13/6"}));
    outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
    EXPECT_TRUE(outcome.covered);
    EXPECT_EQ(outcome.lines, QStringList());
}

// More rows missing than the report shows: the list takes every one of them, so the run is
// covered and the next run brings them all.
TEST_F(RepairRunTest, LongMissingListIsListedWhole) {
    QFile::remove(RepairList::filePath(*ctx));
    useEmptyWawi();
    useDirect();
    run->setReconciliation(true);
    group(1, 0, "Tee");
    insertWawi("MWST",
               {{"Nummer", 1}, {"Datum", QDate(2007, 1, 1)}, {"MwST", 16.0}, {"NMwST", 19.0}});
    for (int i = 1; i <= 60; ++i)
        article(1000 + i, QString("A-%1").arg(i, 3, 10, QChar('0')));
    TransferOptions options = CatalogueOptions(true, true, DateMode::Since);
    options.pickedDate = QDate(2024, 6, 1); // after every row's change
    options.tag = TransferOptions::UnattendedTag;

    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::Articles].read, 0);
    const QStringList lines = run->reconciliation().reportLines();
    const QStringList missing = lines.filter("fehlen im Shop (60): ");
    ASSERT_EQ(missing.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(missing[0].startsWith("  fehlen im Shop (60): A-001 (1001), A-002 (1002), "));
    EXPECT_TRUE(missing[0].endsWith("A-050 (1050), …")) << missing[0].toStdString();
    EXPECT_TRUE(lines.contains("  fehlen im Shop (1): Tee (1)")) << lines.join('\n').toStdString();
    const RepairOutcome outcome = RecordRepairs(*ctx, run->summary(), run->reconciliation());
    EXPECT_TRUE(outcome.covered) << outcome.lines.join('\n').toStdString();
    RepairList list;
    ASSERT_TRUE(list.load(RepairList::filePath(*ctx)));
    EXPECT_EQ(list.value("articles").send.size(), 60);
    EXPECT_EQ(list.value("product_groups").send, QSet<qint64>({1}));

    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::Articles].read, 60);
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM artikel").toInt(), 60);
    EXPECT_FALSE(run->reconciliation().differences())
        << run->reconciliation().reportLines().join('\n').toStdString();
    EXPECT_TRUE(RecordRepairs(*ctx, run->summary(), run->reconciliation()).lines.isEmpty());
}
