// The reconciliation after a run on the demo data: what the shop lacks, holds too much or holds
// differently is listed and raises the exit status; a clean rerun lists nothing; an interrupted
// run names what was not written and its rerun converges.

#include "transfer/CatalogueTestSupport.h"

#include "transfer/trust/RunReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

namespace {

// Tables compared after a rerun; dumps() reads waverbindung with its own ordering and without its
// zaehler column, and the others with the ordering argument "1".
const char* const kTables[] = {"wgruppen", "artikel", "waverbindung", "adressen"};

// Returns a pointer into result.tables, or null when no table has that kind; the pointer stays
// valid only while that result lives unchanged.
const TableReconciliation* tableOf(const ReconciliationResult& result, const QString& kind) {
    for (const TableReconciliation& t : result.tables) {
        if (t.kind == kind)
            return &t;
    }
    return nullptr;
}

// Reads the keys of one difference list of the report JSON from its "first" array; an absent entry
// gives an empty array and so an empty list.
QList<qint64> keysOf(const QJsonObject& list) {
    QList<qint64> keys;
    for (const QJsonValue& v : list["first"].toArray())
        keys.append(v.toInteger());
    return keys;
}

} // namespace

class ReconciliationTest : public CatalogueTest {
protected:
    // When the base setup skips the test, the early return keeps the fixture from touching a
    // context that was never prepared. Every test here starts on the demo merchandise data over
    // the direct path with reconciliation switched on.
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        useDemoWawi();
        useDirect();
        ctx->folders.PageSize = 30;
        run->setReconciliation(true);
    }

    // Only the date mode varies between runs: customers are added to the catalogue options and
    // pictures are left out.
    TransferOptions options(DateMode mode) {
        TransferOptions o = CatalogueOptions(true, true, mode);
        o.customers = true;
        o.pictures = false;
        return o;
    }

    // The run's report as it is written to its file, read back.
    QJsonObject reportJson(int* status) {
        // The exit status is taken before writing. The JSON is parsed back from the file, so the
        // checks see what a reader of the file sees. If the write or the open fails, the test is
        // marked failed and the result is an empty object.
        RunReport report(run->summary());
        report.setReconciliation(run->reconciliation());
        *status = report.exitStatus();
        const QString path = scratch.filePath("report.json");
        QString error;
        EXPECT_TRUE(report.writeJson(path, &error)) << error.toStdString();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object()["reconciliation"].toObject();
    }

    // Expects a reconciliation without any difference that compared every written row.
    void expectClean(const char* when) {
        // Every failure below is labelled with the given phase. Each of the three reconciled
        // tables must be fully in the shop, and each written row must be either compared or
        // counted as unverified.
        SCOPED_TRACE(when);
        const ReconciliationResult& r = run->reconciliation();
        ASSERT_TRUE(r.ran) << r.skipped.toStdString();
        EXPECT_FALSE(r.differences()) << r.reportLines().join('\n').toStdString();
        ASSERT_EQ(r.tables.size(), 3);
        for (const TableReconciliation& t : r.tables) {
            SCOPED_TRACE(t.kind.toStdString());
            EXPECT_TRUE(t.complete) << t.notes.join('\n').toStdString();
            EXPECT_GT(t.selected, 0);
            EXPECT_EQ(t.inShop, t.selected);
            EXPECT_EQ(t.checked + t.unverified, t.written);
        }
        // -1 cannot be a real status, so a call that sets nothing still fails the check against 0.
        int status = -1;
        reportJson(&status);
        EXPECT_EQ(status, 0);
    }

    // Snapshots the four tables of a shop so that a converged rerun can be compared with an
    // uninterrupted run.
    QMap<QString, QStringList> dumps() {
        QMap<QString, QStringList> out;
        for (const char* table : kTables)
            out[table] = table == QLatin1String("waverbindung")
                             ? dump(table, "artikel,warengruppe,stufe", {"zaehler"})
                             : dump(table, "1");
        return out;
    }

    // Holds the written report file for the lifetime of the fixture.
    QTemporaryDir scratch;
};

