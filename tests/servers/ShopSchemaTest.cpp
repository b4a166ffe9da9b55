// The shop schema scripts of db/: creation, removal and every upgrade step, read in the two
// formats the data manager reads them in and run on the real server.

#include "ColumnCheck.h"
#include "support/TestServers.h"

#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Each entry pairs an upgrade script with the version bound the data manager tests before running
// it and the version the script must leave behind; the two numbers differ, e.g. update25.sql runs
// for any shop under 2.49 and must leave 2.5.
struct Upgrade {
    double below; // the data manager runs the script for a shop below this version
    const char* file;
    // The exact value the "version" table must hold after the script; the full-chain test compares
    // it with EXPECT_DOUBLE_EQ, and the from-the-middle test uses it to replay the chain up to
    // 12.0.
    double reaches;
};

// The upgrade scripts in the order the data manager runs them.
const Upgrade upgrades[] = {
    {2.29, "update20.sql", 2.0},    {2.49, "update25.sql", 2.5},    {2.59, "update26.sql", 2.6},
    {2.99, "update30.sql", 3.0},    {3.09, "update31.sql", 3.1},    {3.19, "update32.sql", 3.2},
    {3.99, "update40.sql", 4.0},    {5.99, "update60.sql", 6.0},    {6.99, "update70.sql", 7.0},
    {7.99, "update80.sql", 8.0},    {8.99, "update90.sql", 9.0},    {9.99, "update100.sql", 10.0},
    {10.99, "update110.sql", 11.0}, {12.01, "update120.sql", 12.0}, {14.99, "update150.sql", 15.0},
};

// Reads one upgrade script from db/ of the source tree as a list of statements, choosing the
// reader by the file name alone, so another script in the schema format would need its own name in
// the check below.
QStringList upgradeStatements(const Upgrade& u) {
    const QString path = ServerTest::sourcePath(QStringLiteral("db/") + u.file);
    // "update150.sql" alone is in the schema format, with a "#" anywhere making a break.
    return QString::fromLatin1(u.file) == "update150.sql"
               ? ShopScripts::schemaStatements(path, true)
               : ShopScripts::lineStatements(path);
}

class ShopSchemaTest : public ServerTest {
protected:
    // The shop's schema version as the version test reads it: 1.0 without a "version" row.
    double version(TestConnection& db) {
        // Checking for the table first keeps the SELECT below from failing on a first-version
        // shop, which has no "version" table at all.
        if (db.column(QStringLiteral("SHOW TABLES LIKE 'version'")).isEmpty())
            return 1.0;
        const QVariant v = db.value(QStringLiteral("SELECT version FROM version"));
        // An existing but empty "version" table gives no row, so the invalid value also counts as
        // 1.0.
        return v.isValid() ? v.toDouble() : 1.0;
    }

    // Every table's CREATE statement, without the counter of the next auto-increment value.
    QMap<QString, QString> definitions(TestConnection& db) {
        // Keyed by table name; QMap keeps the keys sorted, so two maps built from different
        // databases compare table by table in the same order.
        QMap<QString, QString> tables;
        for (const QString& table : db.column(QStringLiteral("SHOW TABLES"))) {
            // SHOW CREATE TABLE returns one row whose second column, index 1, holds the CREATE
            // statement; next() moves onto that row.
            QSqlQuery q = db.exec(QStringLiteral("SHOW CREATE TABLE `%1`").arg(table));
            q.next();
            // The counter depends on how many rows were ever inserted, not on the schema, so a
            // text such as " AUTO_INCREMENT=12" is cut out, leading space included, and the rest
            // stays comparable.
            tables.insert(table,
                          q.value(1).toString().remove(QRegularExpression(" AUTO_INCREMENT=\\d+")));
        }
        return tables;
    }

    // As the settings window creates the shop: the removal script, then the schema script.
    QStringList createShop(TestConnection& db) {
        // Removal comes first so that creating over an existing shop starts from no tables; the
        // error lists of both runs are joined, so an empty result means neither script reported an
        // error.
        QStringList errors =
            ShopScripts::run(db.db(), ShopScripts::schemaStatements(sourcePath("db/dbdelete.sql")));
        errors +=
            ShopScripts::run(db.db(), ShopScripts::schemaStatements(sourcePath("db/dbschema.sql")));
        return errors;
    }
};

