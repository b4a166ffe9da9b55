// The catalogue run on the demo data: both paths give the same shop, a second run sends only
// what changed, STOP and a lost connection during the article step.

#include "CatalogueTestSupport.h"

#include "shopdb/StatementLog.h"
#include "transfer/ValueConversion.h"
#include "transfer/trust/DryRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

namespace {

// Each entry names a shop table, the ORDER BY text its dump uses, and the columns left out of the
// comparison. The dumps of two runs are compared on the remaining columns only.
const TableDump kCatalogueTables[] = {
    {"wgruppen", "zaehler", {}},
    {"artikel", "zaehler", {}},
    {"waverbindung", "artikel,warengruppe,stufe", {"zaehler"}},
    {"sonderpreise", "kunde,artikel,menge", {"id"}},
    {"varianten", "id", {}},
    {"laender", "1", {}},
    {"versand", "1", {}},
    {"nachgewicht", "1", {}},
    {"news", "1", {"datum"}},
    {"faq_gruppe", "1", {}},
    {"faq_thema", "1", {}},
    {"newsletter", "1", {}},
    {"newsletter_not", "1", {}},
};

// Starts from groups and articles ticked with the given date mode, then ticks every other
// catalogue kind, so one run writes every table listed in kCatalogueTables.
TransferOptions DemoOptions(DateMode mode) {
    TransferOptions o = CatalogueOptions(true, true, mode);
    o.variants = true;
    o.countries = o.shipping = o.news = o.faq = o.newsletter = true;
    return o;
}

} // namespace

class CatalogueRunTest : public CatalogueTest {
protected:
    // When the base SetUp marks the test skipped, it returns before connecting the demo client, so
    // a skipped test touches no merchandise-management database.
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        useDemoClient();
    }

    // Dumps exactly the tables above, keyed by table name, so a whole shop can be compared with
    // one EXPECT_EQ or table by table.
    QMap<QString, QStringList> dumps() { return CatalogueTest::dumps(kCatalogueTables); }

    // Every scratch line is an article whose VAT code has no row (the demo has some).
    void expectOnlyMissingVatErrors() {
        // An empty scratch list passes. Any scratch line with other text fails, and the line is
        // printed.
        for (const QString& line : run->scratch())
            EXPECT_TRUE(line.contains("kein Umsatzsteuersatz zum Schlüssel 9"))
                << line.toStdString();
    }
};

TEST_F(CatalogueRunTest, DirectAndGatewayGiveTheSameShop) {
    const TransferOptions options = DemoOptions(DateMode::Complete);
    // The gateway run goes first, into the current shop database, and its dumps become the
    // reference that the direct run must match.
    useGateway();
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    expectOnlyMissingVatErrors();
    const QMap<QString, QStringList> viaGateway = dumps();
    // These minimum row counts keep the two paths from passing by agreeing on a shop that is empty
    // or nearly empty.
    EXPECT_GT(viaGateway["artikel"].size(), 100);
    EXPECT_GT(viaGateway["varianten"].size(), 20);
    EXPECT_GT(viaGateway["sonderpreise"].size(), 20);
    EXPECT_GT(viaGateway["waverbindung"].size(), 10);

    // The direct run writes a shop database of its own, so its dumps hold no rows from the gateway
    // run.
    switchShopDatabase("direct");
    useDirect();
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    const QMap<QString, QStringList> direct = dumps();
    // Compares table by table, so a difference names its table.
    for (const TableDump& t : kCatalogueTables)
        EXPECT_EQ(direct[t.table], viaGateway[t.table]) << t.table;

    // Names with quotes, backslashes and umlauts arrive by the text rule; rich text as text.
    TestConnection wawiDb = servers().connect(wawiDatabase);
    TestConnection shopDb = servers().connect(ctx->settings.SQL_Data);
    QSqlQuery names = wawiDb.exec("SELECT Artikel, Bezeichnung FROM Artikel");
    QHash<QString, QString> wawiNames;
    while (names.next())
        wawiNames.insert(names.value(0).toString(), names.value(1).toString());
    QSqlQuery shop = shopDb.exec("SELECT zaehler, bezeichnung FROM artikel");
    int odd = 0;
    while (shop.next()) {
        QString expected = wawiNames.value(shop.value(0).toString());
        // Counts the names that hold a quote or a backslash. Requiring more than ten of them at
        // the end makes sure the escaping was really exercised.
        odd += expected.contains('\'') || expected.contains('"') || expected.contains('\\');
        // The expected stored form turns each double quote into two single quotes and keeps every
        // other character. For example, a name 12" Kanne is expected as 12'' Kanne.
        expected.replace("\"", "''");
        EXPECT_EQ(shop.value(1).toString(), expected);
    }
    EXPECT_GT(odd, 10);
    // A long text still holding the rtf1 marker would mean rich text was stored unconverted.
    EXPECT_EQ(shopDb.value("SELECT COUNT(*) FROM artikel WHERE langtext LIKE '%rtf1%'").toInt(), 0);
    // Inside the SQL literal, each '' is one quote. The pattern therefore looks for two single
    // quotes around Klassiker, next to the <br> and <b> markup that the rich text became.
    EXPECT_GT(shopDb
                  .value("SELECT COUNT(*) FROM artikel WHERE langtext LIKE "
                         "'%<br>Der ''''Klassiker''''%<b>Neu im Sortiment!</b> Jetzt%'")
                  .toInt(),
              0);
    // The C++ escapes leave four backslashes in the SQL. MySQL's string escaping makes two of
    // them, and LIKE escaping makes one, so this matches C:\Tee stored with a single backslash.
    EXPECT_GT(
        shopDb.value("SELECT COUNT(*) FROM artikel WHERE langtext LIKE '%C:\\\\\\\\Tee%'").toInt(),
        0)
        << "the backslash of a rich text";
}

