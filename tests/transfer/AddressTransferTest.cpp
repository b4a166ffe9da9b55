/*
 * Tests the transfer of customer, supplier and prospect addresses from client 1 of the
 * merchandise-management data into the shop table adressen, over the gateway and over the direct
 * connection. Each fixture test picks a path with useGateway or useDirect, seeds the shop or the
 * source where it needs to, runs the transfer with runOnce, and then compares shop rows with
 * queries on the source. Options start from Nothing, so only the kinds a test ticks are sent.
 * Results are read from run->summary(), ctx->errorList, ctx->log and run->scratch(). The
 * SecretMask test works alone on an AppContext and checks the masking that the password test
 * relies on.
 */
#include "AddressTestSupport.h"

#include "transfer/addresses/AddressTransfer.h"

namespace {

// Customers, suppliers and prospects together on top of Nothing, so there are no address changes
// or pictures and every row is sent whatever its date.
TransferOptions AllKinds() {
    TransferOptions o = WaWiTransferTest::Nothing();
    o.customers = o.suppliers = o.prospects = true;
    return o;
}

// The keys the shop must hold after the three kinds went: addresses of client 1 with a number
// or an e-mail that are not marked "Onlinenot".
const char* const kExpectedKeys =
    "SELECT Adresse FROM Adressen WHERE Mandant=1 AND NOT COALESCE(Onlinenot,0) AND "
    "(TRIM(COALESCE(Nummer,''))<>'' OR TRIM(COALESCE(`E-Mail`,''))<>'') ORDER BY Adresse";

} // namespace

class AddressTransferTest : public WaWiTransferTest {
protected:
    // The extra shop column and a stale row of an address that is not to be online.
    void prepareShop() {
        // Only the shop side changes here; the source keeps the demo data that SetUp or the path
        // switch put in place.
        TestConnection db = shopDb();
        db.exec("ALTER TABLE adressen ADD Suchbegriff varchar(60) DEFAULT NULL");
        // The first client-1 address that is marked Onlinenot and has a number; its shop copy is
        // the stale row that a transfer must take out.
        const QString offline = wawiDb()
                                    .value("SELECT Nummer FROM Adressen WHERE Mandant=1 AND "
                                           "Onlinenot AND Nummer IS NOT NULL ORDER BY Adresse")
                                    .toString();
        ASSERT_FALSE(offline.isEmpty());
        // Key 999000 does not satisfy kExpectedKeys, so the exact key comparison in the first test
        // only passes once this row has been removed, and Customers.removed counts it.
        db.exec("INSERT INTO adressen (adresse,nummer,art) VALUES (999000,'" + offline + "',0)");
    }

    QStringList shopAddresses() { return dump("adressen", "adresse", {"erstellt"}); }
};

