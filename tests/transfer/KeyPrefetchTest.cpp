// Shop keys read ahead: every answer the index gives is the one the shop's own query gives,
// also after the run changed the table; whole runs write the same shop with keys read ahead,
// requests under way together and statements grouped as one look-up and one statement after
// the other do.

#include "CatalogueTestSupport.h"

#include "support/LatencyProxy.h"

#include "transfer/ShopKeyIndex.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"

#include <QMap>
#include <QTimer>

namespace {

// Article numbers that look each other up: letter case, trailing spaces, umlauts and their
// spellings, numbers with and without leading zeros, quotes, backslashes, "?".
const QStringList kNumbers = {
    "A-1",    "a-1", "A-1  ", "Äpfel", "apfel",       "APFEL",     "Straße", "strasse", "0123",
    "123",    "12",  "x?y",   "xay",   "back\\slash", "quo'te",    "dq\"x",  "B-2",     "b-2 ",
    "nichts", "C-3", "NEU",   "",      "12abc",       "tab\there",
};

} // namespace

class KeyPrefetchTest : public CatalogueTest {
protected:
    // The zaehler of the rows the shop's own query finds, in order.
    QStringList shopAnswer(const QString& literal) {
        return servers()
            .connect(ctx->settings.SQL_Data)
            .column("SELECT zaehler FROM artikel WHERE artikelnummer=" + literal +
                    " ORDER BY zaehler");
    }

    QStringList indexAnswer(ShopKeyIndex& index, const QList<int>& rows) {
        QList<qint64> keys;
        for (int row : rows)
            keys.append(index.keyOf(row).value());
        std::sort(keys.begin(), keys.end());
        QStringList out;
        for (qint64 key : keys)
            out.append(QString::number(key));
        return out;
    }

    // Every number, quoted and (where it is a number) unquoted: the index answers as the shop
    // does, and it answers at least for the plain ones.
    void expectSameAnswers(ShopKeyIndex& index, const QString& when) {
        const BackslashMode mode = executor->backslashMode();
        int answered = 0;
        for (const QString& number : kNumbers) {
            for (const QString& literal :
                 {ShopTextLiteral(number, mode), ShopNumberLiteral(number, mode)}) {
                const ShopKeyIndex::Rows rows = index.match(1, literal);
                if (!rows)
                    continue;
                ++answered;
                EXPECT_EQ(indexAnswer(index, *rows), shopAnswer(literal))
                    << when.toStdString() << ": " << literal.toStdString();
            }
        }
        EXPECT_GE(answered, 20) << when.toStdString();
        for (qint64 key : {1, 2, 11, 20, 30, 99}) {
            const ShopKeyIndex::Rows rows = index.matchKey(key);
            ASSERT_TRUE(rows) << key;
            EXPECT_EQ(
                indexAnswer(index, *rows),
                servers()
                    .connect(ctx->settings.SQL_Data)
                    .column("SELECT zaehler FROM artikel WHERE zaehler=" + QString::number(key)))
                << when.toStdString() << ": key " << key;
        }
    }

    // Runs a statement on the shop and tells the index, as a transfer does.
    void write(TransferContext& tc, const QString& sql) {
        ASSERT_EQ(tc.exec(TransferKind::Articles, Statement::Other, sql), 0) << sql.toStdString();
    }
};

