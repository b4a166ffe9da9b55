// The demo merchandise-management database that the fixture loads, its data folder and the
// registry stand-in that points at it.

#include "ColumnCheck.h"
#include "core/Registry.h"
#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Registry key prefix of the edition's settings; tests append subkeys such as "Mandant" and
// "Verzeichnis" to it.
const QString edition = QStringLiteral("Software\\QVT-Software\\QVT-Zezovude\\Einstellungen\\");

// The values of an ADO connection string ("KEY=value;...").
QHash<QString, QString> connectionValues(const QString& text) {
    QHash<QString, QString> values;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts))
        values.insert(part.section(u'=', 0, 0).trimmed().toUpper(), part.section(u'=', 1));
    return values;
}

// Fixture that gives each test a connection to the demo merchandise database named by
// servers().wawiDatabase.
class DemoDataTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The connection is opened only when the base setup did not skip the test, so skipped runs
        // never touch the server.
        if (!IsSkipped())
            db.emplace(servers().connect(servers().wawiDatabase));
    }
    void TearDown() override {
        // Released before the base teardown, so the connection is gone before the servers are torn
        // down.
        db.reset();
        ServerTest::TearDown();
    }

    // Returns the query's single value as an int; it is meant for COUNT(*) queries.
    int count(const QString& sql) { return db->value(sql).toInt(); }

    // Held in an optional so it can be built after ServerTest::SetUp and destroyed before
    // ServerTest::TearDown.
    std::optional<TestConnection> db;
};

TEST_F(DemoDataTest, TablesHaveTheFieldsTheDataManagerUses) {
    // Each row is {table, expected first column, further columns in expandNames form}. Every table
    // must also carry the two QVT columns passed as common.
    const QList<QStringList> expected = {
        {"Mandant", "Mandant", "Firma[1-3] Name Zusatz2"},
        {"Lagerort", "Lagerort", "Art Mandant Lager"},
        {"Adressen", "Adresse",
         "Art Mandant Nummer Suchbegriff Anrede Name Strasse Plz Ort Telefon Telefax E-Mail "
         "Internet "
         "Zahlungskondition Rabatt passwort Onlinenot Online Selekt Rechnungsanschrift Steuer VK "
         "Waehrung "
         "Erster_Kontakt Lieferanschrift Update"},
        {"AdrArt", "Art", "Mandant Bezeichnung Update"},
        {"AdrArtVer", "Zaehler", "Adresse Art Mandant Update"},
        {"Warengruppe", "Warengruppe",
         "Nummer Art Mandant Anhang Bezeichnung Bezeichnung[2-5] Bezeichnung_Intern Beschreibung "
         "Beschreibung[2-5] Bild Bild_gross Layout Link1 Link2 WG_Nummer Internet Zubehoer Update"},
        {"Artikel", "Artikel",
         "Art Mandant Artikelnummer Bezeichnung Einheit Warengruppe Warengruppen Internet Update "
         "VK[1-9] "
         "PreiseNetto Umsatzsteuer Bestand Mindestbestand Inventur Rabattfähig Grundpreiseinheit "
         "Grundpreisfaktor Katalog Zusatz3 Zusatzfeld0[1-9] Zusatzfeld10 bild[1-4] Bild_klein "
         "Selekt "
         "Lieferbar Langtext"},
        {"MWST", "Nummer", "Datum MwST NMwST NEU_Datum NEU_MWST"},
        {"Artikel_Eig", "id", "artikel ean eigen[1-5] bestand vk Aufpreise Bild[1-10]"},
        {"Artikel_Var", "ID", "Artikel Warengruppe CFG"},
        {"Lagerb", "Zaehler", "Artikel Lager WARE1 Bestand"},
        {"VK_Staffel", "Zaehler", "Artikel Preisstufe Menge Preis"},
        {"Artikel_Lieferrant", "Zaehler", "Artikel Lieferant EK"},
        {"Zahlart", "Zahlungsart",
         "Art Bemerkung Umst FreiWert1 FreiWert2 FreiText1 Skonto Land Kreditkarte Bankdaten "
         "Update"},
        {"Rabatt", "Zaehler", "Adresse Art Artikel Warengruppe Menge Preis Rabatt Update"},
        {"Rabatt2", "Nummer", "Rabatt"},
        {"Rabattmatrix", "Zaehler", "Rabattgruppe Warengruppe Rabatt"},
    };
    expectColumns(*db, servers().wawiDatabase, expected, {"QVT_CHANGE_LOG", "QVT_dummy"});
}

