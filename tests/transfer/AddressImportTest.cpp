/*
 * Tests the import of address changes from the shop's adressen table into the
 * merchandise-management Adressen table, directly and through the gateway. Each test reads known
 * rows from the merchandise-management data with known(), seeds the shop with marked rows
 * (negative keys for new customers, art 9999 for changed addresses), calls runOnce and then checks
 * the run summary, the error list, both databases and the log. state() takes snapshots of the
 * touched tables, so a second run can be compared with the first and the direct path with the
 * gateway path.
 */
#include "AddressTestSupport.h"

#include "transfer/addresses/AddressImport.h"

#include <QDir>
#include <QFile>

namespace {

TransferOptions FetchOnly() {
    // Starts from WaWiTransferTest::Nothing() and turns on addressChanges alone, so any change the
    // tests see comes from the address fetch.
    TransferOptions o = WaWiTransferTest::Nothing();
    o.addressChanges = true;
    return o;
}

// Columns that hold the time of the run or the change log.
const QStringList kTimeColumns = {"Update", "Erster_Kontakt", "QVT_CHANGE_LOG", "QVT_dummy"};

} // namespace

class AddressImportTest : public WaWiTransferTest {
protected:
    // Keys and values read from the data before seeding, so the tests do not rest on particular
    // demo rows.
    struct Known {
        QString supplierKey, supplierNumber, supplierName;
        QString customerKey, customerMail;
        QString otherClientMail; // an e-mail only the other client's addresses use
    };

    Known known() {
        TestConnection db = wawiDb();
        Known k;
        // The first supplier (Art 1) of client 1 by key that has both a number and a name; the
        // import finds it by number, and its name is checked afterwards to be unchanged.
        QSqlQuery s = db.exec("SELECT Adresse,Nummer,Name FROM Adressen WHERE Mandant=1 AND Art=1 "
                              "AND Nummer IS NOT NULL AND Name IS NOT NULL ORDER BY Adresse");
        EXPECT_TRUE(s.next());
        k.supplierKey = s.value(0).toString();
        k.supplierNumber = s.value(1).toString();
        k.supplierName = s.value(2).toString();
        // A customer (Art 0) of client 1 whose e-mail appears on exactly one address across all
        // clients, so a look-up by e-mail can only find this row.
        QSqlQuery c = db.exec("SELECT Adresse,`E-Mail` FROM Adressen a WHERE Mandant=1 AND Art=0 "
                              "AND `E-Mail` IS NOT NULL AND (SELECT COUNT(*) FROM Adressen b "
                              "WHERE b.`E-Mail`=a.`E-Mail`)=1 ORDER BY Adresse");
        EXPECT_TRUE(c.next());
        k.customerKey = c.value(0).toString();
        k.customerMail = c.value(1).toString();
        // An e-mail that only client 2 uses; the IS NOT NULL inside keeps a NULL e-mail of client
        // 1 from making NOT IN match nothing.
        k.otherClientMail = db.value("SELECT `E-Mail` FROM Adressen WHERE Mandant=2 AND `E-Mail` "
                                     "NOT IN (SELECT `E-Mail` FROM Adressen WHERE Mandant=1 AND "
                                     "`E-Mail` IS NOT NULL) ORDER BY Adresse")
                                .toString();
        EXPECT_FALSE(k.otherClientMail.isEmpty());
        return k;
    }