TEST_F(KeyPrefetchTest, LookUpsAnswerAsTheShopsQueries) {
    for (const bool gatewayPath : {false, true}) {
        SCOPED_TRACE(gatewayPath ? "gateway" : "direct");
        switchShopDatabase(gatewayPath ? "keys_gateway" : "keys_direct");
        gatewayPath ? useGateway() : useDirect();
        int key = 0;
        for (const QString& number : kNumbers + QStringList{"B-2", "ÄPFEL", "Strasse"})
            shopExec(QStringLiteral("INSERT INTO artikel (zaehler, artikelnummer) VALUES (%1, %2)")
                         .arg(++key)
                         .arg(SqlQuoted(number, BackslashMode::Escapes)));

        TransferOptions options;
        RunSummary summary;
        TransferContext tc(*ctx, *executor, *wawi, options, observer, summary);
        ShopKeyIndex index;
        index.pageRows = 5; // several pages
        const ShopColumns shop = tc.readColumns(TransferKind::Articles, "artikel", tc.QVTSQL);
        ASSERT_TRUE(index.load(tc, TransferKind::Articles, "artikel", {"zaehler", "artikelnummer"},
                               shop, -1));
        EXPECT_EQ(index.size(), key);
        expectSameAnswers(index, "read");

        // What a run does to the table, told to the index as the transfers tell it.
        const BackslashMode mode = tc.backslashMode();
        StatementBuilder changed(mode);
        changed.addLiteral("zaehler", "30");
        changed.addValue("artikelnummer", "C-3", false);
        ShopKeyIndex::Rows rows = index.matchKey(17); // "B-2": number and key change
        write(tc, changed.updateStatement("artikel", "zaehler=17"));
        index.updated(rows, changed);

        for (const QString& literal :
             {ShopTextLiteral("A-1", mode), ShopTextLiteral("NEU", mode)}) {
            rows = index.match(1, literal);
            write(tc, "delete from artikel where artikelnummer in (" + literal + ")");
            index.removed(rows);
        }
        for (const auto& [k, number] : QList<QPair<int, QString>>{{1, "A-1"}, {99, "neu"}}) {
            StatementBuilder added(mode);
            added.addLiteral("zaehler", QString::number(k));
            added.addValue("artikelnummer", number, false);
            write(tc, added.insertStatement("artikel"));
            index.inserted(added);
        }
        // A row written without its number is read back when it matters.
        StatementBuilder bare(mode);
        bare.addLiteral("zaehler", "20");
        rows = index.matchKey(20);
        write(tc, "DELETE FROM artikel WHERE zaehler=20");
        index.removed(rows);
        write(tc, bare.insertStatement("artikel"));
        index.inserted(bare);
        expectSameAnswers(index, "after the changes");
        EXPECT_TRUE(index.active());

        // Which rows a number the shop may compare in a way of its own removes is not followed:
        // from then on the shop answers.
        const QString umlauts = ShopTextLiteral("Äpfel", mode);
        rows = index.match(1, umlauts);
        EXPECT_FALSE(rows);
        write(tc, "delete from artikel where artikelnummer in (" + umlauts + ")");
        index.removed(rows);
        EXPECT_FALSE(index.active());
        EXPECT_FALSE(index.matchKey(1));
    }
}

namespace {

const TableDump kTables[] = {
    {"wgruppen", "zaehler", {}},
    {"artikel", "zaehler", {}},
    {"waverbindung", "artikel,warengruppe,stufe", {"zaehler"}},
    {"sonderpreise", "kunde,artikel,menge", {"id"}},
    {"varianten", "id", {}},
    {"laender", "laendername", {"id"}},
    {"versand", "versandart", {"id"}},
    {"news", "header", {"id", "datum"}},
    {"adressen", "adresse", {}},
};

} // namespace

class KeyPrefetchRunTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        useDemoClient();
    }

    static TransferOptions options(DateMode mode) {
        TransferOptions o = CatalogueOptions(true, true, mode);
        o.variants = true;
        o.countries = o.shipping = o.news = true;
        o.customers = o.suppliers = o.prospects = true;
        return o;
    }

    QString number(int zaehler) {
        return shopValue("SELECT artikelnummer FROM artikel WHERE zaehler=" +
                         QString::number(zaehler))
            .toString();
    }

    // A filled shop that differs from the merchandise-management data in every way a look-up
    // can meet: rows under their key with another number, rows found only by their number (in
    // other letter case, with trailing spaces), an article's number on another row, several
    // rows with one number, missing rows.
    void fillAndDisturb() {
        // Filled directly, whatever path the run under test takes.
        const QString path = ctx->settings.SQL_Server;
        useDirect();
        runOnce(options(DateMode::Complete));
        ctx->settings.SQL_Server = path;
        const QStringList keys = servers()
                                     .connect(ctx->settings.SQL_Data)
                                     .column("SELECT zaehler FROM artikel ORDER BY zaehler");
        ASSERT_GT(keys.size(), 20);
        const auto k = [&](int i) { return keys[i].toInt(); };
        const auto q = [](const QString& text) { return SqlQuoted(text, BackslashMode::Escapes); };
        shopExec(QString("UPDATE artikel SET artikelnummer='X-OLD' WHERE zaehler=%1").arg(k(1)));
        shopExec(QString("UPDATE artikel SET zaehler=900002 WHERE zaehler=%1").arg(k(2)));
        shopExec(QString("INSERT INTO artikel (zaehler, artikelnummer) VALUES (900003, %1)")
                     .arg(q(number(k(3)))));
        shopExec(QString("DELETE FROM artikel WHERE zaehler=%1").arg(k(4)));
        shopExec(QString("UPDATE artikel SET zaehler=900005, artikelnummer=%1 WHERE zaehler=%2")
                     .arg(q(number(k(5)).toLower() + "  "))
                     .arg(k(5)));
        const QString seventh = number(k(7));
        shopExec(QString("DELETE FROM artikel WHERE zaehler=%1").arg(k(7)));
        shopExec(QString("UPDATE artikel SET artikelnummer=%1 WHERE zaehler=%2")
                     .arg(q(seventh))
                     .arg(k(6)));
        const QString eighth = number(k(8));
        shopExec(QString("DELETE FROM artikel WHERE zaehler=%1").arg(k(8)));
        shopExec(QString("INSERT INTO artikel (zaehler, artikelnummer) VALUES (900008, %1), "
                         "(900018, %1), (900009, 'ÄÖÜ-9'), (900010, 'x?')")
                     .arg(q(eighth)));
        shopExec(QString("UPDATE artikel SET artikelnummer=UPPER(artikelnummer) WHERE zaehler=%1")
                     .arg(k(10)));
        shopExec("DELETE FROM wgruppen ORDER BY zaehler LIMIT 2");
        shopExec("DELETE FROM laender ORDER BY laendername LIMIT 1");
        shopExec("UPDATE laender SET laendername=UPPER(laendername)");
        shopExec("DELETE FROM adressen ORDER BY adresse LIMIT 3");
        shopExec("UPDATE adressen SET nummer=CONCAT(LOWER(nummer), ' ') ORDER BY adresse LIMIT 2");
        shopExec("UPDATE adressen SET adresse=-adresse ORDER BY adresse DESC LIMIT 2");
    }

    // fast: keys read ahead, requests under way together, statements grouped; otherwise one
    // look-up per row and one statement after the other.
    QMap<QString, QStringList> runDisturbed(const QString& tag, bool fast) {
        switchShopDatabase(tag);
        ctx->settings.SQL_Vorablesen = true;
        fillAndDisturb();
        ctx->settings.SQL_Vorablesen = fast;
        ctx->settings.SQL_Parallel = fast ? 4 : 1;
        ctx->settings.SQL_Gruppe = fast ? 200 : 1;
        runOnce(options(DateMode::AllData));
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << tag.toStdString();
        lastSummary = run->summary();
        return dumps(kTables);
    }

    RunSummary lastSummary;
};

TEST_F(KeyPrefetchRunTest, FastAndStrictRunsWriteTheSameShop) {
    QMap<QString, QStringList> first;
    for (const bool gatewayPath : {false, true}) {
        gatewayPath ? useGateway() : useDirect();
        const QString path = gatewayPath ? "gw" : "db";
        const QMap<QString, QStringList> strict = runDisturbed("strict_" + path, false);
        const RunSummary strictSummary = lastSummary;
        const QMap<QString, QStringList> fast = runDisturbed("fast_" + path, true);
        for (const TableDump& t : kTables)
            EXPECT_EQ(fast[t.table], strict[t.table]) << path.toStdString() << " " << t.table;
        for (TransferKind kind : {TransferKind::Articles, TransferKind::ProductGroups,
                                  TransferKind::Countries, TransferKind::Customers}) {
            const KindSummary& a = lastSummary[kind];
            const KindSummary& b = strictSummary[kind];
            EXPECT_EQ(a.inserted, b.inserted) << TransferKindKey(kind).toStdString();
            EXPECT_EQ(a.updated, b.updated) << TransferKindKey(kind).toStdString();
            EXPECT_EQ(a.statements, b.statements) << TransferKindKey(kind).toStdString();
        }
        EXPECT_LT(lastSummary[TransferKind::Articles].queries * 3,
                  strictSummary[TransferKind::Articles].queries)
            << "the look-ups come from memory";
        if (first.isEmpty())
            first = fast;
        else
            for (const TableDump& t : kTables)
                EXPECT_EQ(fast[t.table], first[t.table]) << "direct and gateway " << t.table;
    }
}