TEST_F(AddressTransferTest, ActiveClientReachesTheShopAlikeDirectAndThroughTheGateway) {
    prepareShop();
    useGateway();
    runOnce(AllKinds());
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(run->scratch(), QStringList());
    const QStringList viaGateway = shopAddresses();

    TestConnection shop = shopDb();
    TestConnection wawiConn = wawiDb();
    const QStringList expected = wawiConn.column(kExpectedKeys);
    // An exact list match: the stale row must be gone, no Onlinenot address or address without a
    // number and e-mail may arrive, and no kept row may be missing.
    EXPECT_EQ(shop.column("SELECT adresse FROM adressen ORDER BY adresse"), expected);
    const RunSummary& s = run->summary();
    // The supplier count is derived from the same key query, narrowed to Art=1 by rewriting its
    // "Mandant=1" text.
    EXPECT_EQ(
        s[TransferKind::Suppliers].inserted,
        wawiConn.column(QString(kExpectedKeys).replace("Mandant=1", "Mandant=1 AND Art=1")).size());
    EXPECT_GE(s[TransferKind::Customers].removed, 1); // the stale row of an offline address
    // The extra column is filled from the field of the same name, by the shop text rule.
    EXPECT_EQ(shop.column("SELECT Suchbegriff FROM adressen ORDER BY adresse"),
              wawiConn.column(QString(kExpectedKeys)
                                  .replace("SELECT Adresse", "SELECT REPLACE(Suchbegriff,CHAR(34),"
                                                             "REPEAT(CHAR(39),2))")));
    // The address groups of the client and the links of its customers.
    EXPECT_EQ(shop.column("SELECT art FROM adrart ORDER BY art"),
              wawiConn.column("SELECT Art FROM AdrArt WHERE Mandant=1 ORDER BY Art"));
    // Both lists are compared in full, so rows of other clients must not reach adrart or
    // adrartver.
    EXPECT_EQ(shop.column("SELECT zaehler FROM adrartver ORDER BY zaehler"),
              wawiConn.column("SELECT Zaehler FROM AdrArtVer WHERE Mandant=1 ORDER BY Zaehler"));

    // One customer in detail: the special columns.
    const QString customer = wawiConn
                                 .value("SELECT Adresse FROM Adressen WHERE Mandant=1 AND Art=0 "
                                        "AND passwort IS NOT NULL AND Zahlungskondition IS NOT "
                                        "NULL AND Rabatt IS NOT NULL AND Nummer IS NOT NULL AND "
                                        "`E-Mail` IS NOT NULL AND NOT Onlinenot ORDER BY Adresse")
                                 .toString();
    ASSERT_FALSE(customer.isEmpty());
    // The join through Rabatt2 turns the address's discount number into the discount value that
    // the shop row carries.
    QSqlQuery w = wawiConn.exec(
        "SELECT a.Nummer,a.`E-Mail`,a.Zahlungskondition,r.Rabatt,a.passwort,a.Name,a.Art FROM "
        "Adressen a JOIN Rabatt2 r ON r.Nummer=a.Rabatt WHERE a.Adresse=" +
        customer);
    ASSERT_TRUE(w.next());
    QSqlQuery row = shop.exec("SELECT nummer,email,zahlart,rabatt,passwort,name,kfmadr,art FROM "
                              "adressen WHERE adresse=" +
                              customer);
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), w.value(0).toString());
    EXPECT_EQ(row.value(1).toString(), w.value(1).toString());
    // The shop stores the payment condition negated, so condition 3 becomes zahlart -3.
    EXPECT_EQ(row.value(2).toInt(), -w.value(2).toInt());
    EXPECT_EQ(row.value(3).toDouble(), w.value(3).toDouble());
    EXPECT_EQ(row.value(4).toString(), w.value(4).toString());
    EXPECT_EQ(row.value(5).toString(), w.value(5).toString());
    // kfmadr carries the source key of the address, which here is also the shop key.
    EXPECT_EQ(row.value(6).toString(), customer);
    EXPECT_EQ(row.value(7).toInt(), 0);

    // A second run finds every row again.
    runOnce(AllKinds());
    // A second run over unchanged data must leave the dump as it was and must count the rows as
    // updates, not as new inserts.
    EXPECT_EQ(shopAddresses(), viaGateway);
    EXPECT_EQ(run->summary()[TransferKind::Customers].inserted, 0);
    EXPECT_GT(run->summary()[TransferKind::Customers].updated, 0);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());

    // A fresh shop database under the same source data, so the direct path has to produce exactly
    // what the gateway produced; prepareShop runs again because the new database lacks the extra
    // column and the stale row.
    switchShopDatabase("direct");
    useDirect();
    prepareShop();
    runOnce(AllKinds());
    EXPECT_EQ(shopAddresses(), viaGateway);
    runOnce(AllKinds());
    EXPECT_EQ(shopAddresses(), viaGateway);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
}

