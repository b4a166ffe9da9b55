/*
 * Tests the article transfer: first the text helpers for base prices, accessories, variant slots
 * and variant names, then transfers of purpose-made source data through the gateway and the direct
 * connection. writeBase creates groups, VAT codes and a picture, article and insertWawi add rows,
 * and runOnce sends them. The shop tables are then compared row by row: artikel, the group links
 * in waverbindung, the quantity prices in sonderpreise and the variants in varianten. The checks
 * also cover the removal of offline articles in size-limited batches, the summary counts and
 * errors, and the rule that follow-up rows are only written for articles the shop accepted.
 */
#include "CatalogueTestSupport.h"

#include "shopdata/LocalDataSets.h"
#include "transfer/catalogue/ArticleFollowUps.h"
#include "transfer/catalogue/ArticleTransfer.h"

#include <QFile>

#include <algorithm>

namespace {

// Writes the local article-group file with one record per pair, ids counted from 1 in list order;
// the test passes {{1, 102}}, an assignment of group 1 to article 102.
void WriteAssignments(const QString& programDir, const QList<QPair<int, int>>& groupAndArticle) {
    DataSet set(LocaleSettings::german());
    CreateLocalDataSet(set, LocalFile::ArticleGroups);
    int id = 0;
    for (const auto& [groupNumber, article] : groupAndArticle) {
        set.append();
        set.fieldByName("id").setValue(++id);
        set.fieldByName("warengruppe").setValue(groupNumber);
        set.fieldByName("artikel").setValue(article);
        set.post();
    }
    set.saveToFile(LocalFilePath(programDir, LocalFile::ArticleGroups));
}

// Contains an apostrophe, a double quote, a backslash and an umlaut; in the expected row for 101
// only the double quote has changed, into two apostrophes.
const QString kOddText = QStringLiteral("Tom's \"Tee\" \\ Ärger");

} // namespace

TEST(ArticleTexts, BasePriceAccessoriesSlotsAndNames) {
    // The price is divided by the factor, so 2.5 / 10 gives 0.25; a factor of 0 leaves the unit
    // alone, and a blank unit gives an empty text.
    EXPECT_EQ(BasePriceText("100 g", 10, 2.5), "100 g = 0.25");
    EXPECT_EQ(BasePriceText("1 l", 0, 2.5), "1 l");
    EXPECT_EQ(BasePriceText("  ", 10, 2.5), "");
    // Pipes act as separators and line breaks are dropped, so "12|13|\r\n14|" becomes 12,13,14; in
    // the second example the line break simply joins the words and the trailing comma and space
    // are trimmed.
    EXPECT_EQ(AccessoryListText("12|13|\r\n14|"), "12,13,14");
    EXPECT_EQ(AccessoryListText(" Teesieb\r\nund Stövchen, "), "Teesiebund Stövchen");

    const struct {
        bool used[5];
        QStringList expected;
    } slotCases[] = {
        {{false, true, false, true, false}, {"eigen2", "", "eigen4", "", ""}},
        {{true, true, false, false, false}, {"eigen1", "eigen2", "", "", ""}},
        {{false, false, false, false, true}, {"eigen5", "", "", "", ""}},
        {{false, false, false, false, false}, {"", "", "", "", ""}},
    };
    // The names of the used slots are packed to the front in order and the rest is filled with
    // blanks; with slots 2 and 4 used, the result is eigen2, eigen4 and three blanks.
    for (const auto& c : slotCases)
        EXPECT_EQ(VariantSlots(c.used), c.expected);

    // Defaults fill every blank that the chosen source leaves; the file's second name is blank on
    // purpose.
    const QStringList defaults = {"Größe", "Farbe", "", "", ""};
    const QStringList file = {"Inhalt", "", "Form"};
    const struct {
        QString article;
        QString group;
        QStringList names;
    } nameCases[] = {
        {QString(), QString(), {"Inhalt", "Farbe", "Form", "", ""}},
        {"Größe\r\nFarbe\r\nMaterial \"Premium\"\r\n",
         "Inhalt",
         {"Größe", "Farbe", "Material Premium", "", ""}},
        {QString(), "Kirsch'rot\r\n", {"Kirschrot", "Farbe", "", "", ""}},
        {"", "Inhalt", {"Größe", "Farbe", "", "", ""}},
    };
    // The article text wins even when it is empty rather than null (the last case gives only the
    // defaults), then the group text, then the file; quotes and apostrophes are dropped, so
    // Material "Premium" becomes Material Premium.
    for (const auto& c : nameCases)
        EXPECT_EQ(VariantPropertyNames(file, c.article, c.group, defaults), c.names);
    // With no file and no texts, the defaults come back unchanged.
    EXPECT_EQ(VariantPropertyNames({}, QString(), QString(), defaults), defaults);
}

class ArticleTransferTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        // Level 2 prices are grossed up, so VK2 10 at 19% arrives as 11.9 in the row for 101.
        ctx->client.ClientNetPrices[2] = true; // level 2 prices are kept net: grossed up
    }

    // Groups and VAT codes of the purpose-made data.
    void writeBase() {
        useEmptyWawi();
        // Group 3 is created with 1 as its second argument; group 2 carries an Internet flag set
        // to true.
        group(1, 0, "Tee");
        group(2, 0, "Versteckt", {{"Internet", true}});
        group(3, 1, "Kannen");
        // Code 1 has an old rate of 16 and a new rate of 19, and code 2 has 6.5 and 7; code 9 has
        // no row, and the articles that use it test that case.
        for (const QVariantMap& vat :
             {QVariantMap{
                  {"Nummer", 1}, {"Datum", QDate(2007, 1, 1)}, {"MwST", 16.0}, {"NMwST", 19.0}},
              QVariantMap{
                  {"Nummer", 2}, {"Datum", QDate(1983, 7, 1)}, {"MwST", 6.5}, {"NMwST", 7.0}}})
            insertWawi("MWST", vat);
        // A small picture file that exists, in contrast to Bilder/fehlt.jpg and Bilder/rot.jpg's
        // missing counterpart Bilder/fehlt.jpg, which are never written.
        WriteBytes(ctx->folders.ProgramDir + "Bilder/klein.jpg", "\xFF\xD8\xFFjpg");
    }

    // CONCAT_WS skips NULL values, which is why the expected rows leave NULL columns out; when no
    // row is found, the result is an empty string.
    QString shopRow(const QString& columns, int key) {
        return shopValue(QStringLiteral("SELECT CONCAT_WS('|',%1) FROM artikel WHERE zaehler=%2")
                             .arg(columns)
                             .arg(key))
            .toString();
    }
};