TEST_F(DemoDataTest, NamedIndexesHaveTheirFields) {
    // Each row is {table, index name, columns in index order joined by ';'}, compared with the
    // GROUP_CONCAT result below. A missing index makes the query return NULL, whose string is
    // empty and so fails the comparison.
    const QList<QStringList> expected = {
        {"Adressen", "Schnellsuche", "Art;Mandant;Suchbegriff"},
        {"Adressen", "Adressnummer", "Art;Mandant;Nummer"},
        {"Adressen", "Mail", "E-Mail"},
        {"Adressen", "Str", "Art;Mandant;Strasse"},
        {"Adressen", "Tel", "Art;Mandant;Telefon"},
        {"Adressen", "ReAnschrift", "Rechnungsanschrift"},
        {"Adressen", "Selektion", "Art;Mandant;Selekt"},
        {"Adressen", "Postleitzahl", "Art;Mandant;Plz"},
        {"Adressen", "Wohnort", "Art;Mandant;Ort"},
        {"Artikel", "Schnellsuche", "Art;Mandant;Bezeichnung"},
        {"Artikel", "Nummer", "Art;Mandant;Artikelnummer"},
        {"Artikel", "WGruppe", "Art;Mandant;Warengruppe;Bezeichnung"},
        {"Artikel", "WGruppe_Nr", "Art;Mandant;Warengruppe;Artikelnummer"},
        {"Warengruppe", "Schnellsuche", "Art;Mandant;Bezeichnung"},
        {"Warengruppe", "Verkn", "Mandant;Anhang;Bezeichnung"},
        {"Lagerort", "Schnellsuche", "Art;Mandant;Lager"},
        {"Lagerb", "Art_Ort", "Artikel;Lager"},
        {"VK_Staffel", "ArtikelVkMenge", "Artikel;Preisstufe;Menge"},
        {"Artikel_Eig", "X_Artikel", "artikel;id"},
        {"Artikel_Var", "Ix_Artikel", "Artikel"},
        {"Artikel_Var", "Ix_Waren", "Warengruppe"},
        {"Rabatt", "Anschrift", "Adresse;Artikel;Warengruppe;Menge"},
    };
    for (const QStringList& index : expected) {
        EXPECT_EQ(
            db->value(QStringLiteral(
                          "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX SEPARATOR ';') "
                          "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA='%1' AND "
                          "TABLE_NAME='%2' AND INDEX_NAME='%3'")
                          .arg(servers().wawiDatabase, index[0], index[1]))
                .toString(),
            index[2])
            << (index[0] + ' ' + index[1]).toStdString();
    }
}

TEST_F(DemoDataTest, BothClientsHaveDataOfEveryKind) {
    // Exactly two clients; the loops below check each of them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Mandant"), 2);
    // The second client is listed by its second name line.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM Mandant WHERE Mandant=2 AND TRIM(Firma1)='' AND Firma2<>''"),
        1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM Mandant WHERE Mandant=2 AND Zusatz2 LIKE '%E_VK3_Netto%'"), 0);
    for (int client : {1, 2}) {
        // per fills the single %1 placeholder with the client; the address query has two
        // placeholders and is built directly instead.
        const auto per = [&](const QString& sql) { return count(sql.arg(client)); };
        // Labels every failure in this iteration with the client number.
        SCOPED_TRACE(client);
        // Address kinds 0, 1 and 2 must each occur for both clients.
        for (int kind : {0, 1, 2})
            EXPECT_GT(
                count(QStringLiteral("SELECT COUNT(*) FROM Adressen WHERE Mandant=%1 AND Art=%2")
                          .arg(client)
                          .arg(kind)),
                0)
                << "address kind " << kind;
        EXPECT_GT(per("SELECT COUNT(*) FROM Artikel WHERE Mandant=%1 AND Art=0"), 0);
        EXPECT_GT(per("SELECT COUNT(*) FROM Warengruppe WHERE Mandant=%1 AND Art IS NULL"), 0);
        EXPECT_GT(per("SELECT COUNT(*) FROM Lagerort WHERE Mandant=%1"), 0);
        // Artikel_Eig is filtered by no client here; rows reach a client through the article they
        // belong to.
        EXPECT_GT(per("SELECT COUNT(*) FROM Artikel_Eig e JOIN Artikel a ON a.Artikel=e.artikel "
                      "WHERE a.Mandant=%1"),
                  0);
        EXPECT_GT(per("SELECT COUNT(*) FROM VK_Staffel WHERE Mandant=%1"), 0);
        EXPECT_GT(per("SELECT COUNT(*) FROM Rabatt WHERE Mandant=%1"), 0);
        EXPECT_GT(per("SELECT COUNT(*) FROM Lagerb WHERE Mandant=%1 AND WARE1 IS NOT NULL"), 0);
        EXPECT_GT(per("SELECT COUNT(*) FROM Zahlart WHERE Mandant=%1"), 0);
        EXPECT_GT(per("SELECT COUNT(*) FROM AdrArt WHERE Mandant=%1"), 0);
    }
}