// Through a shop 2 ms away each way: the proxy cuts the gateway's connections in the middle of
// the articles. Failures are reported, nothing is written twice, and a rerun converges.
TEST_F(KeyPrefetchRunTest, CutConnectionsThenARerunConverges) {
    LatencyProxy proxy(servers(), 2);
    useGateway();
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    const QMap<QString, QStringList> uninterrupted = runDisturbed("uncut", true);

    // From the 20th article on, the connections are cut three times while requests are
    // under way.
    int cuts = 0;
    QTimer cutter;
    QObject::connect(&cutter, &QTimer::timeout, [&] {
        proxy.drop();
        if (++cuts == 3)
            cutter.stop();
    });
    observer.onProgress = [&](int) {
        if (run->summary()[TransferKind::Articles].read == 20 && !cutter.isActive() && cuts == 0)
            cutter.start(40);
    };
    switchShopDatabase("cut");
    fillAndDisturb();
    runOnce(options(DateMode::AllData));
    observer.onProgress = nullptr;
    EXPECT_EQ(cuts, 3);
    EXPECT_GE(run->summary().totalFailed(), 1);
    EXPECT_EQ(run->summary().totalFailed(), ctx->errorList.lines().size());
    for (const char* sql :
         {"SELECT COUNT(*) FROM (SELECT 1 FROM waverbindung GROUP BY artikel, warengruppe, stufe "
          "HAVING COUNT(*) > 1) d",
          "SELECT COUNT(*) FROM (SELECT 1 FROM sonderpreise GROUP BY kunde, artikel, menge HAVING "
          "COUNT(*) > 1) d"})
        EXPECT_EQ(shopValue(sql).toInt(), 0) << sql;

    runOnce(options(DateMode::AllData));
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    for (const TableDump& t : kTables)
        EXPECT_EQ(dump(t.table, t.order, t.without), uninterrupted[t.table]) << t.table;
}

// STOP with requests under way: no article after it is read, and what the summary counts as
// written is exactly what the shop holds; what was held back is listed as not sent.
TEST_F(KeyPrefetchRunTest, StopWithRequestsUnderWay) {
    LatencyProxy proxy(servers(), 10);
    useGateway();
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    ctx->settings.SQL_Parallel = 4;
    observer.onProgress = [&](int) {
        if (run->summary()[TransferKind::Articles].read >= 10)
            run->requestStop();
    };
    TransferOptions o = options(DateMode::Complete);
    o.customers = o.suppliers = o.prospects = false;
    runOnce(o);
    observer.onProgress = nullptr;
    const RunSummary& s = run->summary();
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s[TransferKind::Articles].read, 10);
    for (const QString& line : ctx->errorList.lines())
        EXPECT_TRUE(line.startsWith("nicht gesendet (abgebrochen): ")) << line.toStdString();
    EXPECT_EQ(s.totalFailed(), ctx->errorList.lines().size());
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM artikel").toInt(),
              s[TransferKind::Articles].inserted);
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM varianten").toInt(),
              s[TransferKind::Variants].inserted);
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM sonderpreise WHERE kunde<0").toInt(),
              s[TransferKind::QuantityPrices].inserted);
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM waverbindung WHERE stufe=99").toInt(),
              s[TransferKind::ArticleGroupLinks].inserted);
}