TEST_F(ArticleTransferTest, ColumnRulesDirectAndThroughTheGateway) {
    writeBase();
    {
        TestConnection db = servers().connect(wawiDatabase);
        // An extra price column in the source, matched by the vk10 column that prepareShop adds to
        // the shop.
        db.exec("ALTER TABLE Artikel ADD VK10 varchar(20)");
    }
    article(101, "A-1",
            {{"Warengruppe", 3},
             {"Bezeichnung", kOddText},
             {"VK1", 2.5},
             {"VK2", 10.0},
             {"VK10", "zehn"},
             {"Grundpreiseinheit", "100 g"},
             {"Grundpreisfaktor", 10.0},
             {"Katalog", true},
             {"Rabattfähig", true},
             {"Mindestbestand", 5.0},
             {"Bestand", 17.0},
             {"Angelegt", QDate(2015, 7, 9)},
             {"Zusatzfeld01", "Herkunft: O'Brien"},
             {"Hersteller", "Kanne & Co."},
             {"Bild_klein", "Bilder/klein.jpg"},
             {"bild2", "Bilder/fehlt.jpg"},
             {"Zusatz3", "Teesieb|\r\nStövchen|"},
             {"Langtext", "{\\rtf1\\ansi Gr\\'fc\\'dfe aus \\b Bremen\\b0\\par}"}});
    // Net prices, a hidden group and HTML long text; the quotes inside the link become apostrophes
    // and the line break before the HTML becomes <br>.
    article(102, "A-2",
            {{"Warengruppe", 2},
             {"PreiseNetto", true},
             {"VK2", 10.0},
             {"Langtext", "vorher\r\n<HTML><a href=\"x\">Link</a>\r\n</HTML>nachher 'a'"}});
    // 103 to 110 each test one case: offline, an unknown group, an unknown group with a group
    // list, a VAT code without a row (with and without VK2), the hidden group, no number, and
    // client 2.
    article(103, "A-3", {{"Internet", false}});
    article(104, "A-4", {{"Warengruppe", 999}});
    article(105, "A-5", {{"Warengruppe", 998}, {"Warengruppen", "3"}});
    article(106, "A-6", {{"Umsatzsteuer", 9}});
    article(107, "A-7", {{"Umsatzsteuer", 9}, {"VK2", 5.0}});
    article(108, "A-8", {{"Warengruppe", 2}});
    article(109, QString(), {{"Artikelnummer", QVariant()}});
    article(110, "B-1", {{"Mandant", 2}});
    WriteAssignments(ctx->folders.ProgramDir, {{1, 102}});

    const auto prepareShop = [this] {
        shopExec("ALTER TABLE artikel ADD vk10 varchar(20), ADD hersteller varchar(60), ADD "
                 "zfeld12 varchar(20)");
    };
    const QString columns =
        "zaehler,artikelnummer,hiernr,hierident,warengruppe,bezeichnung,vk1,vk2,vk10,"
        "umsatzsteuer,inventur,kfmart,startseite,mindesbestand,preisnetto,rabattfaehig,"
        "grundanzeige,angelegt,zfeld1,zfeld12,hersteller,bild_klein,bild_gross,empfehlung,"
        "langtext";

    TransferOptions options = CatalogueOptions(true, true, DateMode::AllData);
    useGateway();
    prepareShop();
    // A-3 and A-4 are already in the shop, so the run has to remove the first and update the
    // second.
    shopExec("INSERT INTO artikel (zaehler,artikelnummer) VALUES (103,'A-3'),(104,'A-4')");
    runOnce(options);
    const QStringList viaGateway = dump("artikel", "zaehler");

    const struct {
        int key;
        const char* row; // the columns above; NULL columns left out
    } rows[] = {
        {101, "101|A-1|1|1|3|Tom's ''Tee'' \\ Ärger|2.5|11.9|zehn|19|17|101|true|5|0|1|100 g = "
              "0.25|2015-07-09|Herkunft: O'Brien|Kanne & Co.|abilder/klein.jpg|Teesieb,Stövchen|"
              "Grüße aus Bremen"},
        {102, "102|A-2|2|0|2|Artikel A-2|10|10|19|3|102|false|1|0|vorher<br><a href='x'>Link</a>"
              "\r\nnachher 'a'"},
        {104, "104|A-4|0|0|0|false|0|1"},
        {105, "105|A-5|0|0|998|Artikel A-5|10|19|3|105|false|0|0"},
        {106, "106|A-6|0|0|1|Artikel A-6|10|16|3|106|false|0|0"},
    };
    QStringList expected;
    for (const auto& r : rows) {
        // For 101 these rows show the grossed-up VK2, the base price text, a lower-case picture
        // path with its prefix, the accessory list and the RTF long text turned into plain text.
        EXPECT_EQ(shopRow(columns, r.key), QString::fromUtf8(r.row)) << r.key;
        expected.append(QString::number(r.key));
    }
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    EXPECT_EQ(db.column("SELECT zaehler FROM artikel ORDER BY zaehler"), expected)
        << "offline A-3 removed, A-4 without group kept, A-7 failed, A-8 offline, others "
           "not selected";
    // A VAT code without a row is a fault of the article's data, named by its number.
    const QString dataError =
        QStringLiteral("Datenfehler: Artikel A-7: kein Umsatzsteuersatz zum Schlüssel 9");
    EXPECT_EQ(run->scratch(), QStringList{dataError});
    const KindSummary& k = run->summary()[TransferKind::Articles];
    EXPECT_EQ(k.read, 8);
    EXPECT_EQ(k.skipped, 1);
    // Two articles are sent for removal, but only the one already in the shop counts as removed.
    EXPECT_EQ(k.removed, 1) << "A-3 and A-8 sent for removal, only A-3 was in the shop";
    EXPECT_EQ(k.sentForRemoval, 0) << "the gateway says how many rows went";
    EXPECT_EQ(k.inserted, 4);
    EXPECT_EQ(k.stepErrors, 1);
    EXPECT_EQ(k.dataErrors, 1);
    EXPECT_EQ(k.firstErrors, QStringList{dataError});
    const auto logged = std::find_if(ctx->log.entries().begin(), ctx->log.entries().end(),
                                     [&](const LogEntry& e) { return e.text == dataError; });
    ASSERT_NE(logged, ctx->log.entries().end());
    EXPECT_EQ(logged->source, "Transfer Artikel");
    // The group list "3" of A-5 becomes a link row at stufe 99.
    EXPECT_EQ(db.value("SELECT warengruppe FROM waverbindung WHERE artikel=105 AND stufe=99"), 3);

    // Nothing left to remove: the offline articles are sent again, and none goes.
    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::Articles].removed, 0);
    EXPECT_EQ(run->summary()[TransferKind::Articles].sentForRemoval, 0);

    // The same through the direct connection.
    switchShopDatabase("direct");
    useDirect();
    prepareShop();
    shopExec("INSERT INTO artikel (zaehler,artikelnummer) VALUES (103,'A-3'),(104,'A-4')");
    runOnce(options);
    EXPECT_EQ(dump("artikel", "zaehler"), viaGateway);
    EXPECT_EQ(run->summary()[TransferKind::Articles].removed, 1);
    EXPECT_EQ(run->summary()[TransferKind::Articles].sentForRemoval, 0);

    // Without pictures an update leaves the stored references alone; a row found by its
    // number under another key is updated there.
    shopExec("UPDATE artikel SET zaehler=901, bezeichnung='alt' WHERE zaehler=105");
    options.pictures = false;
    runOnce(options);
    EXPECT_EQ(shopRow("bild_klein", 101), "abilder/klein.jpg");
    EXPECT_EQ(shopRow("bezeichnung", 105), "Artikel A-5");
    EXPECT_EQ(shopRow("zaehler", 901), "");
    EXPECT_EQ(run->summary()[TransferKind::Articles].updated, 4);
    EXPECT_EQ(run->summary()[TransferKind::Articles].removed, 0);
    EXPECT_EQ(run->summary()[TransferKind::Articles].sentForRemoval, 0);
}