TEST_F(DemoDataTest, DataHoldsTheCasesTheTransfersMustHandle) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // Each case names a data shape the transfers must cope with, together with a query counting
    // rows of that shape. Every count must be positive, so the demo data holds at least one
    // example of each.
    const Case cases[] = {
        {"apostrophe", "SELECT COUNT(*) FROM Artikel WHERE Bezeichnung LIKE '%''%'"},
        {"double quote", "SELECT COUNT(*) FROM Artikel WHERE Bezeichnung LIKE '%\"%'"},
        {"backslash", "SELECT COUNT(*) FROM Artikel WHERE LOCATE(CHAR(92), Bezeichnung) > 0"},
        {"umlaut", "SELECT COUNT(*) FROM Artikel WHERE Bezeichnung LIKE '%ö%' COLLATE utf8mb4_bin"},
        {"RTF long text", "SELECT COUNT(*) FROM Artikel WHERE Langtext LIKE '{\\\\\\\\rtf1%'"},
        {"plain long text with HTML block",
         "SELECT COUNT(*) FROM Artikel WHERE Langtext LIKE '%<HTML>%'"},
        {"accessory list", "SELECT COUNT(*) FROM Artikel WHERE Zusatz3 LIKE '#ArtikelNr:%'"},
        {"further groups", "SELECT COUNT(*) FROM Artikel WHERE Warengruppen LIKE '%;%'"},
        {"offline article", "SELECT COUNT(*) FROM Artikel WHERE Internet=0"},
        {"article of a missing group",
         "SELECT COUNT(*) FROM Artikel a LEFT JOIN Warengruppe g ON g.Warengruppe=a.Warengruppe "
         "WHERE g.Warengruppe IS NULL"},
        {"VAT code without row", "SELECT COUNT(*) FROM Artikel a LEFT JOIN MWST m ON "
                                 "m.Nummer=a.Umsatzsteuer WHERE m.Nummer IS NULL"},
        {"announced VAT change", "SELECT COUNT(*) FROM MWST WHERE NEU_Datum IS NOT NULL"},
        {"net prices", "SELECT COUNT(*) FROM Artikel WHERE PreiseNetto=1"},
        {"base price", "SELECT COUNT(*) FROM Artikel WHERE Grundpreisfaktor > 0"},
        {"hidden product group", "SELECT COUNT(*) FROM Warengruppe WHERE Internet=1"},
        {"variants of only the 2nd and 4th property",
         "SELECT COUNT(*) FROM Artikel_Eig WHERE eigen1 IS NULL AND eigen2 IS NOT NULL AND eigen4 "
         "IS NOT NULL"},
        {"variant configuration of an article",
         "SELECT COUNT(*) FROM Artikel_Var WHERE Artikel IS NOT NULL"},
        {"variant configuration of a group",
         "SELECT COUNT(*) FROM Artikel_Var WHERE Warengruppe IS NOT NULL"},
        {"address without number and e-mail",
         "SELECT COUNT(*) FROM Adressen WHERE Nummer IS NULL AND `E-Mail` IS NULL"},
        {"address with e-mail only",
         "SELECT COUNT(*) FROM Adressen WHERE Nummer IS NULL AND `E-Mail` IS NOT NULL"},
        {"address not to be online", "SELECT COUNT(*) FROM Adressen WHERE Onlinenot=1"},
        {"e-mail at both clients", "SELECT COUNT(*) FROM Adressen a JOIN Adressen b ON "
                                   "a.`E-Mail`=b.`E-Mail` AND a.Mandant=1 AND b.Mandant=2"},
        {"name with apostrophe", "SELECT COUNT(*) FROM Adressen WHERE Name LIKE '%''%'"},
        {"special price of an address group",
         "SELECT COUNT(*) FROM Rabatt WHERE Adresse=0 AND Art>0"},
        {"discount without price", "SELECT COUNT(*) FROM Rabatt WHERE Preis<0 AND Rabatt<>0"},
        {"neither price nor discount", "SELECT COUNT(*) FROM Rabatt WHERE Preis<0 AND Rabatt=0"},
        {"special price for another client's customer",
         "SELECT COUNT(*) FROM Rabatt r JOIN Adressen a ON a.Adresse=r.Adresse WHERE "
         "a.Mandant<>r.Mandant"},
        {"payment condition without name", "SELECT COUNT(*) FROM Zahlart WHERE TRIM(Art)=''"},
        {"change log", "SELECT COUNT(*) FROM Artikel WHERE QVT_CHANGE_LOG LIKE '%#@#%#@@#'"},
    };
    // The failure message names the case whose count was zero.
    for (const Case& c : cases)
        EXPECT_GT(count(QString::fromUtf8(c.sql)), 0) << c.what;
}