TEST_F(ReconciliationTest, FailedStatementAndRowsChangedByHandAreListedUntilACleanRerun) {
    // The first run through the gateway, the others directly: both read the shop alike.
    useGateway();
    // A first gateway run fills the shop. More than 100 compared articles shows that the
    // reconciliation read real data rather than an empty selection.
    runOnce(options(DateMode::AllData));
    expectClean("first run");
    EXPECT_GT(tableOf(run->reconciliation(), "articles")->checked, 100);
    useDirect();

    // By hand in the shop: one article deleted, one that should not be there added; in the
    // merchandise-management data one article changed whose update the shop refuses.
    const QStringList keys = servers()
                                 .connect(ctx->settings.SQL_Data)
                                 .column("SELECT zaehler FROM artikel ORDER BY zaehler LIMIT 2");
    // Takes the two lowest article keys. The first is deleted from the shop. The second is changed
    // in the merchandise data, and the shop will refuse that change.
    ASSERT_EQ(keys.size(), 2);
    const qint64 deleted = keys[0].toLongLong();
    const qint64 refused = keys[1].toLongLong();
    shopExec(QStringLiteral("DELETE FROM artikel WHERE zaehler=%1").arg(deleted));
    // Key 987654 and number FREMD must come back verbatim as the only surplus entry.
    shopExec("INSERT INTO artikel (zaehler, artikelnummer) VALUES (987654, 'FREMD')");
    // The trigger raises SQLSTATE 45000 only for the refused key, so every other article updates
    // normally and exactly that one write fails.
    shopExec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON artikel FOR EACH ROW "
                            "BEGIN IF NEW.zaehler=%1 THEN SIGNAL SQLSTATE '45000' SET "
                            "MESSAGE_TEXT='erzwungener Fehler'; END IF; END")
                 .arg(refused));
    {
        // The new update stamp lies after the date picked below, so the Since run selects this
        // article and tries to write it.
        TestConnection db = servers().connect(wawiDatabase);
        db.exec(QStringLiteral("UPDATE Artikel SET Bezeichnung='geändert', "
                               "`Update`='2025-06-10 10:00:00' WHERE Artikel=%1")
                    .arg(refused));
    }
    TransferOptions since = options(DateMode::Since);
    since.pickedDate = QDate(2025, 6, 3);
    // The Since run writes only changed rows, yet the deleted and the foreign article still
    // appear: the reconciliation looks at the whole selection.
    runOnce(since);
    EXPECT_GE(run->summary()[TransferKind::Articles].failed, 1);

    int status = -1;
    // Status 1 marks differences. Every other table must list none, so all three differences sit
    // under articles.
    const QJsonObject json = reportJson(&status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(json["ran"].toBool());
    EXPECT_TRUE(json["differences"].toBool());
    QJsonObject articles;
    for (const QJsonValue& t : json["tables"].toArray()) {
        if (t["kind"].toString() == QLatin1String("articles")) {
            articles = t.toObject();
            continue;
        }
        for (const char* list : {"missing", "surplus", "differing"})
            EXPECT_EQ(t[list].toObject()["count"].toInt(), 0)
                << t["kind"].toString().toStdString() << " " << list;
    }
    // Each list holds exactly one key: the deleted article is missing, 987654 is surplus, and the
    // refused article differs.
    EXPECT_EQ(keysOf(articles["missing"].toObject()), QList<qint64>{deleted});
    EXPECT_EQ(keysOf(articles["surplus"].toObject()), QList<qint64>{987654});
    EXPECT_EQ(keysOf(articles["differing"].toObject()), QList<qint64>{refused});
    EXPECT_EQ(articles["differing"].toObject()["count"].toInt(), 1);
    // The report names the articles by their numbers, the key beside.
    const auto number = [&](qint64 key) {
        return servers()
            .connect(wawiDatabase)
            .value(QStringLiteral("SELECT Artikelnummer FROM Artikel WHERE Artikel=%1").arg(key))
            .toString();
    };
    const QStringList lines = run->reconciliation().reportLines();
    // Each expected line must appear exactly once. The surplus row has no merchandise counterpart,
    // so it is named by the shop's own number.
    for (const QString& line :
         {QStringLiteral("  fehlen im Shop (1): %1 (%2)").arg(number(deleted)).arg(deleted),
          QStringLiteral("  sollten nicht im Shop sein (1): FREMD (987654)"),
          QStringLiteral("  weichen ab (1): %1 (%2)").arg(number(refused)).arg(refused)})
        EXPECT_EQ(lines.count(line), 1) << line.toStdString() << "\n"
                                        << lines.join('\n').toStdString();
    EXPECT_EQ(articles["surplus"].toObject()["names"].toArray(), QJsonArray{"FREMD"});

    // The shop accepts updates again; a complete run puts everything right.
    shopExec("DROP TRIGGER refuse");
    // A Complete run rewrites every row, so the deleted article returns and the foreign one is
    // gone. The refused change now lands, as the final read from the shop confirms.
    runOnce(options(DateMode::Complete));
    EXPECT_EQ(run->summary().totalFailed(), 0);
    expectClean("complete rerun");
    EXPECT_EQ(
        shopValue(QStringLiteral("SELECT bezeichnung FROM artikel WHERE zaehler=%1").arg(refused))
            .toString(),
        "geändert");
}