TEST_F(ShopSchemaTest, CreationScriptsGiveMoreThan26TablesAndTheVersion) {
    TestConnection db = servers().connect(freshDatabase("create"));
    // An empty error list, compared against QStringList(), shows every statement of both scripts
    // ran.
    EXPECT_EQ(createShop(db), QStringList());
    const QStringList tables = db.column("SHOW TABLES");
    EXPECT_GT(tables.size(), 26);
    for (const char* name : {"adressen", "artikel", "zahlart", "version"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(name))) << name;
    // Exactly one row, so version() reads a single unambiguous value.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM version").toInt(), 1);
    // 15.0 is the version the last upgrade script reaches, which ties the creation script to the
    // end of the upgrade chain.
    EXPECT_DOUBLE_EQ(version(db), 15.0);
    // Creating again over an existing shop starts from scratch.
    EXPECT_EQ(createShop(db), QStringList());
    // The second run must reproduce the same table list, so the removal script has to drop
    // everything the schema script makes.
    EXPECT_EQ(db.column("SHOW TABLES"), tables);
}

TEST_F(ShopSchemaTest, DeleteScriptRemovesEveryTable) {
    TestConnection db = servers().connect(freshDatabase("delete"));
    // Read once and run twice below, first on a database without tables, then on a full shop.
    const QStringList statements = ShopScripts::schemaStatements(sourcePath("db/dbdelete.sql"));
    // Running on an empty database without errors means the removal statements must tolerate
    // tables that are not there.
    EXPECT_EQ(ShopScripts::run(db.db(), statements), QStringList()) << "on an empty database";
    EXPECT_EQ(createShop(db), QStringList());
    EXPECT_EQ(ShopScripts::run(db.db(), statements), QStringList());
    // No table survives, not even "version", so removal leaves nothing of a created shop behind.
    EXPECT_EQ(db.column("SHOW TABLES"), QStringList());
}