TEST_F(ArticleTransferTest, OfflineArticlesRemovedInBatchesBelow1201Characters) {
    writeBase();
    useDirect();
    // 202 numbers of 9 characters: quoted and separated they take 12 characters each, so
    // 100 fit below the limit.
    for (int i = 1; i <= 202; ++i)
        article(1000 + i, QString("OFF-%1").arg(i, 5, 10, QChar('0')), {{"Internet", false}});
    article(2000, "ON-1");
    // Only 1001 and 1202 of the offline articles are in the shop; 'fremd' is unknown to the source
    // and must stay.
    shopExec("INSERT INTO artikel (zaehler,artikelnummer) VALUES (1001,'OFF-00001'),"
             "(1202,'OFF-00202'),(7,'fremd')");
    runOnce(CatalogueOptions(false, true, DateMode::AllData));
    const KindSummary& k = run->summary()[TransferKind::Articles];
    EXPECT_EQ(k.removed, 2) << "202 sent for removal, two of them in the shop";
    EXPECT_EQ(k.inserted, 1);
    EXPECT_EQ(k.statements, 4) << "three removal batches and one insert";
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    EXPECT_EQ(db.column("SELECT artikelnummer FROM artikel ORDER BY zaehler"),
              QStringList({"fremd", "ON-1"}));
}

