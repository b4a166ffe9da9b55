// The tables behind an article's quantity prices, variants and warehouse stock read ahead whole
// give every article the rows, in the order, that a range read per article gives; a run with
// them read ahead sends the shop the same statements, counts the same and reports the same
// errors as a run that reads per article.

#include "CatalogueTestSupport.h"

#include "shopdb/StatementLog.h"
#include "transfer/TransferContext.h"
#include "transfer/catalogue/ArticleFollowUps.h"
#include "transfer/catalogue/FollowUpRows.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <climits>

namespace {

// Only the tables the article follow-ups write, compared on every column except the generated keys
// named here.
const TableDump kTables[] = {
    {"artikel", "zaehler", {}},
    {"waverbindung", "artikel,warengruppe,stufe", {"zaehler"}},
    {"sonderpreise", "kunde,artikel,menge", {"id"}},
    {"varianten", "id", {}},
};

// The statements of a log file, in order.
QStringList loggedStatements(const QString& path) {
    // Each line becomes the SQL plus its result code, as in "sql -> code". A statement that
    // succeeds in one run and fails in the other therefore shows up as a difference. Empty lines
    // are skipped.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringList out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        out.append(entry["sql"].toString() + QStringLiteral(" -> ") +
                   QString::number(entry["code"].toInt()));
    }
    return out;
}

// Seven counters per kind, separated by slashes, with the kinds in a fixed order. The result is
// one string, so a single EXPECT_EQ compares every counter of both runs.
QString counts(const RunSummary& summary) {
    QStringList out;
    for (TransferKind kind : {TransferKind::Articles, TransferKind::ArticleGroupLinks,
                              TransferKind::QuantityPrices, TransferKind::Variants}) {
        const KindSummary& k = summary[kind];
        out.append(QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                       .arg(k.read)
                       .arg(k.skipped)
                       .arg(k.inserted)
                       .arg(k.updated)
                       .arg(k.removed)
                       .arg(k.failed)
                       .arg(k.stepErrors));
    }
    return out.join(u' ');
}

// A null quantity prints as NULL, so it is not confused with a quantity of 0.
QString text(const ScaleRow& r) {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(r.level)
        .arg(r.quantityNull ? QStringLiteral("NULL") : QString::number(r.quantity))
        .arg(r.price)
        .arg(r.error);
}

// Null and empty told apart.
QString shown(const QString& s) {
    // Shows a null string as <null> and an empty string as "", so a missing configuration and an
    // empty one read differently.
    return s.isNull() ? QStringLiteral("<null>") : u'"' + s + u'"';
}

// Looks up each number through rows.text, in array order, so both the values and their positions
// are compared.
template <size_t N> QString texts(const FollowUpRows& rows, const std::array<quint32, N>& numbers) {
    QStringList out;
    for (quint32 n : numbers)
        out.append(shown(rows.text(n)));
    return out.join(u',');
}

// Joins every field of a variant with |. Null stock and price print as NULL, and a property error
// prints as !.
QString text(const FollowUpRows& rows, const VariantRow& r) {
    return QStringList{QString::number(r.id),
                       QString::number(r.article),
                       r.ean,
                       texts(rows, r.properties),
                       r.stockNull ? "NULL" : QString::number(r.stock),
                       r.priceNull ? "NULL" : QString::number(r.price),
                       r.surcharge ? "1" : "0",
                       texts(rows, r.pictures),
                       r.propertyError ? "!" : "",
                       r.error}
        .join(u'|');
}

} // namespace

class FollowUpReadAheadTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        // The read-ahead threshold is shared by every test, so the value found is kept and
        // restored in TearDown. INT_MAX means per-article reading until a test chooses otherwise.
        previous = ArticleFollowUps::setReadAheadFrom(INT_MAX);
    }
    void TearDown() override {
        ArticleFollowUps::setReadAheadFrom(previous);
        CatalogueTest::TearDown();
    }

    // Article numbers follow the key, e.g. key 301 gives F-301.
    void article(int key, QVariantMap extra = {}) {
        CatalogueTest::article(key, QStringLiteral("F-%1").arg(key), extra);
    }

    // Level and quantity are QVariants, so a test can insert null into either column.
    void scale(int key, const QVariant& level, const QVariant& quantity, double price) {
        insertWawi("VK_Staffel", {{"Artikel", key},
                                  {"Preisstufe", level},
                                  {"Menge", quantity},
                                  {"Preis", price},
                                  {"Mandant", 1}});
    }

    void variant(int id, int key, const QString& size, const QString& colour,
                 QVariantMap extra = {}) {
        // Defaults come from the id. For example, id 13 gives EAN 4013, stock 19.5, price 23 and
        // no surcharge, since the surcharge is set only for even ids.
        QVariantMap row{
            {"id", id},        {"artikel", key},          {"ean", QString::number(4000 + id)},
            {"eigen2", size},  {"eigen4", colour},        {"bestand", 1.5 * id},
            {"vk", 10.0 + id}, {"Aufpreise", id % 2 == 0}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        insertWawi("Artikel_Eig", row);
    }

    // A null variantId is the stock of the whole article rather than of one variant.
    void stock(int key, int warehouse, const QVariant& variantId, double amount) {
        insertWawi("Lagerb", {{"Artikel", key},
                              {"Lager", warehouse},
                              {"WARE1", variantId},
                              {"Bestand", amount},
                              {"Mandant", 1}});
    }

    // Articles with every case the follow-ups meet, rows inserted out of their index order.
    void writeCases() {
        useEmptyWawi();
        ctx->client.DataFolder = ctx->folders.ProgramDir + "daten/";
        // The existing comment explains this setting.
        ctx->client.ClientNetPrices[2] = true; // level 2 needs the VAT rate
        // The configuration file's names, with an empty middle line, are what an article without
        // any configuration row falls back to.
        WriteBytes(ctx->client.DataFolder + "Artikel_eig_CFG.txt", "Inhalt\r\n\r\nForm\r\n");
        // Only Bild1's picture exists on disk. Bild3 names a file that was never written.
        WriteBytes(ctx->folders.ProgramDir + "Bilder/rot.jpg", "jpg");
        group(1, 0, "Tee");
        group(3, 1, "Kannen");
        group(4, 1, "Becher");
        insertWawi("MWST",
                   {{"Nummer", 1}, {"Datum", QDate(2007, 1, 1)}, {"MwST", 16.0}, {"NMwST", 19.0}});

        // Scales over several levels, quantities out of order, some outside the range read.
        article(301, {{"Warengruppen", "3;4"}});
        // Rows are inserted out of level and quantity order. They include level 7, a null quantity
        // and a null level, so both read paths must sort and filter the same way.
        scale(301, 2, 5.0, 8.0);
        scale(301, 0, 50.0, 9.0);
        scale(301, 1, 100.0, 7.0);
        scale(301, 0, 10.0, 9.5);
        scale(301, 2, 1.0, 8.5);
        scale(301, 7, 1.0, 1.0);
        scale(301, 0, QVariant(), 1.0);
        scale(301, QVariant(), 3.0, 1.0);
        // Variants with a configuration of their own; its stock only partly in the warehouse.
        variant(13, 301, "1,0 l", "rot", {{"Bild1", "Bilder/rot.jpg"}, {"Bild3", "fehlt.jpg"}});
        variant(11, 301, "0,5 l", "Kirsch'rot");
        variant(12, 301, "", "grün");
        // This configuration belongs to the article itself, and its text contains a double quote.
        insertWawi("Artikel_Var", {{"ID", 1},
                                   {"Artikel", 301},
                                   {"Mandant", 1},
                                   {"CFG", "Größe\r\nFarbe\r\nMaterial \"Premium\"\r\n"}});
        // Warehouse 2 holds whole-article stock 7 and stock for variants 11 and 13 only. Variant
        // 12 has no row, and the 99 is in warehouse 1.
        stock(301, 2, QVariant(), 7.0);
        stock(301, 1, QVariant(), 99.0);
        stock(301, 2, 11, 4.0);
        stock(301, 2, 13, 2.5);

        // No scales; variants configured by their group; no stock row in the warehouse.
        article(302, {{"Warengruppe", 3}});
        variant(21, 302, "groß", "");
        // This configuration row has a group and no article, so article 302 gets it through group
        // 3.
        insertWawi("Artikel_Var",
                   {{"ID", 2}, {"Warengruppe", 3}, {"Mandant", 1}, {"CFG", "Kanne"}});
        stock(302, 1, QVariant(), 5.0);

        // A configuration row without text: the defaults fill in.
        article(303, {{"Warengruppe", 4}});
        variant(31, 303, "klein", "blau");
        // A row with a null CFG, where the defaults fill in.
        insertWawi("Artikel_Var",
                   {{"ID", 3}, {"Artikel", 303}, {"Mandant", 1}, {"CFG", QVariant()}});
        stock(303, 2, QVariant(), 1.0);

        // No configuration at all: the file's names.
        article(304, {{"Warengruppe", 4}});
        variant(41, 304, "mittel", "");
        variant(42, 304, "", "");
        scale(304, 0, 2.0, 9.9);

        // A VAT code without a row: the scale of a level that needs it fails after the first.
        article(305, {{"Umsatzsteuer", 9}});
        scale(305, 0, 2.0, 9.0);
        scale(305, 2, 5.0, 8.0);
        scale(305, 3, 5.0, 8.0);
    }

    // One run's results: logged statements, table dumps, counters and scratch lines.
    struct Outcome {
        QStringList statements;
        QMap<QString, QStringList> dumps;
        QString counts;
        QStringList scratch;
    };

    // A whole run into a fresh shop, reading ahead or per article.
    Outcome runWith(bool readAhead, const TransferOptions& options, const QString& tag) {
        // Each run gets a fresh shop named by its tag, so the two runs of a case start from the
        // same empty state.
        switchShopDatabase(tag);
        useDirect();
        // A threshold of 0 reads ahead for every run, and INT_MAX never does.
        ArticleFollowUps::setReadAheadFrom(readAhead ? 0 : INT_MAX);
        StatementLog log;
        const QString file = ctx->folders.ProgramDir + tag + ".log";
        EXPECT_TRUE(log.open(file));
        executor->setStatementLog(&log);
        // A new run object starts with an empty summary and scratch list. The schema check is
        // stubbed to pass.
        run = std::make_unique<WaWiShopRun>(*ctx, *executor, *wawi);
        run->setSchemaCheck([] { return true; });
        runOnce(options);
        executor->setStatementLog(nullptr);
        log.close();
        return {loggedStatements(file), dumps(kTables), counts(run->summary()), run->scratch()};
    }

    // The per-article run's outcome, after comparing the other with it.
    Outcome expectSameRuns(const TransferOptions& options, const QString& tag) {
        // The per-article run goes first. The read-ahead run must then match it in statements,
        // dumps, counters and scratch.
        const Outcome perArticle = runWith(false, options, tag + "_range");
        const Outcome ahead = runWith(true, options, tag + "_ahead");
        // Requiring more than ten statements keeps the two runs from matching merely because
        // neither sent anything.
        EXPECT_GT(perArticle.statements.size(), 10);
        EXPECT_EQ(ahead.statements, perArticle.statements);
        EXPECT_EQ(ahead.dumps, perArticle.dumps);
        EXPECT_EQ(ahead.counts, perArticle.counts);
        EXPECT_EQ(ahead.scratch, perArticle.scratch);
        return perArticle;
    }

    // Every article's rows, per article and read ahead.
    QStringList rowsOf(FollowUpRows& rows, const QList<qint64>& keys) {
        // Every key is asked about every listed variant id, including ids it does not own. Missing
        // combinations print <null> in both readers.
        QStringList out;
        for (qint64 key : keys) {
            for (const ScaleRow& r : rows.scales(key))
                out.append(QStringLiteral("scale %1: ").arg(key) + text(r));
            for (const VariantRow& r : rows.variants(key))
                out.append(QStringLiteral("variant %1: ").arg(key) + text(rows, r));
            out.append(QStringLiteral("config %1: ").arg(key) + shown(rows.articleConfig(key)) +
                       u' ' + shown(rows.groupConfig(key)));
            // An id of -1 asks for the whole article's stock.
            out.append(QStringLiteral("stock %1: ").arg(key) + shown(rows.stock(key, -1)));
            for (qint64 id : {11, 12, 13, 21, 31, 41})
                out.append(QStringLiteral("stock %1/%2: ").arg(key).arg(id) +
                           shown(rows.stock(key, id)));
        }
        return out;
    }

    int previous = 0;
};

