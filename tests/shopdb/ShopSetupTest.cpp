// Creating the shop database and the version test against the real servers, directly and
// through the gateway.

#include "shopdb/ShopDatabaseSetup.h"
#include "shopdb/ShopSchema.h"
#include "shopdb/ShopScript.h"
#include "support/ShopDbTest.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

// The two kind strings go into the form's kind and into SQL_Server to choose between the gateway
// and the direct MySQL connection.
const QString kGateway = QStringLiteral("HTML-Verbindung");
const QString kDirect = QStringLiteral("MySQL");

// Keeps every status text, caption and progress value in call order, so a test can compare the
// whole sequence.
struct Recorder : VersionTestObserver {
    QStringList statuses;
    QStringList captions;
    QList<int> percents;
    void status(const QString& text) override { statuses.append(text); }
    void caption(const QString& text) override { captions.append(text); }
    void progress(int percent) override { percents.append(percent); }
};

class ShopSetupTest : public ShopDbTest {
protected:
    // Returns early when the base fixture was skipped or failed, so no setup object is built
    // without servers. ProgramDir points at the source root so the db/ scripts are found, and the
    // prompt is installed before ShopDatabaseSetup is constructed.
    void SetUp() override {
        ShopDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ctx->folders.ProgramDir = sourcePath(QString());
        ctx->setPrompt(&prompt);
        setup = std::make_unique<ShopDatabaseSetup>(*ctx, *gateway, *executor);
    }
    // ctx can be null when the base SetUp never built it. The prompt pointer is cleared before the
    // base teardown, so ctx keeps no pointer to this fixture's member.
    void TearDown() override {
        if (ctx)
            ctx->setPrompt(nullptr);
        ShopDbTest::TearDown();
    }

    // Starts from the values FormShow offers and overrides only kind and database, so every other
    // field, the password among them, stays as FormShow filled it.
    SQLServerForm form(const QString& kind, const QString& database) {
        SQLServerForm f = setup->FormShow();
        f.kind = kind;
        f.database = database;
        return f;
    }

    // Every table's CREATE statement, without the next auto-increment value.
    QMap<QString, QString> definitions(const QString& database) {
        // Column 1 of SHOW CREATE TABLE holds the statement. The auto-increment counter is cut out
        // because it depends on the rows a table has seen: "ENGINE=InnoDB AUTO_INCREMENT=7
        // DEFAULT" becomes "ENGINE=InnoDB DEFAULT", so two databases with equal tables compare
        // equal.
        TestConnection db = servers().connect(database);
        QMap<QString, QString> tables;
        for (const QString& table : db.column(QStringLiteral("SHOW TABLES"))) {
            QSqlQuery q = db.exec(QStringLiteral("SHOW CREATE TABLE `%1`").arg(table));
            q.next();
            tables.insert(table,
                          q.value(1).toString().remove(QRegularExpression(" AUTO_INCREMENT=\\d+")));
        }
        return tables;
    }

    // Runs the statements on the test connection. The callers expect an empty list from a script
    // that went through.
    QStringList run(TestConnection& db, const QStringList& statements) {
        return ShopScripts::run(db.db(), statements);
    }

    // A shop of the first schema version raised by the upgrade scripts up to reach.
    QString shopAtVersion(const QString& tag, double reach) {
        // Loads the first-version schema, then runs the upgrades in table order until the first
        // one whose below exceeds reach. Because the table rises, that break also skips every
        // later entry. With a reach of 12.0, the entry at index 13 (below 12.01) and the last one
        // are left for the version test.
        const QString database = freshDatabase(tag);
        TestConnection db = servers().connect(database);
        EXPECT_EQ(run(db, ShopScripts::schemaStatements(sourcePath("tests/servers/shop_v1.sql"))),
                  QStringList());
        for (const SchemaUpgrade& u : SchemaUpgradeTable()) {
            if (u.below > reach)
                break;
            const QString path = sourcePath("db/" + u.file);
            EXPECT_EQ(run(db, UpgradeStatements(u.file, ReadScriptFile(path))), QStringList())
                << u.file.toStdString();
        }
        return database;
    }

    SilentPrompt prompt;
    std::unique_ptr<ShopDatabaseSetup> setup;
};

} // namespace