TEST_F(ArticleTransferTest, LinksQuantityPricesAndVariants) {
    writeBase();
    useDirect();
    ctx->client.DataFolder = ctx->folders.ProgramDir + "daten/";
    // The file's names are Inhalt, blank and Form; they apply when neither the article nor its
    // group has a variant row.
    WriteBytes(ctx->client.DataFolder + "Artikel_eig_CFG.txt", "Inhalt\r\n\r\nForm\r\n");
    WriteBytes(ctx->folders.ProgramDir + "Bilder/rot.jpg", "\xFF\xD8\xFFjpg");

    // From "12;15;0;x" only 12 and 15 become links, while " 3 , 1" gives 1 and 3 once the spaces
    // are trimmed.
    article(201, "V-1", {{"Warengruppen", "12;15;0;x"}, {"VK2", 5.0}});
    article(202, "V-2", {{"Warengruppe", 3}, {"Warengruppen", " 3 , 1"}});
    group(4, 0, "Ohne");
    article(203, "V-3", {{"Warengruppe", 4}});
    insertWawi("Artikel_Var", {{"ID", 1},
                               {"Artikel", 201},
                               {"Mandant", 1},
                               {"CFG", "Größe\r\nFarbe\r\nMaterial \"Premium\"\r\n"}});
    // This row belongs to article 1201, not 201, so it must not supply 201's names.
    insertWawi("Artikel_Var", {{"ID", 2},
                               {"Artikel", 201 + 1000},
                               {"Warengruppe", 1},
                               {"Mandant", 1},
                               {"CFG", "nicht für 201"}});
    insertWawi("Artikel_Var", {{"ID", 3}, {"Warengruppe", 3}, {"Mandant", 1}, {"CFG", "Inhalt"}});
    // 201 uses only eigen2 and eigen4.
    insertWawi("Artikel_Eig", {{"id", 11},
                               {"artikel", 201},
                               {"ean", "4001"},
                               {"eigen2", "rot"},
                               {"eigen4", "0,5 l"},
                               {"bestand", 2.5},
                               {"vk", 12.5},
                               {"Aufpreise", true},
                               {"Bild1", "Bilder/rot.jpg"},
                               {"Bild3", "Bilder/fehlt.jpg"}});
    insertWawi("Artikel_Eig", {{"id", 12},
                               {"artikel", 201},
                               {"ean", "O'4002"},
                               {"eigen2", "Kirsch'rot"},
                               {"bestand", 0.0},
                               {"vk", 10.0},
                               {"Aufpreise", false}});
    insertWawi("Artikel_Eig", {{"id", 21}, {"artikel", 202}, {"eigen1", "groß"}, {"vk", 3.0}});
    insertWawi("Artikel_Eig", {{"id", 31}, {"artikel", 203}, {"eigen1", "klein"}, {"vk", 4.0}});
    for (const auto& [level, quantity, price] : {std::tuple{0, 50.0, 9.0}, std::tuple{0, 10.0, 9.5},
                                                 std::tuple{2, 5.0, 8.0}, std::tuple{7, 1.0, 1.0}})
        insertWawi("VK_Staffel", {{"Artikel", 201},
                                  {"Preisstufe", level},
                                  {"Menge", quantity},
                                  {"Preis", price},
                                  {"Mandant", 1}});
    // Left-overs of an earlier run that must go.
    shopExec("INSERT INTO waverbindung (artikel,warengruppe,stufe) VALUES (201,99,99),(202,5,99),"
             "(202,6,NULL)");
    shopExec("INSERT INTO sonderpreise (kunde,artikel,menge,preis) VALUES (-1,203,1,1),"
             "(4,203,1,1)");

    TransferOptions options = CatalogueOptions(false, true, DateMode::AllData);
    options.variants = true;
    runOnce(options);
    EXPECT_EQ(run->scratch(), QStringList());
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(dump("waverbindung", "artikel,warengruppe", {"zaehler"}),
              QStringList({"201|12|99", "201|15|99", "202|1|99", "202|3|99", "202|6|NULL"}));
    // Level 0 prices become customer -1 rows, and level 2 becomes -3 at 8 × 1.19 = 9.52 because
    // level 2 is net; level 7 is not written, which leaves three inserted rows.
    EXPECT_EQ(dump("sonderpreise", "artikel,kunde,menge",
                   {"id", "kfmart", "wgruppe", "rabatt", "kfmadr", "kfmwg"}),
              QStringList({"-3|201|5|9.52", "-1|201|10|9.5", "-1|201|50|9", "4|203|1|1"}));
    // id, artikel, ean, eigen1..5, bestand, vk, aufpreis, ten pictures, five names
    const auto variant = [](QStringList head, const QString& picture, QStringList names) {
        head.append(picture);
        for (int i = 0; i < 9; ++i)
            head.append(QString());
        return (head + names).join('|');
    };
    // 201 takes its names from its own row, 202 from group 3's row plus the default Farbe, and 203
    // from the file with the blank filled by Farbe.
    EXPECT_EQ(
        dump("varianten", "id"),
        QStringList(
            {variant(
                 {"11", "201", "4001", "rot", "NULL", "0,5 l", "NULL", "NULL", "2.5", "12.5", "1"},
                 "abilder/rot.jpg", {"Größe", "Farbe", "Material Premium", "", ""}),
             variant({"12", "201", "O'4002", "Kirsch'rot", "NULL", "NULL", "NULL", "NULL", "0",
                      "10", "0"},
                     "", {"Größe", "Farbe", "Material Premium", "", ""}),
             variant({"21", "202", "", "groß", "NULL", "NULL", "NULL", "NULL", "NULL", "3", "0"},
                     "", {"Inhalt", "Farbe", "", "", ""}),
             variant({"31", "203", "", "klein", "NULL", "NULL", "NULL", "NULL", "NULL", "4", "0"},
                     "", {"Inhalt", "Farbe", "Form", "", ""})}))
        << "names from the article's row, the group's row and the file, blanks from the "
           "defaults";
    EXPECT_EQ(run->summary()[TransferKind::Variants].inserted, 4);
    EXPECT_EQ(run->summary()[TransferKind::QuantityPrices].inserted, 3);
    EXPECT_EQ(run->summary()[TransferKind::ArticleGroupLinks].inserted, 4);

    // Without the file the defaults fill in; without variants the shop keeps none.
    QFile::remove(ctx->client.DataFolder + "Artikel_eig_CFG.txt");
    WriteBytes(ctx->folders.ProgramDir + "artikelvarianten.cfg", "Maß\r\nTon\r\n");
    // The run is built anew with its schema check set to pass, before the run that must pick up
    // the changed files.
    run = std::make_unique<WaWiShopRun>(*ctx, *executor, *wawi);
    run->setSchemaCheck([] { return true; });
    runOnce(options);
    // Article 203 now has neither a row nor a file, so the names come from artikelvarianten.cfg:
    // Maß, Ton, then a blank.
    EXPECT_EQ(shopValue("SELECT CONCAT_WS('|',eigen1_5,eigen2_5,eigen3_5) FROM varianten WHERE "
                        "id=31")
                  .toString(),
              "Maß|Ton|");
    options.variants = false;
    runOnce(options);
    EXPECT_EQ(shopValue("SELECT COUNT(*) FROM varianten").toInt(), 0);
}