TEST_F(CatalogueRunTest, ChangesSinceSendOnlyChangedRows) {
    useDirect();
    runOnce(DemoOptions(DateMode::Complete));
    const QMap<QString, QStringList> first = dumps();

    // The demo data was last changed on 2 June 2025.
    TransferOptions since = DemoOptions(DateMode::Since);
    // The picked date falls after the demo data's last change, so a Since run should find no
    // changed rows.
    since.pickedDate = QDate(2025, 6, 3);
    runOnce(since);
    // For each of these kinds, the Since run neither reads nor sends anything.
    for (TransferKind kind :
         {TransferKind::ProductGroups, TransferKind::Articles, TransferKind::ArticleGroupLinks,
          TransferKind::QuantityPrices, TransferKind::Variants}) {
        EXPECT_EQ(run->summary()[kind].statements, 0) << TransferKindKey(kind).toStdString();
        EXPECT_EQ(run->summary()[kind].read, 0) << TransferKindKey(kind).toStdString();
    }
    // The shop is left exactly as the complete run wrote it.
    EXPECT_EQ(dumps(), first);

    // Three written articles change after that date.
    TestConnection shopDb = servers().connect(ctx->settings.SQL_Data);
    // Picks three articles that have variants, so the rerun also exercises the variants step for
    // them.
    const QStringList changed = shopDb.column(
        "SELECT zaehler FROM artikel WHERE zaehler IN (SELECT artikel FROM varianten) ORDER BY "
        "zaehler LIMIT 3");
    ASSERT_EQ(changed.size(), 3);
    {
        TestConnection db = servers().connect(wawiDatabase);
        // `Update` is backquoted because UPDATE is a reserved word in MySQL. The new timestamp
        // lies after the picked date, so only these three rows qualify.
        db.exec("UPDATE Artikel SET Bezeichnung=CONCAT(Bezeichnung, ' neu'), "
                "`Update`='2025-06-10 10:00:00' WHERE Artikel IN (" +
                changed.join(',') + ")");
    }
    runOnce(since);
    const KindSummary& k = run->summary()[TransferKind::Articles];
    EXPECT_EQ(k.read, 3);
    EXPECT_EQ(k.updated, 3);
    EXPECT_EQ(k.inserted, 0);
    EXPECT_EQ(k.statements, 3);
    // The four queries are one column-list query plus one lookup for each of the three articles.
    EXPECT_EQ(k.queries, 4) << "the column list and one lookup per article";
    EXPECT_EQ(run->summary()[TransferKind::ProductGroups].statements, 0);
    // Variants statements minus inserts leaves the deletes, and there is one delete per changed
    // article: 3.
    EXPECT_EQ(run->summary()[TransferKind::Variants].statements -
                  run->summary()[TransferKind::Variants].inserted,
              3)
        << "one delete per article, then its variants";
    // Only the three changed articles carry the new suffix, in zaehler order.
    EXPECT_EQ(shopDb.column("SELECT zaehler FROM artikel WHERE bezeichnung LIKE '% neu' ORDER "
                            "BY zaehler"),
              changed);
}

