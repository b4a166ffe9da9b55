/*
 * Tests the transfer of payment types and of special prices into the shop database, most cases
 * over both the direct connection and the gateway chosen by usePath. Payment types come from a
 * local set file with numbered rows, rows without a number and a blank name. Shop addresses that
 * carry negative conditions must end up pointing to payment type ids. Special prices come from the
 * WaWi Rabatt table: the tests check which shop rows are cleaned up, that repeated and complete
 * runs give the same rows, and that both paths agree.
 */
#include "AddressTestSupport.h"

namespace {

// Starting from Nothing() means that only the payment type kind is transferred.
TransferOptions PaymentTypesOnly() {
    TransferOptions o = WaWiTransferTest::Nothing();
    o.paymentTypes = true;
    return o;
}

// The date mode is passed in, so the same options can be used for AllData and Complete runs.
TransferOptions SpecialPricesOnly(DateMode mode) {
    TransferOptions o = WaWiTransferTest::Nothing();
    o.specialPrices = true;
    o.dateMode = mode;
    return o;
}

} // namespace

class PaymentTypeTransferTest : public WaWiTransferTest {
protected:
    // Eight rows are written, and the blank-named row is not counted as read (seven are read).
    // After the run, ids 3, 5, 9 and 11 remain, and Bar and Karte get 10001 and 10002. Nachnahme,
    // the blank row and the old row 70 are gone.
    void prepare() {
        WriteLocalSet(ctx->folders.ProgramDir, LocalFile::PaymentTypes,
                      {{{"Zahlungsart", 3}, {"Art", "Vorkasse"}, {"Online", true}},
                       {{"Zahlungsart", 5}, {"Art", "Rechnung"}, {"NeuKunde", 1}},
                       {{"Zahlungsart", 7}, {"Art", "Nachnahme"}, {"Online", false}},
                       {{"Art", "Bar"}, {"NeuKunde", 1}},
                       {{"Art", "   "}, {"Zahlungsart", 8}},
                       {{"Art", "Karte"}, {"OnlineAusland", true}},
                       {{"Zahlungsart", 9}, {"Art", "Tom's \"Scheck\""}},
                       {{"Zahlungsart", 11}, {"Art", "Lastschrift"}, {"Online", true}}});
        TestConnection shop = shopDb();
        shop.exec("INSERT INTO zahlart (id,beschreibung,kfmart) VALUES (70,'alt',7)");
        // The addresses cover a known condition, NULL, an unknown -99, 0, and the positive 4.
        shop.exec("INSERT INTO adressen (adresse,zahlart) VALUES (1,-3),(2,-5),(3,NULL),(4,-99),"
                  "(5,0),(6,-11),(7,4)");
    }

    QMap<QString, QStringList> state() {
        return {{"zahlart", dump("zahlart", "id")}, {"adressen", dump("adressen", "adresse")}};
    }
};