// Links, quantity prices and variants of an article the shop did not take (rejected, or its
// values could not be built) are not written; those of a rejected update stay as they were.
TEST_F(ArticleTransferTest, FollowUpsOnlyForWrittenArticles) {
    // 302 fails while its values are built, because it uses VAT code 9 with a net price; the shop
    // then rejects 303 and 304 through the check constraint added below.
    writeBase();
    const struct {
        int key;
        const char* number;
        QVariantMap extra;
    } articles[] = {
        {301, "W-1", {}},
        {302, "F-1", {{"Umsatzsteuer", 9}, {"VK2", 5.0}}}, // no VAT row for a net price
        {303, "BAD-1", {}},                                // update rejected by the shop
        {304, "BAD-2", {}},                                // insert rejected by the shop
    };
    for (const auto& a : articles) {
        QVariantMap extra = a.extra;
        extra["Warengruppen"] = "3";
        article(a.key, a.number, extra);
        insertWawi("Artikel_Eig",
                   {{"id", a.key * 10 + 1}, {"artikel", a.key}, {"eigen1", "rot"}, {"vk", 4.0}});
        insertWawi("VK_Staffel", {{"Artikel", a.key},
                                  {"Preisstufe", 0},
                                  {"Menge", 10.0},
                                  {"Preis", 9.0},
                                  {"Mandant", 1}});
    }
    TransferOptions options = CatalogueOptions(false, true, DateMode::AllData);
    options.variants = true;
    for (const bool gateway : {true, false}) {
        SCOPED_TRACE(gateway ? "gateway" : "direct");
        // Each path runs on its own fresh shop database, so the seeds for 303 and the constraint
        // are added again for it.
        switchShopDatabase(gateway ? "gateway" : "direct");
        gateway ? useGateway() : useDirect();
        // An earlier state of 303 with its follow-ups, and a shop that takes no BAD article.
        shopExec("INSERT INTO artikel (zaehler,artikelnummer,bezeichnung) VALUES "
                 "(303,'BAD-1','alt')");
        shopExec("INSERT INTO waverbindung (artikel,warengruppe,stufe) VALUES (303,7,99)");
        shopExec("INSERT INTO varianten (id,artikel) VALUES (3039,303)");
        shopExec("INSERT INTO sonderpreise (kunde,artikel,menge,preis) VALUES (-1,303,1,1)");
        // The check rejects any name beginning with "Artikel BAD", which hits both BAD articles
        // but not the seeded 'alt' row.
        shopExec("ALTER TABLE artikel ADD CONSTRAINT kein_bad CHECK (bezeichnung NOT LIKE "
                 "'Artikel BAD%')");
        ctx->errorList.clear();
        runOnce(options);

        // Only W-1 was added; 303 keeps its old name because its update was rejected.
        EXPECT_EQ(dump("artikel", "zaehler", {}).size(), 2) << "W-1 and the old BAD-1";
        EXPECT_EQ(shopValue("SELECT bezeichnung FROM artikel WHERE zaehler=303").toString(), "alt");
        // The follow-ups of 303 stay as they were seeded, and no rows appear for 302 or 304.
        EXPECT_EQ(dump("waverbindung", "artikel", {"zaehler"}),
                  QStringList({"301|3|99", "303|7|99"}));
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        EXPECT_EQ(db.column("SELECT id FROM varianten ORDER BY id"), QStringList({"3011", "3039"}));
        EXPECT_EQ(db.column("SELECT CONCAT(artikel,'|',menge) FROM sonderpreise ORDER BY artikel"),
                  QStringList({"301|10", "303|1"}));
        EXPECT_EQ(ctx->errorList.lines().size(), 2)
            << ctx->errorList.lines().join('\n').toStdString();
        const RunSummary& s = run->summary();
        // Two failures are counted, for BAD-1 and BAD-2; F-1 is not among them, because its values
        // could not be built before anything was sent.
        EXPECT_EQ(s[TransferKind::Articles].failed, 2);
        EXPECT_EQ(s[TransferKind::Variants].inserted, 1);
        EXPECT_EQ(s[TransferKind::Variants].skipped, 2) << "the variants of BAD-1 and BAD-2";
        EXPECT_EQ(s[TransferKind::ArticleGroupLinks].inserted, 1);
        EXPECT_EQ(s[TransferKind::QuantityPrices].inserted, 1);
    }
}
