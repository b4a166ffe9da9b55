// Edition search, client list and client settings, and the settings window's logic, over a
// registry of the test's own that points at the demo database on MariaDB (read only).

#include "MySqlFixture.h"
#include "core/Settings.h"
#include "wawi/WaWiCFG.h"

namespace {

// Edition keys in the test's registry. A successful selection stores the chosen one in
// RegistryBase.
const QString kTessaro = "Software\\QVT-Software\\Tessaro";
const QString kZezovude = "Software\\QVT-Software\\QVT-Zezovude";
// The warehouse chosen in the settings window is written under this key's
// "Einstellungen\Programm", whichever edition is active.
const QString kDataManager = "Software\\QVT-Software\\Dozavezadid";

class ClientSelectionTest : public MySqlTest {
protected:
    // Builds the connection and the selection on the fixture's context. The temp folder set here
    // is the one the EndProgram message must name.
    void SetUp() override {
        ServerTest::SetUp();
        // Without a reachable server the test is skipped here, before conn and selection exist,
        // and gtest then does not run the body.
        if (IsSkipped())
            return;
        conn = std::make_unique<TQVTConnection>(test.ctx);
        conn->setClock(&clock);
        selection = std::make_unique<ClientSelection>(test.ctx, *conn);
        test.ctx.folders.TempDir = "/tmp/ShopMod/";
    }

    // The edition key's directory values; an empty value is left out.
    void writeEdition(const QString& key, const QString& dataFolder, const QString& connection) {
        writeEdition(test.ctx.registry, key, dataFolder, connection);
    }
    // Static so that the lambdas in InstanceKeyAndDemoFallback can fill a registry of their own.
    // An ASSERT failure here returns only from this helper.
    static void writeEdition(Registry& registry, const QString& key, const QString& dataFolder,
                             const QString& connection) {
        // The data folder goes to "Zezovude" and the connection string to "SQLVerbindung" in this
        // section, the same names the missing-program message asks for.
        const QString section = key + "\\Einstellungen\\Verzeichnis";
        if (!dataFolder.isEmpty()) {
            ASSERT_TRUE(registry.writeValue(section, "Zezovude", dataFolder));
        }
        if (!connection.isEmpty()) {
            ASSERT_TRUE(registry.writeValue(section, "SQLVerbindung", connection));
        }
    }

    // Connection string of the read-only demo database named in the server settings.
    QString demo() const { return connectionString(servers().wawiDatabase); }

