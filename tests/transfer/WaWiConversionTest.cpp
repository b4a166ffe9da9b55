/*
 * Checks date texts for WaWi tables and the turning of accessory lists into internal article keys.
 * The date test needs no server. The accessory test reads two article numbers and their keys from
 * the WaWi database of the test servers and opens a TQVTConnection there. It then compares what
 * StringToDataCheck and ArticleKeyLookup return with those keys.
 */
#include "support/TestServers.h"
#include "transfer/ValueConversion.h"
#include "wawi/QVTQuery.h"

#include <QTemporaryDir>

TEST(DateTexts, TableAndIsoForms) {
    const LocaleSettings german = LocaleSettings::german();
    DataSet plain(german);
    EXPECT_EQ(DateToTableText(&plain, QDate(2015, 7, 9), german), "09.07.2015");
    EXPECT_EQ(DateToTableText(nullptr, QDate(2015, 7, 9), LocaleSettings::english()),
              LocaleSettings::english().dateText(QDate(2015, 7, 9)));
    // The form follows the table's server type: SqlServer gives 20150709 and MySql 2015-07-09.
    // Access gives the locale form, the same one a plain data set or no set gets.
    TQVTTable table(nullptr, "Tbl");
    table.xSERVER_TYPE = ServerType::SqlServer;
    EXPECT_EQ(DateToTableText(&table, QDate(2015, 7, 9), german), "20150709");
    table.xSERVER_TYPE = ServerType::MySql;
    EXPECT_EQ(DateToTableText(&table, QDate(2015, 7, 9), german), "2015-07-09");
    table.xSERVER_TYPE = ServerType::Access;
    EXPECT_EQ(DateToTableText(&table, QDate(2015, 7, 9), german), "09.07.2015");

    // Both the locale form and the ISO form are read, and the result has no zero padding. Blank,
    // unreadable or impossible dates such as 31.02. give an empty text.
    const struct {
        const char* text;
        const char* iso;
    } cases[] = {{"09.07.2015", "2015-7-9"},
                 {"2015-07-09", "2015-7-9"},
                 {"31.12.1999", "1999-12-31"},
                 {"", ""},
                 {"   ", ""},
                 {"kein Datum", ""},
                 {"31.02.2015", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DateToIsoText(c.text, german), c.iso) << c.text;
}

class AccessoryLists : public ServerTest {};

TEST_F(AccessoryLists, ArticleNumbersBecomeInternalKeys) {
    TestConnection db = servers().connect(servers().wawiDatabase);
    const QStringList numbers = db.column(
        "SELECT Artikelnummer FROM Artikel WHERE Art=0 AND Mandant=1 AND Artikelnummer IS NOT "
        "NULL ORDER BY Artikel LIMIT 2");
    ASSERT_EQ(numbers.size(), 2);
    const QStringList keys = {
        db.value("SELECT Artikel FROM Artikel WHERE Art=0 AND Mandant=1 AND Artikelnummer='" +
                 numbers[0] + "'")
            .toString(),
        db.value("SELECT Artikel FROM Artikel WHERE Art=0 AND Mandant=1 AND Artikelnummer='" +
                 numbers[1] + "'")
            .toString()};

    QTemporaryDir home;
    AppContext ctx(home.filePath("registry.ini"));
    ctx.folders.ProgramDir = home.path() + "/";
    ctx.settings.ActiveClient = 1;
    TQVTConnection connection(ctx);
    connection.SetConnectionString(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;"
                       "PWD=%5;OPTION=3;")
            .arg(servers().dbHost)
            .arg(servers().dbPort)
            .arg(servers().wawiDatabase, servers().dbUser, servers().dbPassword));
    QString error;
    ASSERT_TRUE(connection.Open(&error)) << error.toStdString();

    // After the #ArtikelNr: prefix, the ;-separated numbers become keys, each followed by |, with
    // blank and unknown entries dropped. An empty list or an unknown number, even one with a quote
    // in it, gives an empty text. Text without the prefix comes back unchanged.
    EXPECT_EQ(StringToDataCheck(ctx, connection,
                                "#ArtikelNr:" + numbers[0] + "; ;gibt-es-nicht;" + numbers[1]),
              keys[0] + "|" + keys[1] + "|");
    EXPECT_EQ(StringToDataCheck(ctx, connection, "#ArtikelNr:"), "");
    EXPECT_EQ(StringToDataCheck(ctx, connection, "#ArtikelNr:gibt-es-nicht';--"), "");
    EXPECT_EQ(StringToDataCheck(ctx, connection, "Zubehör: siehe Katalog"),
              "Zubehör: siehe Katalog");

    // Numbers asked before are answered from memory, found or not.
    ArticleKeyLookup lookup(ctx, connection);
    const QString list =
        "#ArtikelNr:" + numbers[1] + ";gibt-es-nicht;" + numbers[0] + ";" + numbers[1];
    const QString expected = keys[1] + "|" + keys[0] + "|" + keys[1] + "|";
    // Asking for the same list twice gives the same keys, in list order with repeats kept.
    EXPECT_EQ(lookup.resolve(list), expected);
    EXPECT_EQ(lookup.resolve(list), expected);
    EXPECT_EQ(lookup.resolve("#ArtikelNr:gibt-es-nicht;" + numbers[0]), keys[0] + "|");
}