// The direct name gets a hyphen and a space added, which makes a database that does not exist yet
// and has to be created under a quoted name. The gateway case uses a database that already exists.
TEST_F(ShopSetupTest, CreatesTheShopDirectlyAndThroughTheGateway) {
    // Directly the database is created, its name quoted; the gateway needs an existing one.
    const QString direct = freshDatabase("create") + "-neu 1";
    const QString viaGateway = freshDatabase("create_gw");
    // Both kinds must report Created, show one message with the count of 31 tables after a \r, ask
    // no question, and leave the version at 15.0.
    for (const auto& [kind, database] : {std::pair{kDirect, direct}, {kGateway, viaGateway}}) {
        SCOPED_TRACE(kind.toStdString());
        prompt.messages.clear();
        EXPECT_EQ(setup->createDatabase(form(kind, database)),
                  ShopDatabaseSetup::CreateOutcome::Created);
        EXPECT_EQ(prompt.messages,
                  QStringList({"Datenbanktabellen wurden angelegt!\r31 Tabellen"}));
        EXPECT_EQ(prompt.questions, QStringList());
        EXPECT_EQ(setup->tableMemo.split(u'\n').size(), 31);
        EXPECT_TRUE(setup->tableMemo.contains("zahlart"));
        TestConnection db = servers().connect(database);
        EXPECT_EQ(db.value("SELECT version FROM version").toDouble(), 15.0);
    }
    // After both runs SQL_Data holds the gateway's database, which is the one created last.
    EXPECT_EQ(ctx->settings.SQL_Data, viaGateway);
    // Both connection kinds must leave identical table definitions.
    EXPECT_EQ(definitions(direct), definitions(viaGateway));
    // The direct database is dropped only when the test passed, so a failing run leaves it in
    // place to inspect.
    if (!HasFailure())
        servers().connect().exec(QStringLiteral("DROP DATABASE `%1`").arg(direct));
}

TEST_F(ShopSetupTest, AsksBeforeDroppingAnExistingShop) {
    struct Case {
        QString kind;
        int answer; // of the question: 1 yes, 2 no, -1 closed
        bool unattended;
        bool dropped;
    };
    // Only an attended yes drops the shop. An unattended run with answer 1 asks nothing and
    // declines, and a no or a closed dialog declines too.
    const Case cases[] = {
        {kDirect, 2, false, false}, {kGateway, 2, false, false}, {kGateway, -1, false, false},
        {kDirect, 1, true, false},  {kGateway, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString() + " answer " + std::to_string(c.answer));
        // Each case seeds the shop with one artikel row and one table that is not the shop's, for
        // 32 tables in all.
        const QString database = freshShopDatabase("existing");
        {
            TestConnection db = servers().connect(database);
            db.exec("INSERT INTO artikel (zaehler, artikelnummer) VALUES (1, 'A-1')");
            db.exec("CREATE TABLE eigene (id INT)");
        }
        const QMap<QString, QString> before = definitions(database);
        prompt.messages.clear();
        prompt.questions.clear();
        prompt.setAnswer(c.answer);
        ctx->Unattended = c.unattended;
        const auto outcome = setup->createDatabase(form(c.kind, database));
        // Unattended is set back right after the call, so the next case starts attended.
        ctx->Unattended = false;
        TestConnection db = servers().connect(database);
        if (c.unattended) {
            EXPECT_EQ(prompt.questions, QStringList());
        } else {
            ASSERT_EQ(prompt.questions.size(), 1);
            // The question names the database in quotes and counts all 32 tables, the extra one
            // included.
            EXPECT_TRUE(prompt.questions[0].contains("\"" + database +
                                                     "\" enthält bereits 32 "
                                                     "Tabellen"))
                << prompt.questions[0].toStdString();
        }
        if (c.dropped) {
            EXPECT_EQ(outcome, ShopDatabaseSetup::CreateOutcome::Created);
            EXPECT_EQ(db.value("SELECT COUNT(*) FROM artikel").toInt(), 0);
            // Tables that are not the shop's stay.
            EXPECT_EQ(db.column("SHOW TABLES").size(), 32);
        } else {
            EXPECT_EQ(outcome, ShopDatabaseSetup::CreateOutcome::Declined);
            EXPECT_EQ(prompt.messages, QStringList());
            // On a decline nothing changes: there is no message, the definitions are the same, and
            // the seeded row is still there.
            EXPECT_EQ(definitions(database), before);
            EXPECT_EQ(db.value("SELECT artikelnummer FROM artikel").toString(), "A-1");
        }
    }
}