    std::unique_ptr<ClientSelection> selection;
};

// Apostrophes, double quotes, an ampersand and umlauts in the demo names check that reading the
// client table keeps such characters.
const QStringList kClients{"Teehaus Müller & Söhne GmbH", "O'Connor's \"Küchenwelt\" KG"};

TEST_F(ClientSelectionTest, EditionWhoseKeyNamesTheDatabaseIsUsed) {
    writeEdition(kZezovude, "/daten/zezovude/", QString()); // edition 3: no database
    // The blanks around the connection value must go, because ConnectionString() is expected to
    // equal demo() exactly.
    writeEdition(kTessaro, "/daten/tessaro/", "  " + demo() + "  ");
    test.ctx.settings.ActiveClient = 2;
    // Edition 3's key has a data folder but no connection. The kTessaro key has one, so it is
    // chosen and ProgramNumber becomes 0.
    const ClientSelection::Result result = selection->ProgrammChange(1, 3);
    EXPECT_EQ(result.outcome, ClientSelection::Outcome::Ready);
    EXPECT_EQ(test.ctx.settings.ProgramNumber, 0);
    EXPECT_EQ(test.ctx.RegistryBase, kTessaro);
    EXPECT_EQ(test.ctx.client.DataFolder, "/daten/tessaro/");
    EXPECT_EQ(conn->ConnectionString(), demo());
    // The second client's first name line is blank: it is listed by the next one.
    EXPECT_EQ(selection->ClientNames, kClients);
    EXPECT_TRUE(selection->ClientListVisible);
    // Mode 1 keeps the active client.
    EXPECT_EQ(test.ctx.settings.ActiveClient, 2);
    // Position counts in the name list from 0, so client number 2 sits at position 1.
    EXPECT_EQ(selection->ActiveClientPosition(), 1);
}

TEST_F(ClientSelectionTest, ClientSettingsAreRead) {
    writeEdition(kZezovude, "/daten/", demo());
    ASSERT_TRUE(test.ctx.registry.writeValue(kZezovude + "\\Einstellungen\\Mandant", "Aktiv", "2"));
    ASSERT_TRUE(test.ctx.registry.writeValue(kZezovude + "\\Einstellungen\\NETID", "LOCAL", "17"));
    // Unlike mode 1 in the first test, mode 0 takes the active client from "Mandant\Aktiv" and the
    // workstation id from "NETID\LOCAL".
    ASSERT_EQ(selection->ProgrammChange(0, 3).outcome, ClientSelection::Outcome::Ready);
    EXPECT_EQ(selection->WorkstationId, "17");
    const ClientState& client = test.ctx.client;
    EXPECT_EQ(test.ctx.settings.ActiveClient, 2);
    // Net-price flags are indexed by price level, starting at 1.
    EXPECT_TRUE(client.ClientNetPrices[1]);
    EXPECT_TRUE(client.ClientNetPrices[2]);
    EXPECT_FALSE(client.ClientNetPrices[3]); // not in "Zusatz2"
    EXPECT_EQ(client.MainCurrency, "DM");
    EXPECT_EQ(client.EuroCurrency, "EUR");
    EXPECT_TRUE(client.EuroSwitch);

    // A number no client has activates the first client.
    selection->MandantChange(99);
    EXPECT_EQ(test.ctx.settings.ActiveClient, 1);
    EXPECT_EQ(selection->ActiveClientPosition(), 0);
    // Index 0 is unused. For client 1 only levels 2 and 4 are net, and its main currency becomes
    // "EUR".
    const bool expected[10] = {false, false, true, false, true, false, false, false, false, false};
    for (int level = 1; level <= 9; ++level)
        EXPECT_EQ(client.ClientNetPrices[size_t(level)], expected[level]) << level;
    EXPECT_EQ(client.MainCurrency, "EUR");
}

TEST_F(ClientSelectionTest, InstanceKeyAndDemoFallback) {
    // Each case runs on a fresh TestContext, so keys written for one case cannot steer the next.
    struct Case {
        const char* what;
        QString instance;
        std::function<void(Registry&)> keys;
        QString registryBase;
        QString dataFolder;
    } cases[] = {
        {"instance key", "\\Filiale",
         [&](Registry& r) {
             writeEdition(r, kZezovude, "/daten/haupt/", demo());
             writeEdition(r, kZezovude + "\\Filiale", "/daten/filiale/", demo());
         },
         kZezovude + "\\Filiale", "/daten/filiale/"},
        {"instance key without data folder", "\\Leer",
         [&](Registry& r) { writeEdition(r, kZezovude, "/daten/haupt/", demo()); }, kZezovude,
         "/daten/haupt/"},
        {"demo key", "",
         [&](Registry& r) {
             // The plain key holds only the connection. With no instance name, the "\DEMO" subkey
             // supplies the data folder and becomes RegistryBase, while the client list still
             // loads.
             writeEdition(r, kZezovude, QString(), demo());
             writeEdition(r, kZezovude + "\\DEMO", "/daten/demo/", QString());
         },
         kZezovude + "\\DEMO", "/daten/demo/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestContext own;
        TQVTConnection connection(own.ctx);
        ClientSelection clients(own.ctx, connection);
        c.keys(own.ctx.registry);
        // InstanceName is appended to the edition key. That subkey is used when it has a data
        // folder; otherwise the plain key is used.
        clients.InstanceName = c.instance;
        ASSERT_EQ(clients.ProgrammChange(1, 3).outcome, ClientSelection::Outcome::Ready);
        EXPECT_EQ(own.ctx.RegistryBase, c.registryBase);
        EXPECT_EQ(own.ctx.client.DataFolder, c.dataFolder);
        EXPECT_EQ(clients.ClientNames, kClients);
    }
}

TEST_F(ClientSelectionTest, MissingProgramAndUnreadableClientTable) {
    // With an empty registry no edition key exists, and the message names the registry path that
    // was looked for.
    ClientSelection::Result result = selection->ProgrammChange(1, 3);
    EXPECT_EQ(result.outcome, ClientSelection::Outcome::NoMerchandiseManagement);
    EXPECT_TRUE(result.message.startsWith(
        "Es wurde keine Warenwirtschaft gefunden:\nRegpath: Software\\QVT-Software\\QVT-"
        "Zezovude\n"))
        << result.message.toStdString();
    // No Windows registry here: the message names the file that stands in for it, the section
    // and values to enter, and where the README says more.
    for (const QString& part :
         {test.ctx.registry.filePath(),
          QString("[Software\\QVT-Software\\QVT-Zezovude\\Einstellungen\\Verzeichnis]"),
          QString("\"SQLVerbindung\""), QString("\"Zezovude\""), QString("SHOPMOD_REGISTRY"),
          QString("Connecting the merchandise-management database")})
        EXPECT_TRUE(result.message.contains(part)) << part.toStdString();
    EXPECT_FALSE(selection->ClientListVisible);
    EXPECT_EQ(test.ctx.settings.ProgramNumber, 4);

    // A data folder but a database that does not answer: the program has to end.
    writeEdition(kZezovude, "/daten/", connectionString("gibtsnicht_wawi"));
    result = selection->ProgrammChange(1, 3);
    EXPECT_EQ(result.outcome, ClientSelection::Outcome::EndProgram);
    EXPECT_TRUE(result.message.startsWith("Mandantendatenbank könnte nicht geöffnet werden!\n"
                                          "Datenverzeichnis: /daten/\n"
                                          "Tempverzeichnis:  /tmp/ShopMod/\n"
                                          "Regpath: Software\\QVT-Software\\QVT-Zezovude\n"))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.contains("gibtsnicht_wawi")) << result.message.toStdString();
    // The connection string holds the password; the message must name the database from it but
    // never the password.
    EXPECT_FALSE(result.message.contains(servers().dbPassword));
    EXPECT_FALSE(selection->ClientListVisible);
}

// A connection the server refuses says why in the server's own words, never with the password.
TEST_F(ClientSelectionTest, RefusedConnectionSaysWhy) {
    const QString password = servers().dbPassword;
    const QString good = connectionString(servers().wawiDatabase);
    QString wrongPassword = good;
    // The fake password differs from the configured one, so the secret checked in this case is the
    // one actually sent.
    wrongPassword.replace("PWD=" + password, "PWD=falsch-geheim-4711");
    QString refusedPort = good;
    // Port 1 is expected to refuse the connection, which yields the client library's "Can't
    // connect" text.
    refusedPort.replace(QString("PORT=%1").arg(servers().dbPort), "PORT=1");
    // Each case holds the connection string, the text the error must contain (server error number
    // and message), and the secret that must not appear in it.
    const struct {
        QString connection, says, secret;
    } cases[] = {
        {wrongPassword, "Fehlernr:1045 Access denied for user", "falsch-geheim-4711"},
        {connectionString("gibtsnicht_wawi"), "Fehlernr:1049 Unknown database 'gibtsnicht_wawi'",
         password},
        {refusedPort, "Can't connect", password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        TQVTConnection connection(test.ctx);
        connection.SetConnectionString(c.connection);
        QString error;
        // Open reports failure through its return value and fills error with a fixed German prefix
        // followed by the server's own text.
        EXPECT_FALSE(connection.Open(&error));
        EXPECT_TRUE(error.startsWith("Keine Verbindung zur Datenbank der Warenwirtschaft"))
            << error.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        EXPECT_FALSE(error.contains(c.secret)) << error.toStdString();
    }
}

TEST_F(ClientSelectionTest, ClientRangeOfProductGroupsWithoutKind) {
    writeEdition(kZezovude, "/daten/", demo());
    ASSERT_EQ(selection->ProgrammChange(1, 3).outcome, ClientSelection::Outcome::Ready);
    TQVTTable groups(conn.get(), "Tbl_Warengruppe");
    groups.SetTableName("Warengruppe.DB");
    // kNoKind turns into "Art IS NULL" and joins the client-1 filter in the WHERE clause. The
    // ".DB" suffix of the table name is gone in the SQL.
    SetClientRange(groups, "Schnellsuche", kNoKind, 1);
    EXPECT_EQ(groups.GetCommandText(), "SELECT * FROM Warengruppe WHERE  (`Art` IS NULL) AND  "
                                       "(`Mandant`=1) ORDER BY `Art`,`Mandant`,`Bezeichnung`");
    TestConnection db = servers().connect(servers().wawiDatabase);
    EXPECT_EQ(groups.recordCount(),
              db.value("SELECT COUNT(*) FROM Warengruppe WHERE Art IS NULL AND Mandant=1").toInt());
    // Requiring rows keeps the count comparison from passing on an empty result.
    EXPECT_GT(groups.recordCount(), 0);
}

TEST_F(ClientSelectionTest, SettingsWindowLogic) {
    writeEdition(kZezovude, "/daten/", demo());
    test.ctx.settings.ProgramNumber = 3;
    test.ctx.settings.ActiveClient = 1;
    test.ctx.client.WarehouseSelection = true;
    test.ctx.client.WarehouseNumber = 2;
    WaWiCFG window(test.ctx, *selection);
    // FormShow runs the selection for the stored ProgramNumber 3 and fills the edition list, the
    // client position and the warehouse list.
    ASSERT_EQ(window.FormShow().outcome, ClientSelection::Outcome::Ready);
    EXPECT_EQ(window.EditionItems,
              (QStringList{"QVT-Kasse SQL", "QVT-Brelto SQL", "QVT-Auftrag SQL", "QVT-Manager SQL",
                           "QVT-Systemhaus SQL", "Sonstige QVT-WAWI SQL"}));
    EXPECT_EQ(window.EditionIndex, 3);
    EXPECT_EQ(window.ClientIndex, 0);
    EXPECT_TRUE(window.WarehousePanelVisible);
    EXPECT_EQ(window.WarehouseItems,
              (QStringList{"Gesamtbestand", "Außenlager Süd", "Hauptlager Bremen"}));
    EXPECT_EQ(window.WarehouseIndex, 1); // warehouse 2, in the order of the index

    // "QVT-Systemhaus SQL" reads the key of the manager edition as well.
    ASSERT_EQ(window.CB_ProgrammChange(4).outcome, ClientSelection::Outcome::Ready);
    EXPECT_EQ(test.ctx.RegistryBase, kZezovude);
    EXPECT_EQ(test.ctx.settings.ProgramNumber, 4);

    // List position 1 is client 2. Its warehouse list is reloaded and the selection goes back to
    // "Gesamtbestand" at 0.
    window.CB_MandantChange(1);
    EXPECT_EQ(test.ctx.settings.ActiveClient, 2);
    EXPECT_EQ(window.WarehouseItems, (QStringList{"Gesamtbestand", "Lager \"Ost\""}));
    EXPECT_EQ(window.WarehouseIndex, 0);

    window.WarehouseIndex = 1;
    EXPECT_TRUE(window.BitBtn1Click());
    // Position 1 in client 2's list is warehouse number 3. It is saved under the kDataManager key,
    // not under RegistryBase.
    EXPECT_EQ(test.ctx.client.WarehouseNumber, 3);
    EXPECT_EQ(test.ctx.registry.readValue(kDataManager + "\\Einstellungen\\Programm", "Lager"),
              "3");
    EXPECT_EQ(test.ctx.RegistryBase, kZezovude);

    // "Gesamtbestand" stands for all warehouses and is not stored.
    window.WarehouseIndex = 0;
    EXPECT_TRUE(window.BitBtn1Click());
    // In memory, -1 marks all warehouses; the registry keeps the last stored "3".
    EXPECT_EQ(test.ctx.client.WarehouseNumber, -1);
    EXPECT_EQ(test.ctx.registry.readValue(kDataManager + "\\Einstellungen\\Programm", "Lager"),
              "3");
}

} // namespace