TEST_F(FollowUpReadAheadTest, RowsReadAheadAreThoseOfTheRangeReads) {
    writeCases();
    ctx->client.WarehouseSelection = true;
    ctx->client.WarehouseNumber = 2;
    TransferOptions options = CatalogueOptions(false, true);
    options.variants = true;
    RunSummary summary;
    TransferContext tc(*ctx, *executor, *wawi, options, observer, summary);
    // The keys include 306, which has no article, and group numbers 1, 3 and 4, which give
    // groupConfig something to find.
    QList<qint64> keys = {301, 302, 303, 304, 305, 306, 1, 3, 4};
    // More quantity prices than one page of a front-to-back read holds.
    QStringList many;
    // Row i belongs to article 1000+i/3, at level 2-i%3, quantity i%7 and price i. For example,
    // i=1499 gives article 1499, level 0, quantity 1, price 1499. i=1497 gives article 1499, level
    // 2, quantity 6, price 1497.
    for (int i = 0; i < 1500; ++i)
        many.append(
            QStringLiteral("(%1,%2,%3,%4,1)").arg(1000 + i / 3).arg(2 - i % 3).arg(i % 7).arg(i));
    servers()
        .connect(wawiDatabase)
        .exec("INSERT INTO VK_Staffel (Artikel,Preisstufe,Menge,Preis,Mandant) VALUES " +
              many.join(u','));
    // Samples every seventh generated article, plus the last one, whose rows sit at the end of the
    // table.
    for (qint64 key = 1000; key < 1500; key += 7)
        keys.append(key);
    keys.append(1499);

    FollowUpRows perArticle(tc);
    const QStringList expected = rowsOf(perArticle, keys);
    FollowUpRows ahead(tc);
    ahead.readAhead();
    // With a warehouse and variants selected, five tables are read ahead.
    EXPECT_EQ(ahead.tablesAhead(), 5);
    EXPECT_EQ(rowsOf(ahead, keys), expected);

    // Spot checks of what both give.
    EXPECT_TRUE(expected.contains("scale 301: 0|10|9.5|"));
    EXPECT_LT(expected.indexOf("scale 301: 0|50|9|"), expected.indexOf("scale 301: 1|100|7|"));
    EXPECT_LT(expected.indexOf("scale 301: 2|1|8.5|"), expected.indexOf("scale 301: 2|5|8|"));
    EXPECT_GE(expected.indexOf("scale 1499: 0|1|1499|"), 0);
    EXPECT_LT(expected.indexOf("scale 1499: 0|1|1499|"), expected.indexOf("scale 1499: 2|6|1497|"));
    EXPECT_TRUE(expected.contains("config 303: \"\" <null>"));
    EXPECT_TRUE(expected.contains("config 3: <null> \"Kanne\""));
    EXPECT_TRUE(expected.contains("stock 301: \"7\""));
    EXPECT_TRUE(expected.contains("stock 302: <null>"));
    // The stock text uses a decimal comma.
    EXPECT_TRUE(expected.contains("stock 301/13: \"2,5\""));
    EXPECT_TRUE(expected.contains("stock 301/12: <null>"));
    // Prints every row to stderr, so a failure can be read against the full list.
    for (const QString& line : expected)
        std::cerr << line.toStdString() << "\n";
    // Reading the follow-ups must send no statement to the shop.
    EXPECT_EQ(summary.totalStatements(), 0) << "nothing goes to the shop";

    // Without a warehouse or variants only the quantity prices are read ahead.
    ctx->client.WarehouseSelection = false;
    options.variants = false;
    FollowUpRows scalesOnly(tc);
    scalesOnly.readAhead();
    // With no warehouse and no variants, only the quantity prices are read ahead.
    EXPECT_EQ(scalesOnly.tablesAhead(), 1);
}