// A shop-made address under a negative key with the same number as a source customer has to take
// the source key, and the rows that point to it must follow.
TEST_F(AddressTransferTest, ShopCreatedAddressTakesTheKeyEverywhere) {
    useDirect();
    TestConnection wawiConn = wawiDb();
    QSqlQuery w = wawiConn.exec("SELECT Adresse,Nummer FROM Adressen WHERE Mandant=1 AND Art=0 "
                                "AND Nummer IS NOT NULL AND NOT Onlinenot ORDER BY Adresse");
    ASSERT_TRUE(w.next());
    const QString key = w.value(0).toString();
    const QString number = w.value(1).toString();
    {
        TestConnection shop = shopDb();
        // A shop row is there, so the look-up runs; the new customer has orders and more.
        shop.exec("INSERT INTO adressen (adresse,nummer,art,name) VALUES (-3,'X-1',0,'Fremd')");
        shop.exec("INSERT INTO adressen (adresse,nummer,art,name,passwort) VALUES (-7,'" + number +
                  "',0,'Neu im Shop','shop-pw')");
        // Two orders belong to -7 and one to -3; the ordered check below expects exactly the first
        // two to move to the new key.
        shop.exec("INSERT INTO bestellungen (person) VALUES (-7),(-7),(-3)");
        shop.exec("INSERT INTO favoriten (adresse,artikel) VALUES (-7,5)");
        shop.exec("INSERT INTO produktbewertung (artikel,user) VALUES (5,-7)");
        shop.exec("INSERT INTO counter (adressid,artikel) VALUES (-7,5),(-7,6)");
    }
    TransferOptions options = Nothing();
    options.customers = true;
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(run->summary()[TransferKind::Customers].rekeyed, 1);

    TestConnection shop = shopDb();
    // Only the bystander is left under a negative key; -7 was rekeyed rather than copied.
    EXPECT_EQ(shop.column("SELECT adresse FROM adressen WHERE adresse<0"), QStringList{"-3"});
    // Exactly one row with that number, so the rekeyed row and the source customer did not end up
    // as two separate rows.
    EXPECT_EQ(shop.column("SELECT COUNT(*) FROM adressen WHERE nummer='" + number + "'"),
              QStringList{"1"});
    // Written with the merchandise-management values; the shop's own password stays.
    QSqlQuery row = shop.exec("SELECT name,passwort,kfmadr FROM adressen WHERE adresse=" + key);
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(),
              wawiConn.value("SELECT Name FROM Adressen WHERE Adresse=" + key).toString());
    const QVariant password = wawiConn.value("SELECT passwort FROM Adressen WHERE Adresse=" + key);
    // The source password wins when it has one; if it is NULL, the password set in the shop is
    // kept.
    EXPECT_EQ(row.value(1).toString(), password.isNull() ? "shop-pw" : password.toString());
    EXPECT_EQ(row.value(2).toString(), key);
    EXPECT_EQ(shop.column("SELECT person FROM bestellungen ORDER BY id"),
              (QStringList{key, key, "-3"}));
    EXPECT_EQ(shop.column("SELECT adresse FROM favoriten"), QStringList{key});
    EXPECT_EQ(shop.column("SELECT user FROM produktbewertung"), QStringList{key});
    EXPECT_EQ(shop.column("SELECT adressid FROM counter"), (QStringList{key, key}));

    const QStringList after = dump("adressen", "adresse", {"erstellt"});
    // The shop row now carries the source key, so a repeat run finds nothing to rekey and changes
    // no row.
    runOnce(options);
    EXPECT_EQ(dump("adressen", "adresse", {"erstellt"}), after);
    EXPECT_EQ(run->summary()[TransferKind::Customers].rekeyed, 0);
}