TEST_F(CatalogueRunTest, StopDuringArticlesSkipsTheLaterSteps) {
    useDirect();
    TransferOptions options = DemoOptions(DateMode::Complete);
    // The progress callback asks for a stop once five articles are read. The read count staying at
    // exactly 5 shows that the stop is honoured before the next article is read.
    observer.onProgress = [&](int) {
        if (run->summary()[TransferKind::Articles].read >= 5)
            run->requestStop();
    };
    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::Articles].read, 5);
    EXPECT_TRUE(run->summary().stopped);
    QStringList routines;
    // The routines run, in order, end with the article step, so every step after it was skipped.
    for (const auto& step : run->summary().stepsRun)
        routines.append(step.routine);
    EXPECT_EQ(routines,
              QStringList({"Land_Transfer", "Versandarten", "Waren_Transfer", "Artikel_Transfer"}));
    // The only prompt is the end message.
    EXPECT_EQ(prompt.messages, QStringList{"fertig"});
    EXPECT_EQ(run->summary()[TransferKind::GroupCounts].queries, 0) << "no count after a stop";

    // Closing during the run only asks it to stop; the window goes after the run.
    switchShopDatabase("closed");
    // Clears the first run's prompts, so the check below sees only this run's messages.
    prompt.messages.clear();
    bool mayClose = true;
    observer.onProgress = [&](int) {
        // The running() guard makes the close request only while the run is in progress. There
        // requestClose returns false and the run stops instead.
        if (run->summary()[TransferKind::Articles].read >= 5 && run->running())
            mayClose = run->requestClose();
    };
    runOnce(options);
    EXPECT_FALSE(mayClose);
    EXPECT_EQ(run->summary()[TransferKind::Articles].read, 5);
    // The observer closes once, after the run ends, and no end message is shown.
    EXPECT_EQ(observer.closed, 1);
    EXPECT_EQ(prompt.messages, QStringList());
    // Once the run is over, a close request is granted.
    EXPECT_TRUE(run->requestClose());
}

TEST_F(CatalogueRunTest, KilledConnectionDuringArticlesThenARerunConverges) {
    useDirect();
    // AllData mode, so the rerun below reads every row again rather than only changed ones.
    const TransferOptions options = DemoOptions(DateMode::AllData);
    runOnce(options);
    const QMap<QString, QStringList> uninterrupted = dumps();

    switchShopDatabase("killed");
    bool killed = false;
    // The helper sets killed once it drops the shop connection. Without that flag, the rest of the
    // test would check a run that was never interrupted.
    killShopConnectionDuringArticles(killed);
    runOnce(options);
    ASSERT_TRUE(killed);
    EXPECT_GE(run->summary().totalFailed(), 1);
    // Each failure leaves exactly one line in the error list.
    EXPECT_EQ(run->summary().totalFailed(), ctx->errorList.lines().size());
    EXPECT_TRUE(observer.errorListShown);
    EXPECT_EQ(run->summary().exitStatus(), 1);

    // Clears the progress callback, so the rerun runs to its end.
    observer.onProgress = nullptr;
    // The rerun starts from the half-written shop. It must finish without errors and reach the
    // same dumps as the uninterrupted run.
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    const QMap<QString, QStringList> rerun = dumps();
    for (const TableDump& t : kCatalogueTables)
        EXPECT_EQ(rerun[t.table], uninterrupted[t.table]) << t.table;
}

// A dry run shows the statements the run that follows it sends: the groups with the internal
// names the run is about to store, and the article counts.
TEST_F(CatalogueRunTest, DryRunPlanIsTheRealRunsStatements) {
    useDirect();
    ASSERT_GT(wawiValue("SELECT COUNT(*) FROM Warengruppe WHERE Bezeichnung_Intern IS NULL OR "
                        "Bezeichnung_Intern=''")
                  .toInt(),
              0)
        << "the demo leaves internal names to the run";
    const TransferOptions options = DemoOptions(DateMode::AllData);
    DryRunRecord record;
    {
        // The scope records the run's statements instead of sending them. Its braces end the dry
        // run before the real run below.
        DryRunScope scope(*executor, *wawi, record);
        runOnce(options);
    }
    QStringList plan;
    for (const DryRunRecord::Item& item : record.shop) {
        // Items with the action query are left out, so the plan holds only what the run sends to
        // the shop besides reads.
        if (item.action != "query")
            plan.append(item.sent);
    }

    StatementLog log;
    const QString logPath = ctx->folders.ProgramDir + "statements.jsonl";
    ASSERT_TRUE(log.open(logPath));
    // The log is detached before it is closed, so the executor never writes to a closed log.
    executor->setStatementLog(&log);
    runOnce(options);
    executor->setStatementLog(nullptr);
    log.close();
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList sent;
    // Each line is one JSON entry. The empty text after the last newline parses to an empty
    // object, and the type check drops it.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry["type"].toString() == "statement")
            sent.append(entry["sql"].toString());
    }
    EXPECT_EQ(run->summary().totalFailed(), 0);
    // The plan includes the group count updates, so the internal group names and article counts
    // are part of what is compared.
    EXPECT_FALSE(plan.filter(QRegularExpression("^UPDATE wgruppen SET anzahl=")).isEmpty());
    // Statements of different articles may go in another order; each article's keep theirs.
    QStringList planSorted = plan;
    QStringList sentSorted = sent;
    // Sorting compares the two lists as multisets, because statements of different articles may
    // arrive in another order.
    planSorted.sort();
    sentSorted.sort();
    EXPECT_EQ(planSorted.size(), sentSorted.size());
    EXPECT_EQ(planSorted, sentSorted);
}
