// What a merchant needs to trust a nightly run, on the demo data: the statement log of both
// paths (replayed by curl it gives the same shop), the dry run that changes nothing and
// previews the real run, and the deletion guard that stops before the first removal.

#include "transfer/CatalogueTestSupport.h"

#include "shopdb/StatementLog.h"
#include "transfer/trust/DeletionGuard.h"
#include "transfer/trust/DryRun.h"
#include "transfer/trust/RunReport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The five tables whose contents must match between an original and a replayed shop.
const char* const kCatalogueTables[] = {"wgruppen", "artikel", "waverbindung", "sonderpreise",
                                        "varianten"};

// Catalogue options with variants switched on and pictures off.
TransferOptions Catalogue(DateMode mode) {
    TransferOptions o = CatalogueOptions(true, true, mode);
    o.variants = true;
    o.pictures = false;
    return o;
}

// Reads a JSON-lines log with one object per non-empty line. A line that is not an object fails
// the test, and an empty object is appended in its place, so the indices still follow the log.
QList<QJsonObject> readLog(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QJsonObject> entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        entries.append(doc.object());
    }
    return entries;
}

} // namespace

class TrustRunTest : public CatalogueTest {
protected:
    // Works on the demo client and needs a usable scratch directory for logs, SQL files and the
    // curl config.
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        useDemoClient();
        ASSERT_TRUE(scratch.isValid());
    }

    // Dumps each catalogue table with the ordering argument 1,2,3, so two shops can be compared
    // list by list.
    QMap<QString, QStringList> catalogue() {
        QMap<QString, QStringList> out;
        for (const char* table : kCatalogueTables)
            out[table] = dump(table, "1,2,3");
        return out;
    }

    // mariadb-dump of a whole database, without the dump date.
    QByteArray databaseDump(const QString& database) {
        QProcess p;
        // Leaving out the dump date and the comments lets two dumps of unchanged data compare byte
        // for byte.
        p.start("mariadb-dump", {"--skip-dump-date", "--skip-comments", "-h", servers().dbHost,
                                 "-P", QString::number(servers().dbPort), "-u", servers().dbUser,
                                 "-p" + servers().dbPassword, database});
        // Waits up to two minutes. More than 1000 bytes of output shows that a real dump came
        // back.
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_GT(out.size(), 1000);
        return out;
    }

    QTemporaryDir scratch;
};

TEST_F(TrustRunTest, StatementLogOfBothPathsInOrderWithCodesAndMaskedPasswords) {
    // Each path writes into its own shop database. Each logs a complete run plus two extra
    // statements: one that must fail and one whose secret must be masked.
    for (const QString& path : {QStringLiteral("gateway"), QStringLiteral("direct")}) {
        SCOPED_TRACE(path.toStdString());
        switchShopDatabase(path);
        if (path == QLatin1String("direct"))
            useDirect();
        else
            useGateway();
        StatementLog log;
        const QString file = scratch.filePath(path + ".log");
        ASSERT_TRUE(log.open(file));
        executor->setStatementLog(&log);
        runOnce(Catalogue(DateMode::Complete));
        const RunSummary summary = run->summary();
        // A nonzero result marks the failure, which must also show in the log with its code.
        EXPECT_NE(executor->SQLExec("INSERT INTO keine_tabelle VALUES (1)"), 0);
        {
            // The secret is registered while the scope lives. In the SQL its apostrophe is
            // doubled, yet the log must show ***** in place of the whole quoted value.
            SecretScope hidden(*ctx, {"Ge'heim42"});
            EXPECT_EQ(executor->SQLExec("UPDATE wgruppen SET bezeichnung='Ge''heim42' WHERE 1=0"),
                      0);
        }
        executor->setStatementLog(nullptr);
        log.close();

        const QList<QJsonObject> entries = readLog(file);
        // The executor's own look-up of auto-numbered tables (gateway only) is logged too.
        int ownLookUps = 0;
        for (const QJsonObject& e : entries) {
            if (e["label"].toString() == QLatin1String("auto_increment")) {
                ++ownLookUps;
                EXPECT_EQ(e["type"].toString(), "query");
                EXPECT_EQ(path, "gateway");
            }
        }
        // One entry per statement and per query of the run, plus the gateway's own look-ups, plus
        // the two extra statements. For example, 300 statements, 40 queries and 5 look-ups give
        // 347 entries.
        ASSERT_EQ(entries.size(), summary.totalStatements() + summary.total(&KindSummary::queries) +
                                      ownLookUps + 2);
        // Entries are numbered from 1 without gaps, each carries its path and a duration, and each
        // was sent.
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]["n"].toInt(), i + 1);
            EXPECT_EQ(entries[i]["path"].toString(), path);
            EXPECT_GE(entries[i]["ms"].toInt(-1), 0);
            EXPECT_TRUE(entries[i]["sent"].toBool());
        }
        // A Complete run begins by removing the product groups.
        EXPECT_EQ(entries[0]["label"].toString(), "product_groups remove");
        EXPECT_EQ(entries[0]["sql"].toString(), "DELETE FROM wgruppen");
        // The failed insert is second to last, and the masked update is last.
        const QJsonObject failed = entries[entries.size() - 2];
        EXPECT_NE(failed["code"].toInt(), 0);
        EXPECT_EQ(failed["sql"].toString(), "INSERT INTO keine_tabelle VALUES (1)");
        EXPECT_EQ(entries.last()["code"].toInt(), 0);
        EXPECT_EQ(entries.last()["sql"].toString(),
                  "UPDATE wgruppen SET bezeichnung='*****' WHERE 1=0");
        // Only query entries with a rows field are counted, which must equal the run's queries
        // plus the look-ups.
        int queries = 0;
        for (const QJsonObject& e : entries)
            queries += e["type"].toString() == QLatin1String("query") && e.contains("rows");
        EXPECT_EQ(queries, summary.total(&KindSummary::queries) + ownLookUps);

        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // Neither the secret nor the dbpass name reaches the file, and the file is not readable by
        // group or others.
        EXPECT_FALSE(bytes.contains("heim42"));
        EXPECT_FALSE(bytes.contains("dbpass"));
        EXPECT_EQ(raw.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    }
}