    // The shop as customers left it: two new customers with orders, a changed supplier, a
    // changed customer known by e-mail only, and a row with nothing to fetch.
    void seedShop(const Known& k) {
        const QString shop = ctx->settings.SQL_Data;
        // New customer -5 with a password; it must become a new address that keeps the password.
        insertInto(shop, "adressen",
                   {{"adresse", -5},
                    {"art", 0},
                    {"email", "nina.neu@example.org"},
                    {"name", "Neu"},
                    {"vorname", "Nina"},
                    {"ort", "Kiel"},
                    {"passwort", "pw-neu"}});
        // New customer -6 with the e-mail of client 2; it must still become a new address of
        // client 1.
        insertInto(shop, "adressen",
                   {{"adresse", -6}, {"art", 0}, {"email", k.otherClientMail}, {"name", "Zweit"}});
        // Changed supplier found by its number: the blank name and empty telephone must not
        // overwrite, so only Ort changes.
        insertInto(shop, "adressen",
                   {{"adresse", k.supplierKey.toInt()},
                    {"art", 9999},
                    {"nummer", k.supplierNumber},
                    {"name", " "},
                    {"ort", "Neustadt"},
                    {"telefon", ""}});
        // Changed customer with no number, found only by its unique e-mail; its street is copied.
        insertInto(shop, "adressen",
                   {{"adresse", k.customerKey.toInt()},
                    {"art", 9999},
                    {"email", k.customerMail},
                    {"strasse", "Am Deich 5"}});
        // Key 4242 with art 0 carries no mark, so it is not read and its order keeps person 4242.
        insertInto(shop, "adressen", {{"adresse", 4242}, {"art", 0}, {"ort", "unverändert"}});
        TestConnection db = shopDb();
        // Rows in other tables that point to the temporary keys -5 and -6; after the import they
        // must point to the keys the new addresses received.
        db.exec("INSERT INTO bestellungen (person) VALUES (-5),(-5),(-6),(4242)");
        db.exec("INSERT INTO favoriten (adresse,artikel) VALUES (-5,1)");
        db.exec("INSERT INTO produktbewertung (artikel,user) VALUES (1,-6)");
        db.exec("INSERT INTO counter (adressid,artikel) VALUES (-5,1)");
    }

    // Snapshots the shop tables the import touches and the merchandise-management Adressen table,
    // each by its key column; the listed columns hold insertion or run times, which differ between
    // runs.
    QMap<QString, QStringList> state() {
        QMap<QString, QStringList> out;
        out["adressen"] = dump("adressen", "adresse", {"erstellt"});
        out["bestellungen"] = dump("bestellungen", "id", {"datum"});
        out["favoriten"] = dump("favoriten", "id");
        out["produktbewertung"] = dump("produktbewertung", "id");
        out["counter"] = dump("counter", "id");
        out["Adressen"] = dump("Adressen", "Adresse", kTimeColumns, wawiDatabase);
        return out;
    }
};