TEST_F(ShopSchemaTest, TablesHaveTheColumnsTheDataManagerWrites) {
    // Table, its first column (the row key the transfers rely on), the columns they name.
    const QList<QStringList> expected = {
        {"artikel", "zaehler",
         "artikelnummer warengruppe hiernr hierident bezeichnung vk[1-5] umsatzsteuer "
         "inventur kfmart empfehlung mindesbestand preisnetto rabattfaehig grundanzeige "
         "startseite zfeld[1-5] bild_klein bild_gross bild[3-4]_gross langtext angelegt"},
        {"wgruppen", "zaehler",
         "bezeichnung bezeichnung[2-5] bezeichnung_intern hiernr hierident anhang kfmwg "
         "bild bild_gross beschreibung beschreibung[2-5] layout link1 link2 wgnummer anzahl"},
        {"waverbindung", "zaehler", "artikel warengruppe stufe"},
        {"sonderpreise", "id", "kunde artikel wgruppe menge preis rabatt kfmart kfmadr kfmwg"},
        {"varianten", "id",
         "artikel ean eigen[1-5] bestand vk aufpreis bild_klein bild_gross "
         "bild[3-10]_gross eigen[1-5]_5"},
        {"adressen", "adresse",
         "nummer art email fax homepage lieferadresse zahlart rabatt passwort kfmadr"},
        {"bestellungen", "id", "person versandt_am versandt_an"},
        {"favoriten", "id", "adresse"},
        {"produktbewertung", "id", "user"},
        {"counter", "id", "adressid"},
        {"zahlart", "id",
         "beschreibung beschreibung[2-5] beschreibung_2 beschreibung_2_[2-5] aktiv ausland "
         "schriftlich versandgebuehren versandgebuehren_ausland kfmart"},
        {"adrart", "art", "bezeichnung"},
        {"adrartver", "zaehler", "adresse art"},
        {"laender", "id", "laendername waerungsname kurs fahne eu sprache egident isolaendercode"},
        {"versand", "id",
         "versandart versandart[2-5] versandkosten versandkosten_ausland beschreibung "
         "beschreibung[2-5]"},
        {"nachgewicht", "id", "volumen gewicht versender preis preis_ausland land"},
        {"news", "id", "header header[2-5] inhalt inhalt[2-5] bild"},
        {"faq_gruppe", "zaehler", "bezeichnung bezeichnung[2-5] hiernr hierident bild"},
        {"faq_thema", "zaehler", "gruppe beschreibung beschreibung[2-5] hilfe hilfe[2-5] bild"},
        {"newsletter", "email", "kdnummer html iupdate"},
        {"newsletter_not", "email", "kdnummer html iupdate"},
        {"version", "version", ""},
    };
    // The database name is kept apart from the connection because the column checks go by schema
    // name in information_schema, as the query below does.
    const QString database = freshShopDatabase("columns");
    TestConnection db = servers().connect(database);
    expectColumns(db, database, expected);
    // The payment-type transfer adds "neukunde" itself; the FAQ transfer turns "zaehler" of the
    // groups from the auto-increment key into a plain column.
    EXPECT_FALSE(tableColumns(db, database, "zahlart").contains("neukunde"));
    // CONCAT of COLUMN_KEY and EXTRA yields "PRI auto_increment" only when zaehler is both the
    // primary key and auto-incremented, the state the FAQ transfer's CHANGE statement expects to
    // rename.
    EXPECT_EQ(db.value(QStringLiteral(
                           "SELECT CONCAT(COLUMN_KEY, ' ', EXTRA) FROM information_schema.COLUMNS "
                           "WHERE TABLE_SCHEMA='%1' AND TABLE_NAME='faq_gruppe' AND "
                           "COLUMN_NAME='zaehler'")
                           .arg(database))
                  .toString(),
              "PRI auto_increment");
}