TEST_F(ReconciliationTest, InterruptedRunNamesWhatWasNotWrittenAndItsRerunConverges) {
    const TransferOptions o = options(DateMode::AllData);
    runOnce(o);
    expectClean("uninterrupted run");
    // Reference contents of a shop written without interruption.
    const QMap<QString, QStringList> uninterrupted = dumps();

    // The interrupted run writes into a separate shop database.
    switchShopDatabase("killed");
    bool killed = false;
    // Cuts the shop connection during the article step and sets killed when it does. Clearing the
    // progress hook afterwards keeps the rerun from being cut as well.
    killShopConnectionDuringArticles(killed);
    runOnce(o);
    observer.onProgress = nullptr;
    ASSERT_TRUE(killed);
    EXPECT_GE(run->summary().totalFailed(), 1);
    const TableReconciliation* articles = tableOf(run->reconciliation(), "articles");
    ASSERT_NE(articles, nullptr);
    // The article table is still reconciled completely after the lost connection, and none of its
    // rows is surplus.
    EXPECT_TRUE(articles->complete);
    EXPECT_EQ(articles->surplus.count, 0);
    // Every article of the selection is either in the shop or named as missing.
    const qint64 inShop = shopValue("SELECT COUNT(*) FROM artikel").toLongLong();
    EXPECT_EQ(articles->inShop, inShop);
    EXPECT_EQ(articles->missing.count, articles->selected - inShop);
    EXPECT_GT(articles->missing.count, 0);
    for (qint64 key : articles->missing.first)
        EXPECT_EQ(
            shopValue(QStringLiteral("SELECT COUNT(*) FROM artikel WHERE zaehler=%1").arg(key))
                .toInt(),
            0)
            << key;
    int status = -1;
    reportJson(&status);
    // Rows left unwritten count as differences, so the status is 1.
    EXPECT_EQ(status, 1);

    // The same options again must give no failures, a clean reconciliation and, table by table,
    // the reference dumps.
    runOnce(o);
    EXPECT_EQ(run->summary().totalFailed(), 0);
    expectClean("rerun");
    const QMap<QString, QStringList> rerun = dumps();
    for (const char* table : kTables)
        EXPECT_EQ(rerun[table], uninterrupted[table]) << table;
}