TEST_F(AddressImportTest, ShopChangesComeBackAlikeDirectAndThroughTheGateway) {
    QMap<QString, QStringList> results[2];
    // Runs the same scenario on each path; usePath chooses direct or gateway, and the snapshots
    // taken after each first run must match at the end.
    for (int path = 0; path < 2; ++path) {
        usePath(path);
        const Known k = known();
        seedShop(k);
        const int before = wawiDb().value("SELECT COUNT(*) FROM Adressen").toInt();
        runOnce(FetchOnly());
        EXPECT_EQ(ctx->errorList.lines(), QStringList()) << path;
        EXPECT_EQ(run->scratch(), QStringList()) << path;
        const KindSummary& s = run->summary()[TransferKind::AddressChanges];
        // read 4 is the four marked rows (-5, -6 and the two art 9999 rows); 4242 is not read.
        // inserted 2 and rekeyed 2 are the two new customers, updated 2 the supplier and the
        // customer.
        EXPECT_EQ(s.read, 4) << path;
        EXPECT_EQ(s.inserted, 2) << path;
        EXPECT_EQ(s.updated, 2) << path;
        EXPECT_EQ(s.rekeyed, 2) << path;
        EXPECT_EQ(s.cut, 0) << path;

        TestConnection wawiConn = wawiDb();
        EXPECT_EQ(wawiConn.value("SELECT COUNT(*) FROM Adressen").toInt(), before + 2);
        // The supplier found by number stays a supplier; blank values never overwrite.
        QSqlQuery supplier = wawiConn.exec("SELECT Art,Ort,Name,Mandant FROM Adressen WHERE "
                                           "Adresse=" +
                                           k.supplierKey);
        ASSERT_TRUE(supplier.next());
        EXPECT_EQ(supplier.value(0).toInt(), 1);
        EXPECT_EQ(supplier.value(1).toString(), "Neustadt");
        EXPECT_EQ(supplier.value(2).toString(), k.supplierName);
        EXPECT_EQ(wawiConn.value("SELECT Strasse FROM Adressen WHERE Adresse=" + k.customerKey)
                      .toString(),
                  "Am Deich 5");
        // New prospects of the active client in its currency, also for the e-mail of the other
        // client; each exists once.
        QSqlQuery created = wawiConn.exec(
            "SELECT Adresse,Art,Mandant,Waehrung,Steuer,VK,Name,passwort,`E-Mail` FROM Adressen "
            "WHERE Adresse>(SELECT MAX(Adresse)-2 FROM Adressen) ORDER BY Adresse");
        QStringList newKeys;
        while (created.next()) {
            newKeys.append(created.value(0).toString());
            EXPECT_EQ(created.value(1).toInt(), 2);
            EXPECT_EQ(created.value(2).toInt(), 1);
            EXPECT_EQ(created.value(3).toString(), "EUR");
            EXPECT_EQ(created.value(4).toInt(), 1);
            EXPECT_EQ(created.value(5).toInt(), 1);
        }
        ASSERT_EQ(newKeys.size(), 2);
        // Two: the client-2 address that already had this e-mail plus the new one made for -6.
        EXPECT_EQ(
            wawiConn
                .value("SELECT COUNT(*) FROM Adressen WHERE `E-Mail`='" + k.otherClientMail + "'")
                .toInt(),
            2);
        EXPECT_EQ(wawiConn.value("SELECT passwort FROM Adressen WHERE Name='Neu'").toString(),
                  "pw-neu");

        // In the shop the new customers carry their keys everywhere; nothing stays marked.
        TestConnection shop = shopDb();
        EXPECT_EQ(shop.column("SELECT COUNT(*) FROM adressen WHERE adresse<0 OR art<>0"),
                  QStringList{"0"});
        const QString nina =
            wawiConn.value("SELECT Adresse FROM Adressen WHERE Name='Neu'").toString();
        // The other new key belongs to -6, since -5 is the address named Neu.
        const QString second = newKeys[0] == nina ? newKeys[1] : newKeys[0];
        // Orders of -5, -5 and -6 now carry the new keys; the order of 4242 is left as it was.
        EXPECT_EQ(shop.column("SELECT person FROM bestellungen ORDER BY id"),
                  (QStringList{nina, nina, second, "4242"}));
        EXPECT_EQ(shop.column("SELECT adresse FROM favoriten"), QStringList{nina});
        EXPECT_EQ(shop.column("SELECT user FROM produktbewertung"), QStringList{second});
        EXPECT_EQ(shop.column("SELECT adressid FROM counter"), QStringList{nina});
        EXPECT_EQ(shop.column("SELECT name FROM adressen WHERE adresse=" + nina),
                  QStringList{"Neu"});

        // A second run finds nothing to fetch.
        results[path] = state();
        // The first run cleared every mark, so a second run must read nothing and change no table.
        runOnce(FetchOnly());
        EXPECT_EQ(state(), results[path]) << path;
        EXPECT_EQ(run->summary()[TransferKind::AddressChanges].read, 0) << path;
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(AddressImportTest, WithoutMailIndexNoSearchByEmail) {
    useDirect();
    const Known k = known();
    // With the Mail index gone the customer marked by e-mail is not looked up by e-mail: it is
    // inserted as a new address, so its e-mail then appears twice.
    wawiDb().exec("DROP INDEX `Mail` ON Adressen");
    insertInto(ctx->settings.SQL_Data, "adressen",
               {{"adresse", k.customerKey.toInt()},
                {"art", 9999},
                {"email", k.customerMail},
                {"strasse", "Am Deich 5"}});
    runOnce(FetchOnly());
    EXPECT_EQ(run->summary()[TransferKind::AddressChanges].inserted, 1);
    EXPECT_EQ(run->summary()[TransferKind::AddressChanges].updated, 0);
    EXPECT_EQ(wawiDb()
                  .value("SELECT COUNT(*) FROM Adressen WHERE `E-Mail`='" + k.customerMail + "'")
                  .toInt(),
              2);
}

TEST_F(AddressImportTest, HostileShopDataStaysData) {
    useGateway();
    // Values that break naive quoting, text longer than any field, and characters outside the
    // 16-bit range, all sent through the gateway.
    const QString longText(10000, u'x');
    const QString quotes = "O'Brien \"Tee\" \\ \\' '' --";
    const QString fragment = "x'); DELETE FROM Adressen; --";
    const QString foreign = "東京 Łódź Ελλάδα 😀";
    const QStringList before = dump("Adressen", "Adresse", kTimeColumns, wawiDatabase);
    const QString shop = ctx->settings.SQL_Data;
    // A shop whose columns are wider than the merchandise-management fields.
    shopDb().exec("ALTER TABLE adressen MODIFY name TEXT, MODIFY strasse TEXT, MODIFY ort TEXT");
    insertInto(shop, "adressen",
               {{"adresse", -11},
                {"art", 0},
                {"nummer", "'; DROP TABLE Adressen; --"},
                {"email", "a'b\\c@example.org"},
                {"name", quotes},
                {"vorname", foreign},
                {"ort", fragment}});
    // The street is 80 y plus an emoji, and the expected result keeps the 80 y without the emoji;
    // the town is 59 z plus an emoji, 61 UTF-16 units in a QString but 60 characters to the
    // server, and is expected whole.
    insertInto(shop, "adressen",
               {{"adresse", -12},
                {"art", 0},
                {"email", "lang@example.org"},
                {"name", longText},
                {"strasse", QString(80, u'y') + "😀"},
                {"ort", QString(59, u'z') + "😀"},
                {"lieferadresse", longText},
                {"passwort", longText.left(255)}});
    runOnce(FetchOnly());
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(run->scratch(), QStringList());
    const KindSummary& s = run->summary()[TransferKind::AddressChanges];
    EXPECT_EQ(s.inserted, 2);
    EXPECT_EQ(s.rekeyed, 2);
    EXPECT_EQ(s.cut, 3); // name, strasse, and the password left out

    TestConnection wawiConn = wawiDb();
    QSqlQuery first = wawiConn.exec("SELECT Name,Vorname,Ort,`E-Mail`,Nummer FROM Adressen WHERE "
                                    "`E-Mail`='a''b\\\\c@example.org'");
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.value(0).toString(), quotes);
    EXPECT_EQ(first.value(1).toString(), foreign);
    EXPECT_EQ(first.value(2).toString(), fragment);
    EXPECT_TRUE(first.value(4).isNull()); // the shop's number is never copied
    QSqlQuery second = wawiConn.exec("SELECT Name,Strasse,Lieferanschrift,passwort,Ort FROM "
                                     "Adressen WHERE `E-Mail`='lang@example.org'");
    ASSERT_TRUE(second.next());
    // The name is cut to its first 60 characters.
    EXPECT_EQ(second.value(0).toString(), longText.left(60));
    EXPECT_EQ(second.value(1).toString(), QString(80, u'y'));
    EXPECT_EQ(second.value(2).toString(), longText); // a memo takes it all
    EXPECT_TRUE(second.value(3).isNull());
    // A character beyond the 16-bit range counts once, as the server counts it.
    EXPECT_EQ(second.value(4).toString(), QString(59, u'z') + "😀");
    // Every other address is as it was.
    QStringList after = dump("Adressen", "Adresse", kTimeColumns, wawiDatabase);
    // The two new addresses sort after every existing key, so the first before.size() entries must
    // equal the snapshot from before the run.
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(shopDb().column("SELECT COUNT(*) FROM adressen WHERE adresse<0 OR art<>0"),
              QStringList{"0"});
    // Counts log entries that report a field as too long without holding the long x text: each of
    // the three cuts is logged once, and the over-long value is not written out.
    int cutLines = 0;
    for (const LogEntry& e : ctx->log.entries())
        cutLines += e.text.contains("Feld zu lang") && !e.text.contains("xxx");
    EXPECT_EQ(cutLines, 3);
}

TEST_F(AddressImportTest, WholeRunOfAddressesSettles) {
    useDirect();
    const Known k = known();
    seedShop(k);
    TransferOptions options = FetchOnly();
    // Customers, suppliers and prospects are also transferred, so the second run shows whether the
    // round trip between both databases settles.
    options.customers = options.suppliers = options.prospects = true;
    runOnce(options);
    // The customer known by e-mail is in the shop under its key but without its number: the
    // look-up by number misses it, the insert fails, and the row is written anew.
    ASSERT_EQ(ctx->errorList.lines().size(), 1);
    EXPECT_TRUE(ctx->errorList.lines()[0].startsWith("insert into adressen"));
    EXPECT_EQ(shopDb().column("SELECT COUNT(*) FROM adressen WHERE adresse=" + k.customerKey),
              QStringList{"1"});
    const QMap<QString, QStringList> first = state();
    // The new prospect went back to the shop under its key, once.
    const QString nina = wawiDb().value("SELECT Adresse FROM Adressen WHERE Name='Neu'").toString();
    EXPECT_EQ(shopDb().column("SELECT kfmadr FROM adressen WHERE email='nina.neu@example.org'"),
              QStringList{nina});
    // A second run must report no error, leave every table as it was and insert no prospect.
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(state(), first);
    EXPECT_EQ(run->summary()[TransferKind::Prospects].inserted, 0);
}

TEST_F(AddressImportTest, AddressThatCannotBeWrittenKeepsItsMarkAndHidesItsPassword) {
    useDirect();
    // The trigger rejects every insert of an address named Boom, so exactly one of the two new
    // customers fails to be written.
    wawiDb().exec("CREATE TRIGGER abweisen BEFORE INSERT ON Adressen FOR EACH ROW IF "
                  "NEW.Name='Boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='abgelehnt'; "
                  "END IF");
    const QString shop = ctx->settings.SQL_Data;
    insertInto(shop, "adressen",
               {{"adresse", -21},
                {"art", 0},
                {"email", "boom@example.org"},
                {"name", "Boom"},
                {"passwort", "pw-geheim-77"}});
    insertInto(shop, "adressen",
               {{"adresse", -22}, {"art", 0}, {"email", "gut@example.org"}, {"name", "Gut"}});
    runOnce(FetchOnly());
    const KindSummary& s = run->summary()[TransferKind::AddressChanges];
    EXPECT_EQ(s.inserted, 1);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_EQ(s.stepErrors, 1);
    // The next run tries it again; the other one is done.
    EXPECT_EQ(shopDb().column("SELECT CONCAT(adresse,'/',art) FROM adressen WHERE art<>0"),
              QStringList{"-21/9998"});
    // Collects all visible text: the run's scratch lines, every log entry and every SQLERROR_*.LOG
    // file in the program folder.
    QStringList shown = run->scratch();
    for (const LogEntry& e : ctx->log.entries())
        shown.append(e.text);
    for (const QString& name : QDir(ctx->folders.ProgramDir).entryList({"SQLERROR_*.LOG"}))
        shown.append(QString::fromLatin1([&] {
            QFile f(ctx->folders.ProgramDir + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }()));
    ASSERT_FALSE(shown.isEmpty());
    int masked = 0;
    // No text may hold the plain password, and at least one must hold the masked form, which shows
    // that the failed statement was logged at all.
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains("pw-geheim-77")) << text.toStdString();
        masked += text.contains("*****");
    }
    EXPECT_GT(masked, 0) << "the statement of the fallback write is logged, masked";
}