TEST_F(ShopSchemaTest, StatementsOfTheTransfersRunOnTheSchema) {
    // Statements as the transfers, the version test and the order pickup build them.
    const QStringList statements = {
        "SHOW TABLES",
        "SELECT * from version",
        "SELECT * FROM artikel LIMIT 0,1",
        // Product groups and their article count.
        "INSERT INTO wgruppen "
        "(zaehler,bezeichnung,bezeichnung2,bezeichnung3,bezeichnung4,bezeichnung5,"
        "bezeichnung_intern,hiernr,hierident,anhang,kfmwg,bild,bild_gross,beschreibung,"
        "beschreibung2,beschreibung3,"
        "beschreibung4,beschreibung5,layout,link1,link2,wgnummer) values "
        "(3,'Darjeeling','','','','',"
        "'Tee_Schwarztee_Darjeeling',2,2,2,3,'abilder/tee.jpg','','<b>fein</"
        "b>','','','','',0,'','',103)",
        "UPDATE wgruppen SET bezeichnung='Darjeeling' ,bezeichnung2='' ,bezeichnung3='' "
        ",bezeichnung4='' "
        ",bezeichnung5='' ,bezeichnung_intern='Tee_Darjeeling', hiernr=2 ,hierident=2, anhang=2, "
        "bild='abilder/tee.jpg', beschreibung='x', beschreibung2='', beschreibung3='', "
        "beschreibung4='', "
        "beschreibung5='', layout=0, link1='', link2='', wgnummer=103 WHERE zaehler=3",
        "SELECT zaehler,bezeichnung_intern FROM wgruppen WHERE bezeichnung_intern LIKE 'Tee%'",
        "SELECT count(*) FROM artikel where warengruppe in (3,0)",
        "SELECT count(*) FROM waverbindung where warengruppe=3",
        "UPDATE wgruppen SET anzahl=5 where zaehler=3",
        "DELETE from waverbindung WHERE stufe<>99 OR stufe is NULL",
        "insert into waverbindung (warengruppe,artikel) values (12,17)",
        // Articles and what follows each of them.
        "insert into artikel "
        "(zaehler,artikelnummer,hiernr,hierident,warengruppe,bezeichnung,vk1,umsatzsteuer,"
        "inventur,kfmart,empfehlung,mindesbestand,preisnetto,rabattfaehig,grundanzeige,startseite,"
        "zfeld1,"
        "bild_klein,bild_gross,angelegt) values (17,'T-00017',2,2,3,'Tee',4.5,7,12,17,'5,6',0,1,1,"
        "'100 g = 1.80','true','Herkunft: Indien','abilder/a.jpg','abilder/b.jpg','2015-7-9')",
        "SELECT zaehler,artikelnummer,warengruppe FROM artikel WHERE zaehler=17 OR "
        "artikelnummer='T-00017'",
        "UPDATE artikel SET "
        "zaehler=17,artikelnummer='T-00017',hiernr=2,hierident=2,warengruppe=3,vk1=4.95 "
        "WHERE zaehler=17",
        "DELETE from waverbindung WHERE Artikel=17 and stufe=99",
        "INSERT INTO waverbindung (artikel,warengruppe,stufe) values (17,12,99)",
        "DELETE FROM sonderpreise WHERE kunde<0 and artikel=17",
        "insert into sonderpreise (kunde,artikel,menge,preis) values (-1,17,10,4.28)",
        "DELETE FROM varianten WHERE artikel=17",
        "insert into varianten "
        "(id,artikel,ean,eigen1,eigen2,eigen3,eigen4,eigen5,bestand,vk,aufpreis,bild_klein,"
        "bild_gross,bild3_gross,bild4_gross,bild5_gross,bild6_gross,bild7_gross,bild8_gross,bild9_"
        "gross,"
        "bild10_gross,eigen1_5,eigen2_5,eigen3_5,eigen4_5,eigen5_5) values "
        "(1,17,'4000000000017','rot','XL',null,"
        "null,null,12,4.5,1,'abilder/r.jpg','','','','','','','','','','Größe','Farbe','','','')",
        "delete from artikel where artikelnummer in ('T-00001','T-00002')",
        // Addresses, also those created in the shop.
        "insert into adressen "
        "(adresse,nummer,art,anrede,name,email,fax,homepage,lieferadresse,zahlart,rabatt,"
        "passwort,kfmadr) values (4711,'10023',0,'Herr','Müller','m@example.com','0421 "
        "1','www.example.org',"
        "'Hof<br>Tor 2',-3,5,'geheim',4711)",
        "insert into adressen (adresse,nummer,art,name,email) values "
        "(-5,NULL,9999,'Neu','neu@example.com')",
        "SELECT adresse,nummer FROM adressen WHERE (nummer='10023') LIMIT 1",
        "SELECT adresse,nummer FROM adressen WHERE (email='m@example.com') order by nummer desc "
        "LIMIT 1",
        "UPDATE adressen SET "
        "adresse=4711,nummer='10023',kfmadr=4711,email='m@example.com',zahlart=-3,rabatt=5 "
        "WHERE adresse=4711",
        "update adressen set art=9998 where art=9999 or adresse<0",
        "select count(*) from adressen where art=9998",
        "SELECT * FROM adressen where art=9998 LIMIT 0,31",
        "delete from adressen where adresse=4712",
        "update adressen set adresse=4712, nummer='10024' where adresse=-5",
        "update bestellungen set person=4712 where person=-5",
        "update favoriten set adresse=4712 where adresse=-5",
        "update produktbewertung set user=4712 where user=-5",
        "update counter set adressid=4712 where adressid=-5",
        "update adressen set art=0 where art=9998",
        "delete from adressen where nummer in ('10025','10026')",
        "DELETE FROM adressen WHERE Art=1",
        // Payment types; "neukunde" comes with the payment-type transfer.
        "ALTER TABLE zahlart ADD neukunde INT AFTER kfmart",
        "insert into zahlart "
        "(id,beschreibung,beschreibung_2,aktiv,ausland,schriftlich,versandgebuehren,"
        "versandgebuehren_ausland,kfmart,neukunde,kreditkarte,bankdaten,skonto) values "
        "(10001,'Vorkasse',"
        "'Vorkasse','1','0','0',0,0,3,1,0,1,3)",
        "UPDATE zahlart SET beschreibung='Vorkasse' WHERE id=10001",
        "SELECT id,kfmart FROM zahlart where kfmart>0 LIMIT 0,31",
        "UPDATE adressen SET zahlart=10001 where zahlart=-3",
        "SELECT id FROM zahlart WHERE neukunde=1 ORDER BY id LIMIT 1,1",
        "UPDATE adressen SET zahlart=10001 where zahlart<1",
        "delete from zahlart where kfmart in (5,6)",
        // Special prices.
        "DELETE FROM sonderpreise where kunde>-1",
        "DELETE FROM sonderpreise WHERE kunde=4711 and artikel=1203 and wgruppe=0 and menge=10",
        "insert into sonderpreise (kunde,kfmart,artikel,wgruppe,menge,preis,rabatt,kfmadr,kfmwg) "
        "values "
        "(4711,0,1203,0,10,8.5,0,4711,0)",
        "DELETE FROM sonderpreise WHERE kunde=0 and kfmart=0",
        "DELETE FROM sonderpreise WHERE wgruppe=0 and artikel=0",
        // Side data.
        "insert into laender "
        "(laendername,waerungsname,kurs,fahne,eu,sprache,egident,isolaendercode) values "
        "('Österreich','Euro',1,NULL,'1','deutsch','1','AT')",
        "UPDATE laender SET kurs=1 WHERE laendername='Österreich'",
        "insert into versand "
        "(versandart,versandart2,versandkosten,versandkosten_ausland,beschreibung) values "
        "('DHL Paket','DHL parcel',4.9,12.9,'versichert')",
        "insert into nachgewicht (volumen,gewicht,versender,preis,preis_ausland,land) values "
        "(0,2.5,'DHL',4.9,12.9,'')",
        "SELECT gewicht FROM nachgewicht WHERE gewicht='2.5'",
        "insert into news (header,header2,inhalt,inhalt2,bild) values "
        "('Neu','New','Text','Text',NULL)",
        "insert into newsletter (email,kdnummer,html,iupdate) values ('a@example.com','10023',1,"
        "'2015-03-03 14:05:09')",
        "insert into newsletter_not (email,kdnummer,html) values ('b@example.com','',1)",
        "insert into adrart (art,bezeichnung,rabatt) values (1,'Stammkunden',5)",
        "insert into adrartver (zaehler,adresse,art) values (1,4711,1)",
        "ALTER TABLE faq_gruppe CHANGE zaehler z INT(11) NOT NULL AUTO_INCREMENT",
        "ALTER TABLE faq_gruppe ADD zaehler INT AFTER z",
        "insert into faq_gruppe (zaehler,bezeichnung,hiernr,hierident,bild) values "
        "(7,'Versand',0,0,NULL)",
        "insert into faq_thema (gruppe,beschreibung,hilfe,bild) values (7,'Wie lange?','2 "
        "Tage',NULL)",
    };
    // The statements run in list order on one shop, and later ones rely on earlier ones:
    // "neukunde" is added before the payment-type insert names it, and faq_gruppe gets its renamed
    // key and new zaehler column before the group insert.
    TestConnection db = servers().connect(freshShopDatabase("transfers"));
    // Every statement must pass; the returned list collects the server's errors, so any column or
    // table the schema lacks shows up here.
    EXPECT_EQ(ShopScripts::run(db.db(), statements), QStringList());
    // Traced through the address statements: address -5 with art 9999 is moved to art 9998,
    // address 4712 is deleted, then -5 becomes 4712 with nummer '10024', so the lookup finds 4712.
    EXPECT_EQ(db.value("SELECT adresse FROM adressen WHERE nummer='10024'").toInt(), 4712);
    // The unpadded month and day of the insert come back zero-padded, so angelegt holds a date
    // rather than the text as written.
    EXPECT_EQ(db.value("SELECT angelegt FROM artikel WHERE zaehler=17").toString(), "2015-07-09");
}