TEST_F(DemoDataTest, GroupTreeHasThreeLevelsAnOrphanAndACycle) {
    QHash<int, int> parent;
    // Only the first client's groups are read; Anhang is the parent group, and a value of 0 or
    // less marks a root.
    QSqlQuery q = db->exec("SELECT Warengruppe, Anhang FROM Warengruppe WHERE Mandant=1");
    while (q.next())
        parent.insert(q.value(0).toInt(), q.value(1).toInt());
    int deepest = 0;
    bool orphan = false;
    bool cycle = false;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        // A positive parent that is not among the first client's groups counts as an orphan.
        if (it.value() > 0 && !parent.contains(it.value()))
            orphan = true;
        // Walk up at most as many steps as there are groups.
        int depth = 0;
        int at = it.key();
        QSet<int> seen;
        // The walk stops at a root, at a parent outside the map, or on revisiting a group. For
        // chain 3→2→1 with 1 a root, it steps 3→2→1 and ends with depth 2. For groups 5 and 6
        // pointing at each other, it visits 5 and 6, returns to 5 and stops there.
        while (parent.value(at) > 0 && parent.contains(parent.value(at)) && !seen.contains(at)) {
            seen.insert(at);
            at = parent.value(at);
            ++depth;
        }
        // Revisiting a group is the only way the walk can end with at already in seen, so this
        // marks a cycle; such chains are kept out of the depth result.
        if (seen.contains(at))
            cycle = true;
        else
            deepest = std::max(deepest, depth);
    }
    // A depth of 2 means two steps above the group, that is three levels.
    EXPECT_GE(deepest, 2) << "three levels";
    EXPECT_TRUE(orphan);
    EXPECT_TRUE(cycle);
    // A group of the second client whose parent belongs to the first.
    EXPECT_GT(
        count("SELECT COUNT(*) FROM Warengruppe g JOIN Warengruppe p ON p.Warengruppe=g.Anhang "
              "WHERE g.Mandant<>p.Mandant"),
        0);
}

TEST_F(DemoDataTest, PicturesOfTheDataLieInTheDataFolder) {
    // UNION drops duplicate names, so a picture used by several rows is checked once.
    const QStringList names = db->column(
        "SELECT bild1 FROM Artikel UNION SELECT bild2 FROM Artikel UNION SELECT bild3 FROM Artikel "
        "UNION SELECT bild4 FROM Artikel UNION SELECT Bild_klein FROM Artikel UNION SELECT Bild "
        "FROM Warengruppe "
        "UNION SELECT Bild_gross FROM Warengruppe UNION SELECT Bild1 FROM Artikel_Eig UNION "
        "SELECT Bild2 FROM Artikel_Eig UNION SELECT Bild3 FROM Artikel_Eig");
    int found = 0;
    int missing = 0;
    int web = 0;
    for (const QString& name : names) {
        // Empty names, including those that come back empty for NULL columns, name no picture.
        if (name.isEmpty())
            continue;
        if (name.startsWith("http://", Qt::CaseInsensitive)) {
            ++web;
            continue;
        }
        // Relative names are appended to the data folder as is, which relies on the folder ending
        // with a separator.
        const QString path = QFileInfo(name).isAbsolute() ? name : servers().wawiDataFolder + name;
        if (!QFile::exists(path)) {
            ++missing;
            continue;
        }
        ++found;
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
        // Each picture that exists must load as an image and stay under 4096 bytes.
        EXPECT_LT(QFileInfo(path).size(), 4096) << path.toStdString();
    }
    // The data must mix all three kinds: at least ten pictures on disk, one named picture without
    // a file and one web address.
    EXPECT_GE(found, 10);
    EXPECT_GE(missing, 1) << "a picture name without file";
    EXPECT_GE(web, 1) << "a picture given by its web address";
    // A file name with umlauts and an upper-case extension must exist on disk.
    EXPECT_TRUE(QFile::exists(servers().wawiDataFolder + QStringLiteral("Bilder/Grüne Äpfel.JPG")));
}

