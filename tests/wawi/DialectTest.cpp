/*
 * Checks the text-level helpers that adapt the program's SQL and connection strings to a server:
 * detecting the server type and database name in a connection string, rewriting statements for a
 * server, applying a row limit, small string routines, and turning a connection string into Qt
 * driver settings. Most tests are tables of input and expected output, looped with SCOPED_TRACE so
 * that a failure names its input. No test opens a database connection. Each call works on the
 * given text, and AdaptConnectionString also fills a DriverSettings.
 */
#include "wawi/ConnectionString.h"
#include "wawi/SqlDialect.h"

#include <gtest/gtest.h>

namespace {

// One connection string with the server type and database name expected from it. The Jet string
// has no catalog, so its name is empty.
struct ServerCase {
    const char* connection;
    ServerType type;
    const char* database;
};

TEST(WaWiDialect, ServerTypeAndDatabaseFromConnectionString) {
    // The database name comes from "Initial Catalog" or "DATABASE". In the MSDASQL case it comes
    // from inside the quoted Extended Properties.
    const ServerCase cases[] = {
        {"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=WaWi;"
         "Data Source=SRV",
         ServerType::SqlServer, "WaWi"},
        {"Driver={MySQL ODBC 5.1 Driver};SERVER=127.0.0.1;DATABASE=wawi;UID=u;PWD=p;",
         ServerType::MySql, "wawi"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Daten\\wawi.mdb", ServerType::Access,
         ""},
        // The last key without ";" runs to the end.
        {"Provider=SQLOLEDB.1;Initial Catalog=Lager", ServerType::SqlServer, "Lager"},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL ODBC 5.1 Driver};"
         "DATABASE=shopwawi\"",
         ServerType::MySql, "shopwawi"},
        // SQL Server is tested first.
        {"Provider=SQLOLEDB;Data Source=MySQLHost;Initial Catalog=X;", ServerType::SqlServer, "X"},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.connection);
        // Unknown is passed as the fallback, which is the type returned when no known provider
        // text is found.
        EXPECT_EQ(DetectServerType(QString::fromUtf8(c.connection), ServerType::Unknown), c.type);
        EXPECT_EQ(GetDataBaseName(QString::fromUtf8(c.connection)), QString::fromUtf8(c.database));
    }
}

TEST(WaWiDialect, UnknownTextKeepsThePreviousType) {
    // An unrecognised provider keeps the type passed in, and empty text also returns that
    // fallback.
    EXPECT_EQ(DetectServerType("Provider=OraOLEDB", ServerType::Access), ServerType::Access);
    EXPECT_EQ(DetectServerType("", ServerType::Unknown), ServerType::Unknown);
    // Case-sensitive, as the provider names are written.
    EXPECT_EQ(DetectServerType("driver={mysql}", ServerType::Unknown), ServerType::Unknown);
}