TEST_F(ShopSchemaTest, EveryUpgradeScriptRaisesTheVersionItExpects) {
    TestConnection db = servers().connect(freshDatabase("upgrade"));
    // A shop of the first schema version: no "version" table, so version 1.0.
    ASSERT_EQ(ShopScripts::run(
                  db.db(), ShopScripts::schemaStatements(sourcePath("tests/servers/shop_v1.sql"))),
              QStringList());
    // The script leaves no "version" table, so version() falls back to 1.0 and every upgrade in
    // the list applies in turn.
    EXPECT_DOUBLE_EQ(version(db), 1.0);
    for (const Upgrade& u : upgrades) {
        // Each script must find the version below its bound, as the data manager requires before
        // running it; after update40.sql reaches 4.0, for example, 4.0 < 5.99 lets update60.sql
        // run next. ASSERT ends the test here, since later scripts would start from a wrong state.
        ASSERT_LT(version(db), u.below) << u.file;
        EXPECT_EQ(ShopScripts::run(db.db(), upgradeStatements(u)), QStringList()) << u.file;
        // Compared exactly, so a script that raises the version too far or not at all fails at its
        // own step.
        EXPECT_DOUBLE_EQ(version(db), u.reaches) << u.file;
        // update120.sql is the one step whose result, 12.0, stays below its own bound of 12.01, so
        // a shop at 12.0 gets it again; the second run must pass without errors and leave 12.0.
        if (QString::fromLatin1(u.file) == "update120.sql") {
            // 12.0 is still below 12.01: a shop at 12.0 gets the script once more.
            EXPECT_EQ(ShopScripts::run(db.db(), upgradeStatements(u)), QStringList())
                << "again at 12.0";
            EXPECT_DOUBLE_EQ(version(db), 12.0);
        }
    }
    // The upgraded shop has exactly the schema of a newly created one.
    TestConnection created = servers().connect(freshShopDatabase("created"));
    const QMap<QString, QString> upgraded = definitions(db);
    const QMap<QString, QString> fresh = definitions(created);
    // Same set of tables first, then each table's CREATE statement text, with the table name
    // attached to any mismatch.
    EXPECT_EQ(upgraded.keys(), fresh.keys());
    for (const QString& table : fresh.keys())
        EXPECT_EQ(upgraded.value(table), fresh.value(table)) << table.toStdString();
}