TEST_F(DemoDataTest, TextFilesOfTheDataFolderAreWindowsText) {
    for (const char* name : {"Lieferart.TXT", "Artikel_eig_CFG.txt"}) {
        QFile file(servers().wawiDataFolder + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        // Windows line ends.
        EXPECT_TRUE(bytes.contains("\r\n")) << name;
        // In Windows-1252 the single bytes 0xE4 and 0xF6 are ä and ö.
        EXPECT_TRUE(bytes.contains('\xe4') || bytes.contains('\xf6'))
            << name << ": Windows-1252 umlaut";
        // 0xC3 is the lead byte of the UTF-8 forms of these umlauts, so its absence rules out
        // UTF-8.
        EXPECT_FALSE(bytes.contains('\xc3')) << name << ": no UTF-8";
    }
}

TEST_F(DemoDataTest, RegistryPointsTheEditionAtTheDemoDatabase) {
    // Reads the registry file that the servers' setup wrote.
    const Registry registry(servers().registryPath);
    EXPECT_EQ(registry.readValue("Software\\QVT-Software\\Dozavezadid\\Einstellungen\\Programm",
                                 "Nummer"),
              "3");
    EXPECT_EQ(registry.readValue(edition + "Mandant", "Aktiv"), "1");
    EXPECT_EQ(registry.readValue(edition + "Verzeichnis", "Zezovude"), servers().wawiDataFolder);
    const QString connection = registry.readValue(edition + "Verzeichnis", "SQLVerbindung");
    EXPECT_TRUE(connection.contains("{MySQL")) << connection.toStdString();
    // The trailing ';' makes the check exact, so a longer database name that begins with this one
    // would not match.
    EXPECT_TRUE(connection.contains("DATABASE=" + servers().wawiDatabase + ';'))
        << connection.toStdString();

    // The connection string alone reaches the database.
    const QHash<QString, QString> values = connectionValues(connection);
    // A separately named connection, so it does not replace the connection the fixture opened.
    TestConnection wawi(QSqlDatabase::addDatabase("QMYSQL", "registry-test"));
    // Every connection setting comes from the parsed string alone and from no fixture value.
    wawi.db().setHostName(values.value("SERVER"));
    wawi.db().setPort(values.value("PORT").toInt());
    wawi.db().setDatabaseName(values.value("DATABASE"));
    wawi.db().setUserName(values.value("UID"));
    wawi.db().setPassword(values.value("PWD"));
    ASSERT_TRUE(wawi.db().open()) << wawi.db().lastError().text().toStdString();
    // Reaching the two clients proves the string points at the demo data.
    EXPECT_EQ(wawi.value("SELECT COUNT(*) FROM Mandant").toInt(), 2);
}

TEST_F(DemoDataTest, SizeIsAParameterOfTheLoader) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The loader writes into its own database, data folder and registry file, leaving the
    // fixture's ones as they are; the last check confirms this for the registry.
    const QString database = freshDatabase("demo_size");
    const QString registry = scratch.filePath("registry.ini");
    QProcess load;
    // Merges stdout and stderr, so the failure message below shows all of the loader's output.
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start(sourcePath("tools/demo/load-demo"),
               {"--env-file", qEnvironmentVariable("SHOPMOD_TEST_SERVERS_ENV"), "--articles", "40",
                "--database", database, "--data-folder", scratch.filePath("daten"), "--registry",
                registry});
    // Waits up to 120 seconds for the loader to finish.
    ASSERT_TRUE(load.waitForFinished(120000));
    ASSERT_EQ(load.exitCode(), 0) << load.readAll().toStdString();
    TestConnection loaded = servers().connect(database);
    // --articles 40 must give exactly 40 articles, spread over both clients.
    EXPECT_EQ(loaded.value("SELECT COUNT(*) FROM Artikel").toInt(), 40);
    EXPECT_EQ(loaded.value("SELECT COUNT(DISTINCT Mandant) FROM Artikel").toInt(), 2);
    // The loader also fills the given data folder, including the text files checked above.
    EXPECT_TRUE(QFile::exists(scratch.filePath("daten/Lieferart.TXT")));
    EXPECT_TRUE(Registry(registry)
                    .readValue(edition + "Verzeichnis", "SQLVerbindung")
                    .contains("DATABASE=" + database + ';'));
    // The servers' own registry still names the demo database.
    EXPECT_TRUE(Registry(servers().registryPath)
                    .readValue(edition + "Verzeichnis", "SQLVerbindung")
                    .contains("DATABASE=" + servers().wawiDatabase + ';'));
}

} // namespace