TEST_F(ShopSetupTest, TableCheckMessages) {
    // A program folder whose schema script makes three tables.
    const QString program = home.path() + "/program/";
    ASSERT_TRUE(QDir().mkpath(program + "db"));
    ASSERT_TRUE(QFile::copy(sourcePath("db/dbdelete.sql"), program + "db/dbdelete.sql"));
    {
        QFile file(program + "db/few.sql");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("CREATE TABLE adressen (id INT)\n#\nCREATE TABLE artikel (id INT)\n"
                   "#\nCREATE TABLE zahlart (id INT)\n");
    }
    const QString fewTables = "db/few.sql";
    struct Case {
        QString kind;
        QString schema;
        bool wrongPassword;
        ShopDatabaseSetup::CreateOutcome outcome;
        QString message;
    };
    // A schema that makes too few tables gives Incomplete with the count in the message. A wrong
    // password gives NoConnection through the gateway but CheckFailed on the direct connection.
    const Case cases[] = {
        {kDirect, fewTables, false, ShopDatabaseSetup::CreateOutcome::Incomplete,
         "Die Datenbanken konnten nicht richtig angelegt werden!\r3 Tabellen"},
        {kGateway, fewTables, false, ShopDatabaseSetup::CreateOutcome::Incomplete,
         "Die Datenbanken konnten nicht richtig angelegt werden!\r3 Tabellen"},
        {kGateway, "db/dbschema.sql", true, ShopDatabaseSetup::CreateOutcome::NoConnection,
         "Keine Verbindung zur Datenbank!"},
        {kDirect, "db/dbschema.sql", true, ShopDatabaseSetup::CreateOutcome::CheckFailed,
         "Ein Datenbankcheck konnte nicht durchgeführt werden!\rSind die Serverdaten richtig?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString() + " " + c.message.toStdString());
        const QString database = freshDatabase("check");
        // dbschema is a path relative to ProgramDir, so the folder is switched with it: the
        // temporary folder for few.sql, the source root for the shipped schema.
        setup->dbschema = c.schema;
        ctx->folders.ProgramDir = c.schema == fewTables ? program : sourcePath(QString());
        SQLServerForm f = form(c.kind, database);
        if (c.wrongPassword)
            f.password = "falsch";
        prompt.messages.clear();
        EXPECT_EQ(setup->createDatabase(f), c.outcome);
        EXPECT_EQ(prompt.messages, QStringList({c.message}));
        // The password is put back after each case, so a wrong one from the form cannot carry into
        // the next case's settings.
        ctx->settings.SQL_Pass = servers().dbPassword;
    }
}

TEST_F(ShopSetupTest, RefusesNamesThatCannotBeADatabase) {
    // An illegal name, a system name and an empty name are each refused with one message. The
    // queries after the loop show that no database a/b and no shop table in mysql came about.
    for (const QString& name : {QString("a/b"), QString("mysql"), QString()}) {
        prompt.messages.clear();
        EXPECT_EQ(setup->createDatabase(form(kDirect, name)),
                  ShopDatabaseSetup::CreateOutcome::Refused);
        ASSERT_EQ(prompt.messages.size(), 1);
    }
    TestConnection db = servers().connect();
    EXPECT_EQ(db.column("SHOW DATABASES LIKE 'a/b'"), QStringList());
    EXPECT_EQ(db.column("SHOW TABLES FROM mysql LIKE 'artikel'"), QStringList());
}

TEST_F(ShopSetupTest, ListsTheDatabasesThroughEitherConnection) {
    for (const QString& kind : {kDirect, kGateway}) {
        QStringList databases;
        EXPECT_TRUE(setup->listDatabases(form(kind, QString()), databases));
        EXPECT_TRUE(databases.contains(servers().shopDatabase)) << kind.toStdString();
    }
    // With a wrong password, listing fails, leaves the caller's list as it was, and shows one
    // message that does not contain the password.
    SQLServerForm f = form(kDirect, "x");
    f.password = "falsch";
    QStringList databases{"bleibt"};
    EXPECT_FALSE(setup->listDatabases(f, databases));
    EXPECT_EQ(databases, QStringList({"bleibt"}));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].startsWith("Keine Verbindung zur Datenbank!\r"));
    EXPECT_FALSE(prompt.messages[0].contains("falsch"));
}