TEST_F(ShopSchemaTest, UpgradeFromTheMiddleRunsOnlyTheLaterScripts) {
    // A shop at 12.0 receives "update120.sql" and "update150.sql", as the version test decides.
    TestConnection db = servers().connect(freshDatabase("from12"));
    ASSERT_EQ(ShopScripts::run(
                  db.db(), ShopScripts::schemaStatements(sourcePath("tests/servers/shop_v1.sql"))),
              QStringList());
    for (const Upgrade& u : upgrades) {
        // Replays the chain up to update120.sql, whose result is 12.0, to build a shop at 12.0
        // from the first version.
        if (u.reaches <= 12.0) {
            ASSERT_EQ(ShopScripts::run(db.db(), upgradeStatements(u)), QStringList()) << u.file;
        }
    }
    QStringList applied;
    // Read once before the loop, as the version test decides from one reading: with start 12.0,
    // every bound up to 10.99 is skipped, while 12.01 and 14.99 lie above it.
    const double start = version(db);
    for (const Upgrade& u : upgrades) {
        if (start < u.below) {
            applied.append(QString::fromLatin1(u.file));
            // update120.sql runs here for the second time on this shop, the repeat the full-chain
            // test also checks.
            EXPECT_EQ(ShopScripts::run(db.db(), upgradeStatements(u)), QStringList()) << u.file;
        }
    }
    EXPECT_EQ(applied, QStringList({"update120.sql", "update150.sql"}));
    // update150.sql carries the shop from 12.0 to the same 15.0 the creation scripts give.
    EXPECT_DOUBLE_EQ(version(db), 15.0);
}

} // namespace