TEST_F(TrustRunTest, GatewayStatementLogReplayedByCurlGivesTheSameShop) {
    useGateway();
    StatementLog log;
    const QString file = scratch.filePath("gateway.log");
    ASSERT_TRUE(log.open(file));
    executor->setStatementLog(&log);
    runOnce(Catalogue(DateMode::Complete));
    executor->setStatementLog(nullptr);
    log.close();
    // The replay must reproduce a run without failures, with more than 100 articles to compare.
    EXPECT_EQ(run->summary().totalFailed(), 0);
    const QMap<QString, QStringList> original = catalogue();
    EXPECT_GT(original["artikel"].size(), 100);

    // One curl for the whole log: a config file with one request per statement, in order.
    const QString replayDb = switchShopDatabase("replay");
    QFile config(scratch.filePath("curl.cfg"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    int n = 0;
    // Only successful statements are replayed. Each is written to its own file so that curl sends
    // it url-encoded as sql_query, and "next" separates the requests within the one config.
    for (const QJsonObject& e : readLog(file)) {
        if (e["type"].toString() != QLatin1String("statement") || e["code"].toInt() != 0)
            continue;
        const QString sqlFile = scratch.filePath(QStringLiteral("s%1.sql").arg(++n));
        QFile sql(sqlFile);
        ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
        sql.write(e["sql"].toString().toUtf8());
        sql.close();
        if (n > 1)
            config.write("next\n");
        // Each request goes to the gateway's db_check.php with insert=1, aimed at the replay
        // database with the test server's credentials.
        const QString url = servers().httpUrl + "/module/db_check/db_check.php?insert=1&dbhost=" +
                            QUrl::toPercentEncoding(servers().dbHostPort()) +
                            "&dbname=" + replayDb + "&dbuser=" + servers().dbUser +
                            "&dbpass=" + QUrl::toPercentEncoding(servers().dbPassword);
        config.write(QStringLiteral("url = \"%1\"\nsilent\noutput = \"/dev/null\"\n"
                                    "data-urlencode = \"sql_query@%2\"\n")
                         .arg(url, sqlFile)
                         .toUtf8());
    }
    config.close();
    ASSERT_GT(n, 100);
    QProcess curl;
    curl.start("curl", {"-K", config.fileName()});
    // Up to ten minutes for the whole replay; then the tables must match the original run's.
    ASSERT_TRUE(curl.waitForFinished(600000));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    const QMap<QString, QStringList> replayed = catalogue();
    for (const char* table : kCatalogueTables)
        EXPECT_EQ(replayed[table], original[table]) << table;
}

TEST_F(TrustRunTest, DryRunChangesNeitherDatabaseAndPreviewsTheRealRun) {
    useDirect();
    // A shop that already holds an earlier state, so the dry run meets updates and removals.
    runOnce(Catalogue(DateMode::AllData));
    {
        TestConnection db = servers().connect(wawiDatabase);
        // Every fifth article is renamed and every seventh gets Internet cleared. Both are stamped
        // after the date picked below, so the Since run has updates and removals to make.
        db.exec("UPDATE Artikel SET Bezeichnung=CONCAT(Bezeichnung, ' neu'), "
                "`Update`='2025-06-10 10:00:00' WHERE Artikel % 5 = 0");
        db.exec("UPDATE Artikel SET Internet=0, `Update`='2025-06-10 10:00:00' WHERE "
                "Artikel % 7 = 0");
    }
    TransferOptions since = Catalogue(DateMode::Since);
    since.pickedDate = QDate(2025, 6, 3);
    // Full dumps of both databases before the dry run; both must come out byte-identical.
    const QByteArray shopBefore = databaseDump(ctx->settings.SQL_Data);
    const QByteArray wawiBefore = databaseDump(wawiDatabase);

    DryRunRecord record;
    {
        // While the scope lives, writes to both databases are held back and recorded. Afterwards
        // the executor is no longer in dry-run mode.
        DryRunScope scope(*executor, *wawi, record);
        runOnce(since);
        // A merchandise-management write is held back as well.
        QString error;
        int rows = 0;
        // Even a write straight through the merchandise backend reports success but is only
        // recorded.
        EXPECT_TRUE(wawi->backend().execute("UPDATE Artikel SET Bezeichnung='weg'", &rows, &error));
    }
    const RunSummary preview = run->summary();
    EXPECT_EQ(databaseDump(ctx->settings.SQL_Data), shopBefore);
    EXPECT_EQ(databaseDump(wawiDatabase), wawiBefore);
    EXPECT_EQ(record.wawi, QStringList{"UPDATE Artikel SET Bezeichnung='weg'"});
    EXPECT_FALSE(executor->dryRun());
    // More than 10 updates and more than 10 removals sent show that the dry run met the changes
    // prepared above.
    EXPECT_GT(preview[TransferKind::Articles].updated, 10);
    // Nothing goes in a dry run: its removals are only sent, as far as it knows.
    EXPECT_GT(preview[TransferKind::Articles].sentForRemoval, 10);

    // The preview names the statements per kind.
    const QStringList lines = DryRunPreview(preview, record);
    // The preview has one article line with its counts, and lists the recorded removal statements
    // under [remove].
    EXPECT_TRUE(lines
                    .filter(QRegularExpression("^Artikel: würde einfügen 0, ändern \\d+, "
                                               "zum Löschen senden \\d+"))
                    .size() == 1)
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines
                     .filter(QRegularExpression("^  \\[remove\\] delete from artikel where "
                                                "artikelnummer in"))
                     .isEmpty());
    RunReport report(preview);
    report.setDryRun(record);
    EXPECT_TRUE(report.toJson()["dry_run"].toBool());
    EXPECT_EQ(report.toJson()["preview"].toObject()["wawi_statements"].toArray().size(), 1);

    // The real run with the same options must match the preview in inserts, updates and
    // statements. The preview removes nothing, and the real run removes at most what the preview
    // sent.
    runOnce(since);
    const RunSummary real = run->summary();
    EXPECT_EQ(real.totalFailed(), 0);
    EXPECT_GT(real[TransferKind::Articles].removed, 10);
    for (int i = 0; i < TransferKindCount; ++i) {
        SCOPED_TRACE(TransferKindKey(TransferKind(i)).toStdString());
        EXPECT_EQ(preview[TransferKind(i)].inserted, real[TransferKind(i)].inserted);
        EXPECT_EQ(preview[TransferKind(i)].updated, real[TransferKind(i)].updated);
        EXPECT_EQ(preview[TransferKind(i)].removed, 0);
        EXPECT_LE(real[TransferKind(i)].removed, preview[TransferKind(i)].sentForRemoval);
        EXPECT_EQ(preview[TransferKind(i)].statements, real[TransferKind(i)].statements);
    }
    EXPECT_NE(databaseDump(ctx->settings.SQL_Data), shopBefore);
}

TEST_F(TrustRunTest, DeletionGuardStopsBeforeTheFirstRemoval) {
    useDirect();
    runOnce(Catalogue(DateMode::AllData));
    const int articles = shopValue("SELECT COUNT(*) FROM artikel").toInt();
    ASSERT_GT(articles, 100);

    // A complete transfer removes every row and writes them again: no loss.
    {
        DryRunRecord record;
        {
            DryRunScope scope(*executor, *wawi, record);
            runOnce(Catalogue(DateMode::Complete));
        }
        // CheckDeletions measures what the recorded removals would take from the shop against an
        // allowed share of 50. A complete run's remove-and-rewrite does not trip it.
        const DeletionCheck check = CheckDeletions(*executor, *ctx, record, 50);
        EXPECT_TRUE(check.checked);
        EXPECT_FALSE(check.tripped) << check.reportLines().join('\n').toStdString();
    }

    // Every article switched offline.
    {
        TestConnection db = servers().connect(wawiDatabase);
        db.exec("UPDATE Artikel SET Internet=0, `Update`='2025-06-10 10:00:00'");
    }
    TransferOptions since = Catalogue(DateMode::Since);
    since.pickedDate = QDate(2025, 6, 3);
    const QByteArray shopBefore = databaseDump(ctx->settings.SQL_Data);
    DryRunRecord record;
    {
        DryRunScope scope(*executor, *wawi, record);
        runOnce(since);
    }
    // With every article offline, the recorded removals would take all rows: lost equals rows, 100
    // percent, more than the 50 allowed. The shop is still unchanged.
    const DeletionCheck check = CheckDeletions(*executor, *ctx, record, 50);
    EXPECT_TRUE(check.checked);
    EXPECT_TRUE(check.tripped);
    EXPECT_EQ(databaseDump(ctx->settings.SQL_Data), shopBefore);
    const auto artikel = std::find_if(check.tables.begin(), check.tables.end(),
                                      [](const TableLoss& t) { return t.table == "artikel"; });
    ASSERT_NE(artikel, check.tables.end());
    EXPECT_EQ(artikel->rows, articles);
    EXPECT_EQ(artikel->lost(), articles);
    EXPECT_EQ(artikel->percentLost(), 100);
    EXPECT_FALSE(artikel->statements.isEmpty());
    const QStringList lines = check.reportLines();
    EXPECT_TRUE(lines.first().startsWith("Löschschutz")) << lines.join('\n').toStdString();
    EXPECT_TRUE(check.toJson()["tripped"].toBool());
    // The whole share allowed: nothing trips.
    EXPECT_FALSE(CheckDeletions(*executor, *ctx, record, 100).tripped);

    // Overridden, the run removes them.
    runOnce(since);
    // Running without the guard check removes every article.
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM artikel").toInt(), 0);
}

TEST_F(TrustRunTest, DryRunShowsNoPasswordOfAnAddressFromTheShop) {
    useDirect();
    ctx->client.MainCurrency = QStringLiteral("DM");
    ctx->client.EuroCurrency = QStringLiteral("EUR");
    ctx->client.EuroSwitch = true;
    // A new customer an earlier run marked for fetching and could not write: a dry run, which
    // marks nothing, still reads it.
    insertInto(ctx->settings.SQL_Data, "adressen",
               {{"adresse", -5},
                {"art", 9998},
                {"email", "nina.neu@example.org"},
                {"name", "Neu"},
                {"vorname", "Nina"},
                {"passwort", "pw-ge'heim-91"}});
    // Only address changes are fetched, over all data.
    TransferOptions fetch;
    fetch.addressChanges = true;
    fetch.pictures = false;
    fetch.dateMode = DateMode::AllData;
    DryRunRecord record;
    {
        DryRunScope scope(*executor, *wawi, record);
        runOnce(fetch);
    }
    // The new customer would be written into the merchandise-management data.
    ASSERT_FALSE(record.wawi.filter("nina.neu@example.org").isEmpty())
        << record.wawi.join('\n').toStdString();
    // The report text and its JSON, with the dry-run record, are searched together for any part of
    // the password. The recorded merchandise statement shows ***** in its place.
    RunReport report(run->summary());
    report.setDryRun(record);
    const QString shown =
        report.textLines().join('\n') + QString::fromUtf8(QJsonDocument(report.toJson()).toJson());
    EXPECT_FALSE(shown.contains("heim-91")) << shown.toStdString();
    EXPECT_TRUE(record.wawi.filter("nina.neu@example.org").first().contains("*****"));
}

TEST_F(TrustRunTest, DeletionGuardStopsAtARemovalItCannotMeasure) {
    for (const QString& path : {QStringLiteral("gateway"), QStringLiteral("direct")}) {
        SCOPED_TRACE(path.toStdString());
        if (path == QLatin1String("direct"))
            useDirect();
        else
            useGateway();
        // The shop answers the count with an error page instead of a number.
        const QString removal = "DELETE FROM keine_tabelle WHERE id=1";
        // The only recorded removal targets a table that does not exist, so its share cannot be
        // counted.
        DryRunRecord record;
        record.shop.append({"articles", "remove", removal, removal});
        // An unmeasurable removal counts as neither checked nor tripped, yet it stops the run. It
        // is listed as unreadable, named in the report lines, and the report gives exit status 2
        // with stopped set.
        const DeletionCheck check = CheckDeletions(*executor, *ctx, record, 50);
        EXPECT_FALSE(check.checked);
        EXPECT_FALSE(check.tripped);
        EXPECT_TRUE(check.stops());
        EXPECT_EQ(check.unreadable, QStringList{removal});
        const QStringList lines = check.reportLines();
        EXPECT_TRUE(lines.first().startsWith("Löschschutz: der Lauf wurde vor der ersten Löschung"))
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("Löschschutz: nicht messbar: " + removal));
        RunReport report(run->summary());
        report.setDeletionCheck(check);
        EXPECT_EQ(report.exitStatus(), 2);
        EXPECT_TRUE(report.toJson()["deletion_guard"].toObject()["stopped"].toBool());
    }
}