TEST_F(FollowUpReadAheadTest, RunsReadingAheadSendTheSameStatements) {
    writeCases();
    TransferOptions options = CatalogueOptions(false, true);
    options.variants = true;
    // Each case gives a name, whether a warehouse is selected, a table to drop, and the expected
    // number of scratch lines.
    const struct {
        const char* name;
        bool warehouse;
        const char* dropped; // a table gone from here on
        int errors;
    } cases[] = {
        {"plain", false, nullptr, 1},
        {"warehouse", true, nullptr, 1},
        {"noconfig", true, "Artikel_Var", 5},
        {"noscales", false, "VK_Staffel", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->client.WarehouseSelection = c.warehouse;
        ctx->client.WarehouseNumber = 2;
        // A dropped table stays dropped for the later cases, so noscales runs with both
        // Artikel_Var and VK_Staffel gone.
        if (c.dropped)
            servers().connect(wawiDatabase).exec(QStringLiteral("DROP TABLE ") + c.dropped);
        const Outcome outcome = expectSameRuns(options, c.name);
        EXPECT_EQ(outcome.scratch.size(), c.errors)
            << "the VAT code, or a missing table for each article that reads it:\n"
            << outcome.scratch.join('\n').toStdString();
    }
}

// The demo data under AllData with a warehouse and variants must give identical runs either way.
TEST_F(FollowUpReadAheadTest, DemoCatalogueTheSameEitherWay) {
    useDemoClient();
    ctx->client.WarehouseSelection = true;
    // Unlike the generated cases, which use warehouse 2, the demo runs against warehouse 1.
    ctx->client.WarehouseNumber = 1;
    TransferOptions options = CatalogueOptions(true, true, DateMode::AllData);
    options.variants = true;
    expectSameRuns(options, "demo");
}