TEST_F(PaymentTypeTransferTest, SentMappedAndAlikeDirectAndThroughTheGateway) {
    QMap<QString, QStringList> results[2];
    for (int path = 0; path < 2; ++path) {
        usePath(path);
        prepare();
        runOnce(PaymentTypesOnly());
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << path;
        EXPECT_EQ(run->scratch(), QStringList()) << path;
        TestConnection shop = shopDb();
        // The column for new customers is there; rows without a number got their own.
        EXPECT_EQ(shop.column("SELECT id FROM zahlart ORDER BY id"),
                  (QStringList{"3", "5", "9", "11", "10001", "10002"}));
        EXPECT_EQ(shop.column("SELECT COALESCE(neukunde,'-') FROM zahlart ORDER BY id"),
                  (QStringList{"-", "1", "-", "-", "1", "-"}));
        // Double quotes in a name are stored as two single quotes each, and the apostrophe stays.
        EXPECT_EQ(shop.value("SELECT beschreibung FROM zahlart WHERE id=9").toString(),
                  "Tom's ''Scheck''");
        EXPECT_EQ(shop.column("SELECT CONCAT(aktiv,ausland) FROM zahlart ORDER BY id"),
                  (QStringList{"10", "00", "00", "10", "00", "01"}));
        // Conditions to payment types; without one, the first new-customer type in id order.
        EXPECT_EQ(shop.column("SELECT zahlart FROM adressen ORDER BY adresse"),
                  (QStringList{"3", "5", "5", "5", "5", "11", "4"}));
        const KindSummary& s = run->summary()[TransferKind::PaymentTypes];
        EXPECT_EQ(s.read, 7) << path;
        EXPECT_EQ(s.inserted, 6) << path;
        EXPECT_EQ(s.skipped, 1) << path;

        results[path] = state();
        runOnce(PaymentTypesOnly());
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << path;
        // The rows without a number get the same numbers again and are updated.
        EXPECT_EQ(run->summary()[TransferKind::PaymentTypes].updated, 6) << path;
        EXPECT_EQ(state(), results[path]) << path;
    }
    // The direct and gateway paths must leave identical tables.
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(PaymentTypeTransferTest, AddressTransferMapsWhenPaymentTypesAreNotTicked) {
    useDirect();
    TestConnection shop = shopDb();
    // The shop rows carry the conditions 1 to 6 in kfmart, so addresses can be mapped without
    // transferring payment types.
    shop.exec("INSERT INTO zahlart (id,beschreibung,kfmart) VALUES (40,'Vorkasse',1),"
              "(41,'Rechnung',2),(42,'Lastschrift',3),(43,'Nachnahme',4),(44,'Karte',5),"
              "(45,'30 Tage',6)");
    TransferOptions options = Nothing();
    options.customers = true;
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    // Every condition of the client found its payment type, over several pages; a shop
    // without the new-customer column leaves the others as they are.
    EXPECT_EQ(shop.value("SELECT COUNT(*) FROM adressen WHERE zahlart<0").toInt(), 0);
    EXPECT_GT(shop.value("SELECT COUNT(*) FROM adressen WHERE zahlart=45").toInt(), 0);
    EXPECT_GT(shop.value("SELECT COUNT(*) FROM adressen WHERE zahlart IS NULL").toInt(), 0);
}

class SpecialPriceTransferTest : public WaWiTransferTest {
protected:
    void prepare() {
        // One address of client 1 with one article special price gives a known row to compare
        // after each run.
        insertWawi("Adressen",
                   {{"Adresse", 4711}, {"Art", 0}, {"Mandant", 1}, {"Nummer", "K4711"}});
        insertWawi("Rabatt", {{"Mandant", 1},
                              {"Adresse", 4711},
                              {"Art", 0},
                              {"Artikel", 1203},
                              {"Warengruppe", 0},
                              {"Menge", 10.0},
                              {"Preis", 8.5},
                              {"Rabatt", 0.0},
                              {"Update", QDateTime::currentDateTime()}});
        TestConnection shop = shopDb();
        // A quantity price of the article transfer, and two rows the clean-up removes.
        shop.exec("INSERT INTO sonderpreise (kunde,kfmart,artikel,wgruppe,menge,preis) VALUES "
                  "(-1,0,1203,0,5,7.5),(0,0,1203,0,1,1),(4711,0,0,0,1,1)");
    }
};

TEST_F(SpecialPriceTransferTest, ExampleRecordCleanUpAndCompleteTransfer) {
    useGateway();
    prepare();
    // Running AllData twice and then Complete must give the same rows each time, with no
    // duplicates and no lost row.
    for (const DateMode mode : {DateMode::AllData, DateMode::AllData, DateMode::Complete}) {
        runOnce(SpecialPricesOnly(mode));
        EXPECT_EQ(ctx->errorList.lines(), QStringList());
        EXPECT_EQ(run->scratch(), QStringList());
        TestConnection shop = shopDb();
        EXPECT_EQ(shop.column("SELECT CONCAT_WS('|',kunde,kfmart,artikel,wgruppe,menge,preis,"
                              "rabatt,kfmadr,kfmwg) FROM sonderpreise WHERE kunde=4711"),
                  QStringList{"4711|0|1203|0|10|8.5|0|4711|0"});
        EXPECT_EQ(shop.column("SELECT preis FROM sonderpreise WHERE kunde<0"), QStringList{"7.5"});
        EXPECT_EQ(shop.value("SELECT COUNT(*) FROM sonderpreise WHERE (kunde=0 AND kfmart=0) OR "
                             "(wgruppe=0 AND artikel=0)")
                      .toInt(),
                  0);
    }
    // What the demo's discount table says for client 1.
    TestConnection wawiConn = wawiDb();
    TestConnection shop = shopDb();
    const QStringList otherClients = wawiConn.column(
        "SELECT r.Adresse FROM Rabatt r JOIN Adressen a ON a.Adresse=r.Adresse WHERE "
        "a.Mandant<>1 AND r.Art=0");
    ASSERT_FALSE(otherClients.isEmpty());
    // Special prices of addresses in other clients must never reach the shop.
    EXPECT_EQ(shop.value("SELECT COUNT(*) FROM sonderpreise WHERE kunde IN (" +
                         otherClients.join(',') + ")")
                  .toInt(),
              0);
    EXPECT_EQ(shop.value("SELECT COUNT(*) FROM sonderpreise WHERE preis<0 AND rabatt=0").toInt(),
              0);
    EXPECT_EQ(shop.value("SELECT COUNT(*) FROM sonderpreise WHERE kunde=999999").toInt(), 0);
    // The shop's kfmart values must match the client 1 kinds whose rows have a price of at least
    // zero or a non-zero discount.
    EXPECT_EQ(shop.column("SELECT DISTINCT kfmart FROM sonderpreise WHERE kfmart>0 ORDER BY 1"),
              wawiConn.column("SELECT DISTINCT Art FROM Rabatt WHERE Art>0 AND Mandant=1 AND "
                              "(Preis>=0 OR Rabatt<>0) ORDER BY 1"));
    EXPECT_GT(shop.value("SELECT COUNT(*) FROM sonderpreise WHERE artikel=0 AND wgruppe>0 AND "
                         "rabatt=5")
                  .toInt(),
              0);
}

TEST_F(SpecialPriceTransferTest, DirectAndGatewayGiveTheSameRows) {
    QStringList results[2];
    for (int path = 0; path < 2; ++path) {
        usePath(path);
        prepare();
        runOnce(SpecialPricesOnly(DateMode::AllData));
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << path;
        // Dumping both paths' rows by the same key columns makes them directly comparable.
        results[path] = dump("sonderpreise", "kunde,kfmart,artikel,wgruppe,menge", {"id"});
        EXPECT_FALSE(results[path].isEmpty());
    }
    EXPECT_EQ(results[0], results[1]);
}