// Quotes, backslashes, an SQL fragment and non-Latin letters are written into the source through
// bound values, so the source holds them exactly; the shop must then store them as plain text.
TEST_F(AddressTransferTest, HostileValuesStayValues) {
    useGateway();
    TestConnection wawiConn = wawiDb();
    const QString key = wawiConn
                            .value("SELECT Adresse FROM Adressen WHERE Mandant=1 AND Art=0 AND "
                                   "NOT Onlinenot ORDER BY Adresse")
                            .toString();
    QSqlQuery q(wawiConn.db());
    q.prepare("UPDATE Adressen SET Nummer=?,Name=?,`E-Mail`=?,Ort=? WHERE Adresse=?");
    const QString number = "K'1\\' OR ''='";
    const QString name = "Tom's \"Tee\" \\ 東京 Łódź";
    const QString mail = "o'hara\\@example.org";
    const QString town = "x'); DELETE FROM adressen; --";
    q.addBindValue(number);
    q.addBindValue(name);
    q.addBindValue(mail);
    q.addBindValue(town);
    q.addBindValue(key.toInt());
    ASSERT_TRUE(q.exec());

    TransferOptions options = Nothing();
    options.customers = true;
    // The first pass inserts the row and the second pass updates it, and after each pass there is
    // still exactly one row under the key.
    for (int i = 0; i < 2; ++i) {
        runOnce(options);
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << i;
        TestConnection shop = shopDb();
        QSqlQuery row =
            shop.exec("SELECT nummer,name,email,ort FROM adressen WHERE adresse=" + key);
        ASSERT_TRUE(row.next()) << i;
        EXPECT_EQ(row.value(0).toString(), number) << i;
        // The shop text rule turns a double quote into two apostrophes.
        EXPECT_EQ(row.value(1).toString(), "Tom's ''Tee'' \\ 東京 Łódź") << i;
        EXPECT_EQ(row.value(2).toString(), mail) << i;
        EXPECT_EQ(row.value(3).toString(), town) << i;
        EXPECT_EQ(shop.value("SELECT COUNT(*) FROM adressen WHERE adresse=" + key).toInt(), 1);
    }
    // The summary is read after the loop, so it belongs to the second run, which must find the row
    // already present.
    EXPECT_EQ(run->summary()[TransferKind::Customers].inserted, 0);
}

TEST_F(AddressTransferTest, FailedStatementsNeverShowAPassword) {
    useGateway();
    TestConnection wawiConn = wawiDb();
    // In the SQL literal, '' gives one apostrophe and the four C++ backslashes reach the server as
    // two, which it reads as one; the stored value is therefore the one checked next.
    wawiConn.exec("UPDATE Adressen SET passwort='ge''h\\\\e\"im´42' WHERE Mandant=1 AND Art=0 "
                  "AND passwort IS NOT NULL ORDER BY Adresse LIMIT 1");
    const QStringList passwords = wawiConn.column(
        "SELECT passwort FROM Adressen WHERE Mandant=1 AND Art=0 AND passwort IS NOT NULL");
    ASSERT_TRUE(passwords.contains("ge'h\\e\"im´42"));
    // Every write of the shop fails: a column the transfer does not fill has no default.
    shopDb().exec("ALTER TABLE adressen ADD pflicht varchar(5) NOT NULL");

    TransferOptions options = Nothing();
    options.customers = true;
    runOnce(options);
    const QStringList lines = ctx->errorList.lines();
    ASSERT_FALSE(lines.isEmpty());
    QStringList shown = lines;
    // Everything a user could see is gathered: the error list, the log texts and the first errors
    // of the summary.
    for (const LogEntry& e : ctx->log.entries())
        shown.append(e.text);
    shown += run->summary()[TransferKind::Customers].firstErrors;
    int masked = 0;
    for (const QString& line : shown) {
        // Counts the lines that name passwort and show the mask, proving that masking took place
        // and not merely that no statement was reported.
        masked += line.contains("passwort") && line.contains("*****");
        for (const QString& password : passwords) {
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
            // The SQL-escaped form and the &acute; form of the password are checked as well,
            // matching the forms covered by the SecretMask test.
            for (const QString& piece : {QString("ge''h"), QString("im&acute;42")})
                EXPECT_FALSE(line.contains(piece)) << line.toStdString();
        }
    }
    EXPECT_GT(masked, 0);
    EXPECT_GT(run->summary()[TransferKind::Customers].failed, 0);
    // The NOT NULL column without a default makes every insert fail, so the shop must stay empty.
    EXPECT_EQ(shopDb().value("SELECT COUNT(*) FROM adressen").toInt(), 0);
}