TEST_F(ShopSetupTest, VersionTestRaisesAShopOfTheFirstVersion) {
    // A shop built from the first-version script alone gets all 15 upgrades. The run shows one
    // connection status and then each table status in order, progress goes from 0 to 100, and the
    // tables end up the same as a fresh shop's.
    for (const QString& kind : {kDirect, kGateway}) {
        SCOPED_TRACE(kind.toStdString());
        ctx->settings.SQL_Server = kind;
        ctx->settings.SQL_Data = shopAtVersion("v1", 1.0);
        // The error list is cleared so each kind's run is checked on its own.
        ctx->errorList.clear();
        Recorder recorder;
        EXPECT_TRUE(Versions_Test(*ctx, *executor, &recorder));
        EXPECT_EQ(ctx->errorList.lines(), QStringList());
        EXPECT_EQ(prompt.messages, QStringList());
        ASSERT_EQ(recorder.statuses.size(), 16);
        EXPECT_EQ(recorder.statuses[0], "Stelle Testverbindung her ....");
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(recorder.statuses[i + 1], SchemaUpgradeTable()[i].status);
        EXPECT_EQ(recorder.captions.last(), "Das Update der Datenbank wurde ausgeführt!");
        EXPECT_EQ(recorder.percents.first(), 0);
        EXPECT_EQ(recorder.percents.last(), 100);
        const QString fresh = freshShopDatabase("fresh");
        EXPECT_EQ(definitions(ctx->settings.SQL_Data), definitions(fresh));
    }
}

TEST_F(ShopSetupTest, VersionTestAtEachVersion) {
    struct Case {
        const char* name;
        double start; // -1: a fresh shop; 0: five tables only
        QString kind;
        bool result;
        QStringList upgrades;
        QStringList messages;
    };
    const QString x5 = "Erstelle Update auf Version X5 ....";
    // A shop at 12.0 runs exactly the last two upgrades, and a fresh shop at 15.0 runs none.
    // Version 16 returns false with the mismatch message. Five plain tables return false without
    // any message or error line.
    const Case cases[] = {
        {"12.0 gets update120 and update150",
         12.0,
         kGateway,
         true,
         {"Erstelle Update auf Version 12.0 ....", x5},
         {}},
        {"12.0 directly", 12.0, kDirect, true, {"Erstelle Update auf Version 12.0 ....", x5}, {}},
        {"15.0 has nothing to run", -1, kGateway, true, {}, {}},
        {"16 does not fit", 16, kGateway, false, {}, {SchemaMessages::versionMismatch()}},
        {"five tables are no shop", 0, kDirect, false, {}, {}},
        {"five tables through the gateway", 0, kGateway, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString database;
        if (c.start == 0) {
            database = freshDatabase("five");
            TestConnection db = servers().connect(database);
            for (int i = 1; i <= 5; ++i)
                db.exec(QStringLiteral("CREATE TABLE t%1 (a INT)").arg(i));
        } else if (c.start == 12.0) {
            database = shopAtVersion("v12", 12.0);
        } else {
            database = freshShopDatabase("shop");
            // Only a positive start overwrites the version; -1 keeps the fresh shop's 15.0.
            if (c.start > 0)
                servers().connect(database).exec(
                    QStringLiteral("UPDATE version SET version=%1").arg(c.start));
        }
        ctx->settings.SQL_Server = c.kind;
        ctx->settings.SQL_Data = database;
        ctx->errorList.clear();
        prompt.messages.clear();
        Recorder recorder;
        EXPECT_EQ(Versions_Test(*ctx, *executor, &recorder), c.result);
        // mid(1) drops the connection status that comes first.
        EXPECT_EQ(recorder.statuses.mid(1), c.upgrades);
        EXPECT_EQ(prompt.messages, c.messages);
        EXPECT_EQ(ctx->errorList.lines(), QStringList());
        if (c.start == 12.0) {
            EXPECT_EQ(servers().connect(database).value("SELECT version FROM version").toDouble(),
                      15.0);
            // The raised shop must match a fresh one table for table.
            EXPECT_EQ(definitions(database), definitions(freshShopDatabase("fresh12")));
        }
    }
}

TEST_F(ShopSetupTest, VersionTestWithoutAShop) {
    // With a wrong password the version test fails quietly for both kinds: there is no prompt, and
    // no error line repeats the password.
    for (const QString& kind : {kDirect, kGateway}) {
        ctx->settings.SQL_Server = kind;
        ctx->settings.SQL_Pass = "falsch";
        EXPECT_FALSE(Versions_Test(*ctx, *executor));
        EXPECT_EQ(prompt.messages, QStringList());
        for (const QString& line : ctx->errorList.lines())
            EXPECT_FALSE(line.contains("falsch"));
    }
}