TEST(WaWiDialect, TranslateSql) {
    // WAHR, falsch and True become 1 or 0 regardless of case. On MySQL, brackets become backticks
    // with "]]" reduced to "]", and ISNULL becomes IFNULL only there. An unbracketed ".DB" suffix
    // is dropped, while "[Artikel.DB]" keeps it.
    struct Case {
        const char* in;
        ServerType type;
        const char* out;
    } cases[] = {
        {"SELECT * FROM [Artikel.DB] WHERE Aktiv=WAHR", ServerType::MySql,
         "SELECT * FROM `Artikel.DB` WHERE Aktiv=1"},
        {"SELECT * FROM [Artikel.DB] WHERE Aktiv=WAHR", ServerType::SqlServer,
         "SELECT * FROM [Artikel.DB] WHERE Aktiv=1"},
        {"select * from Artikel.db where Internet=falsch or Lieferbar=True", ServerType::Access,
         "select * from Artikel where Internet=0 or Lieferbar=1"},
        {"select * from Adressen.DB\r\nwhere ISNULL(Art,0)=0", ServerType::MySql,
         "select * from Adressen\r\nwhere IFNULL(Art,0)=0"},
        {"select ISNULL(Art,0) from X where  isnull(Art,0)=1", ServerType::SqlServer,
         "select ISNULL(Art,0) from X where  isnull(Art,0)=1"},
        // Textual, also inside longer words, but never inside quoted text.
        {"select * from A where Wahrheit=1 and Name='Wahrheit' and [Falschgeld]=0",
         ServerType::SqlServer,
         "select * from A where 1heit=1 and Name='Wahrheit' and [Falschgeld]=0"},
        {"select * from [Artikel.db] where Name='[Sale]' and Art=WAHR and B=\"x.db z\"",
         ServerType::MySql,
         "select * from `Artikel.db` where Name='[Sale]' and Art=1 and B=\"x.db z\""},
        // On MySQL a backslash escapes the quote after it; elsewhere it does not.
        {"select * from T where A='it\\'s [x] wahr' and [B]=WAHR", ServerType::MySql,
         "select * from T where A='it\\'s [x] wahr' and `B`=1"},
        {"select * from T where A='C:\\' and [B]=WAHR", ServerType::SqlServer,
         "select * from T where A='C:\\' and [B]=1"},
        {"select [a]]b], ` ISNULL(x)` from T where  ISNULL(y,0)=0", ServerType::MySql,
         "select `a]b`, ` ISNULL(x)` from T where  IFNULL(y,0)=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Text in single quotes, double quotes or backticks passes through unchanged, as the
        // '[Sale]', "x.db z" and ' ISNULL(x)' cases show.
        EXPECT_EQ(TranslateSql(QString::fromUtf8(c.in), c.type), QString::fromUtf8(c.out));
    }
}

// On SQL Server and Access the leading select becomes "SELECT TOP n", replacing an existing TOP,
// and -1 removes it. On MySQL an existing LIMIT is cut off and " LIMIT n" is appended, which
// leaves the extra blank seen in the expected text.
TEST(WaWiDialect, RowLimit) {
    struct Case {
        const char* in;
        int limit;
        ServerType type;
        // With query true the text must begin with select. With false it need only contain it, and
        // text before the select is dropped, as "  (select * from A)" shows.
        bool query;
        const char* out;
    } cases[] = {
        {"select * from Artikel", 100, ServerType::SqlServer, true,
         "SELECT TOP 100 * from Artikel"},
        {"SELECT TOP 5 * FROM Artikel", 100, ServerType::SqlServer, true,
         "SELECT TOP 100 * FROM Artikel"},
        {"SELECT TOP 5 * FROM Artikel", -1, ServerType::SqlServer, true, "SELECT * FROM Artikel"},
        {"SELECT * FROM Artikel LIMIT 5", 100, ServerType::MySql, true,
         "SELECT * FROM Artikel  LIMIT 100"},
        {"SELECT * FROM Artikel LIMIT 5", -1, ServerType::MySql, true, "SELECT * FROM Artikel "},
        {"SELECT * FROM Artikel", 50, ServerType::MySql, false, "SELECT * FROM Artikel LIMIT 50"},
        {"select * from Artikel", 50, ServerType::Access, true, "SELECT TOP 50 * from Artikel"},
        // A query must begin with "select"; a table's statement only contain it.
        {"update Artikel set A=1", 50, ServerType::SqlServer, true, "update Artikel set A=1"},
        {"  (select * from A)", 7, ServerType::SqlServer, false, "SELECT TOP 7 * from A)"},
        // " top " after " from " is not the row limit.
        {"select a from T where x=' top 3 '", 9, ServerType::SqlServer, true,
         "SELECT TOP 9 a from T where x=' top 3 '"},
        // Keywords inside quoted text are not the statement's.
        {"select ' top 3 ' as a from T", 9, ServerType::SqlServer, true,
         "SELECT TOP 9 ' top 3 ' as a from T"},
        {"SELECT * FROM A WHERE B=' limit 1' LIMIT 5", 100, ServerType::MySql, true,
         "SELECT * FROM A WHERE B=' limit 1'  LIMIT 100"},
        {"SELECT * FROM A WHERE B='x limit y'", 50, ServerType::MySql, true,
         "SELECT * FROM A WHERE B='x limit y' LIMIT 50"},
        {"update A set B='select'", 50, ServerType::MySql, false, "update A set B='select'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Keywords inside quotes are skipped when finding TOP, FROM and LIMIT, so a quoted ' top 3
        // ' or ' limit 1' stays as it is.
        EXPECT_EQ(ApplyRowLimit(QString::fromUtf8(c.in), c.limit, c.type, c.query),
                  QString::fromUtf8(c.out));
    }
}

TEST(WaWiDialect, TextRoutines) {
    // SplitText trims the input and stops at the given part count, leaving the rest in the last
    // part. Blank input gives no parts, and a trailing separator gives an empty last part.
    EXPECT_EQ(SplitText("  a;b;c  ", ";", 10), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(SplitText("a;b;c;d", ";", 2), (QStringList{"a", "b;c;d"}));
    EXPECT_EQ(SplitText("abc", ";", 5), (QStringList{"abc"}));
    EXPECT_TRUE(SplitText("   ", ";", 5).isEmpty());
    EXPECT_EQ(SplitText("rot~blau~", "~", 15), (QStringList{"rot", "blau", ""}));

    // Counts non-overlapping matches, so "aa" occurs twice in "aaaa". An empty needle or empty
    // text counts 0.
    EXPECT_EQ(CountText(".", "12.03.2015"), 2);
    EXPECT_EQ(CountText("aa", "aaaa"), 2);
    EXPECT_EQ(CountText("", "x"), 0);
    EXPECT_EQ(CountText("x", ""), 0);

    // ReplaceFirst matches case-sensitively. ReplaceIgnoreCase alone still replaces only the first
    // match; replacing every match needs ReplaceAllOccurrences.
    EXPECT_EQ(ReplaceText("aXbxc", "x", "-", ReplaceFirst), "aXb-c");
    EXPECT_EQ(ReplaceText("aXbxc", "x", "-", ReplaceIgnoreCase), "a-bxc");
    EXPECT_EQ(ReplaceText("aXbxc", "x", "-", ReplaceAllOccurrences | ReplaceIgnoreCase), "a-b-c");

    // TextInList compares whole entries without case, so a prefix like "Mand" is not found.
    EXPECT_TRUE(TextInList("mandant", {"Art", "MANDANT"}));
    EXPECT_FALSE(TextInList("Mand", {"Art", "MANDANT"}));
    EXPECT_EQ(BracketName("Name"), "[Name]");
    // EnglishBooleans rewrites German boolean words to upper-case English but leaves them alone
    // inside quotes.
    EXPECT_EQ(EnglishBooleans("Aktiv=wahr and Neu=Falsch"), "Aktiv=TRUE and Neu=FALSE");
    EXPECT_EQ(EnglishBooleans("Name='wahr' and Neu=Falsch"), "Name='wahr' and Neu=FALSE");
    // SqlTableName drops a ".DB" or ".db" suffix and leaves names without one unchanged.
    EXPECT_EQ(SqlTableName("Artikel.DB"), "Artikel");
    EXPECT_EQ(SqlTableName("Mandant.db"), "Mandant");
    EXPECT_EQ(SqlTableName("Lagerort"), "Lagerort");
}

TEST(WaWiConnectionString, MySqlBecomesQmysql) {
    DriverSettings s;
    QString error;
    ASSERT_TRUE(AdaptConnectionString(
        "Driver={MySQL ODBC 5.1 Driver};SERVER=127.0.0.1;PORT=3307;DATABASE=wawi;UID=shop;"
        "PWD=se;cr\"et';OPTION=3;",
        &s, &error))
        << error.toStdString();
    // A MySQL ODBC string maps to the QMYSQL driver. An unquoted password ends at the first ";",
    // so only "se" is kept.
    EXPECT_EQ(s.driver, "QMYSQL");
    EXPECT_EQ(s.hostName, "127.0.0.1");
    EXPECT_EQ(s.port, 3307);
    EXPECT_EQ(s.databaseName, "wawi");
    EXPECT_EQ(s.userName, "shop");
    EXPECT_EQ(s.password, "se");
}

TEST(WaWiConnectionString, QuotedValuesAndExtendedProperties) {
    DriverSettings s;
    ASSERT_TRUE(AdaptConnectionString(
        "Provider=MSDASQL.1;Password=\"a;b\"\"c\";User ID=admin;Extended Properties=\""
        "DRIVER={MySQL ODBC 5.1 Driver};SERVER=db.local;DATABASE=wawi;UID=ignored\"",
        &s, nullptr));
    // Values inside Extended Properties are read too, and its UID wins over the outer User ID. The
    // quoted password keeps its ";" and turns a doubled quote into one. Without PORT the port is
    // 3306.
    EXPECT_EQ(s.hostName, "db.local");
    EXPECT_EQ(s.port, 3306);
    EXPECT_EQ(s.databaseName, "wawi");
    EXPECT_EQ(s.userName, "ignored");
    EXPECT_EQ(s.password, "a;b\"c");
}

TEST(WaWiConnectionString, SqlServerGoesThroughFreeTds) {
    DriverSettings s;
    ASSERT_TRUE(AdaptConnectionString("Provider=SQLOLEDB.1;Password=p;w;User ID=sa;"
                                      "Initial Catalog=WaWi;Data Source=srv\\SQLEXPRESS",
                                      &s, nullptr));
    // SQL Server goes to QODBC with a FreeTDS string built in databaseName. The unquoted password
    // "p;w" is cut to "p".
    EXPECT_EQ(s.driver, "QODBC");
    EXPECT_EQ(s.databaseName, "DRIVER={FreeTDS};SERVER=srv\\SQLEXPRESS;DATABASE=WaWi;UID=sa;"
                              "PWD=p;TDS_Version=7.3;ClientCharset=UTF-8");
    // A "server,port" Data Source is split into SERVER and PORT.
    ASSERT_TRUE(AdaptConnectionString("Provider=SQLOLEDB.1;Password=\"x;y=z\";User ID=sa;"
                                      "Initial Catalog=WaWi;Data Source=srv,1444",
                                      &s, nullptr));
    // A password that holds ";" is braced, so it cannot add attributes.
    EXPECT_EQ(s.databaseName, "DRIVER={FreeTDS};SERVER=srv;PORT=1444;DATABASE=WaWi;UID=sa;"
                              "PWD={x;y=z};TDS_Version=7.3;ClientCharset=UTF-8");
    EXPECT_FALSE(s.description().contains("x;y=z"));
    // description() shows the password as "***".
    EXPECT_TRUE(s.description().contains("PWD=***"));
    ASSERT_TRUE(AdaptConnectionString("Provider=SQLOLEDB.1;Integrated Security=SSPI;"
                                      "Initial Catalog=WaWi;Data Source=(local)",
                                      &s, nullptr));
    // Integrated security gives no UID or PWD, and "(local)" becomes 127.0.0.1.
    EXPECT_EQ(s.databaseName, "DRIVER={FreeTDS};SERVER=127.0.0.1;DATABASE=WaWi;"
                              "TDS_Version=7.3;ClientCharset=UTF-8");
}

TEST(WaWiConnectionString, AccessGoesThroughMdbTools) {
    DriverSettings s;
    ASSERT_TRUE(AdaptConnectionString(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Daten\\wawi.mdb;Persist Security "
        "Info=False",
        &s, nullptr));
    EXPECT_EQ(s.driver, "QODBC");
    // An Access file goes to the MDBTools driver, with the backslashes in the path turned into
    // slashes.
    EXPECT_EQ(s.databaseName, "DRIVER={MDBTools};DBQ=C:/Daten/wawi.mdb");
}

TEST(WaWiConnectionString, UnusableStringsAreRefused) {
    DriverSettings s;
    QString error;
    EXPECT_FALSE(AdaptConnectionString("Provider=OraOLEDB.Oracle;Data Source=x", &s, &error));
    // Each refusal explains itself: an unknown provider's error mentions SQLOLEDB, a Jet string
    // without Data Source is named as such, and a password holding "}" is refused with "}" in the
    // error.
    EXPECT_TRUE(error.contains("SQLOLEDB")) << error.toStdString();
    EXPECT_FALSE(AdaptConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;", &s, &error));
    EXPECT_TRUE(error.contains("Data Source")) << error.toStdString();
    EXPECT_FALSE(AdaptConnectionString(
        "Provider=SQLOLEDB;Password=a}b;User ID=sa;Initial Catalog=W;Data Source=s", &s, &error));
    EXPECT_TRUE(error.contains("}")) << error.toStdString();
}

} // namespace