TEST_F(AddressTransferTest, CompleteTransferEmptiesWhatItShould) {
    useDirect();
    // Each case seeds two rows above 999000, one of art 7 and one of art 0, and lists which of
    // them survive a complete transfer.
    const struct {
        const char* name;
        bool allKinds;
        QStringList left; // seeded rows that stay
    } cases[] = {
        {"all three kinds empty the whole table", true, {}},
        {"one kind empties only its own rows", false, {"999001"}},
    };
    for (const auto& c : cases) {
        // Each case starts on a fresh shop database so that the seeds and results of one case
        // cannot reach the next.
        switchShopDatabase("complete");
        shopDb().exec("INSERT INTO adressen (adresse,nummer,art) VALUES (999001,'Z-1',7),"
                      "(999002,'Z-2',0)");
        TransferOptions options = c.allKinds ? AllKinds() : Nothing();
        options.customers = true;
        // Complete mode with customers only must spare the art 7 row, while with all three kinds
        // ticked the whole table is emptied.
        options.dateMode = DateMode::Complete;
        runOnce(options);
        EXPECT_EQ(shopDb().column("SELECT adresse FROM adressen WHERE adresse>999000"), c.left)
            << c.name;
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << c.name;
    }
}

// While a SecretScope is alive, each stored form of the secret is replaced by ***** in both the
// error list and the log; after the scope the mask is empty again.
TEST(SecretMask, HidesEveryFormAValueTakesInAStatement) {
    AppContext app;
    const QString secret = "ge'h\\e\"im´42";
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"passwort='ge''h\\\\e\"im´42'", "passwort='*****'"},
        {"passwort='ge''h\\e\"im&acute;42'", "passwort='*****'"},
        {"CONCAT('ge''h\\\\e',CHAR(34),'im´42')", "CONCAT('*****',CHAR(34),'*****')"},
        {"nichts Geheimes", "nichts Geheimes"},
    };
    {
        SecretScope hidden(app, {secret});
        for (const auto& c : cases) {
            app.errorList.append(c.line);
            EXPECT_EQ(app.errorList.lines().last(), c.shown) << c.line;
            app.log.warning("Test", c.line);
            EXPECT_EQ(app.log.entries().last().text, c.shown) << c.line;
        }
    }
    // Outside the scope the same line is stored unchanged.
    app.errorList.append(cases[0].line);
    EXPECT_EQ(app.errorList.lines().last(), cases[0].line) << "shown again after the scope";
    EXPECT_TRUE(app.errorList.mask.isEmpty());
}

TEST_F(AddressTransferTest, OnlyChangesSinceTheDate) {
    useDirect();
    TestConnection wawiConn = wawiDb();
    for (const char* table : {"Adressen", "AdrArt", "AdrArtVer"})
        wawiConn.exec(QString("UPDATE %1 SET `Update`='2020-01-01 10:00:00'").arg(table));
    wawiConn.exec("UPDATE Adressen SET `Update`='2025-03-10 00:00:00' WHERE Mandant=1 AND Art=0 "
                  "AND Nummer IS NOT NULL AND NOT Onlinenot ORDER BY Adresse LIMIT 2");
    TransferOptions options = Nothing();
    options.customers = true;
    options.dateMode = DateMode::Since;
    options.pickedDate = QDate(2025, 3, 10);
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    // A cut-off before the picked date selects the same two rows, because every other row now
    // carries the older time.
    EXPECT_EQ(shopDb().column("SELECT adresse FROM adressen ORDER BY adresse"),
              wawiConn.column("SELECT Adresse FROM Adressen WHERE `Update`>'2025-01-01' ORDER BY "
                              "Adresse"));
    // Groups unchanged since the date are not sent either.
    EXPECT_EQ(shopDb().value("SELECT COUNT(*) FROM adrart").toInt(), 0);
}
