/*
 * Tests the statement builders without a server, comparing the SELECT text they return character
 * for character, doubled spaces included. BuildRangeStatement, BuildKeySeekStatement and
 * BuildOpenStatement each take the table's file name, the TableSql options, key input and a server
 * type. The table name loses its .DB suffix. The server type picks the identifier quotes: brackets
 * for SQL Server and Access, backticks for MySQL. It also decides whether a full-text search
 * becomes MATCH ... AGAINST. A callback in the key input decides how each value is quoted. The
 * cutting helpers trim statements and convert key field lists between their two spellings.
 */
#include "wawi/RangeSearch.h"
#include "wawi/SqlDialect.h"

#include <gtest/gtest.h>

namespace {

// The range-end character as a one-character string. Appended to an end value, it turns the last
// field's range into a begins-with or word search instead of a BETWEEN.
const QString kEnd{QChar(kRangeEnd)};

// Field quotes of the test tables: numbers bare, texts quoted, unknown names quoted.
QString quoteOf(const QString& field, const QString& value) {
    // The listed fields count as numbers in these tests. For them the callback returns an empty
    // quote, so their values are written bare.
    static const QStringList numbers{"Art", "Mandant", "Nummer", "Adresse", "Aktiv"};
    if (TextInList(field, numbers))
        return QString();
    // A value of literally NULL also gets no quote, so it can become an IS NULL test. For example,
    // ("Strasse", "Haupt") gives "'", while ("Art", "1") and ("Strasse", "NULL") both give an
    // empty string.
    return value == QLatin1String("NULL") ? QString() : QStringLiteral("'");
}

KeyStatementInput range(const QString& fields, const QStringList& start, const QStringList& end) {
    // Fields are separated by semicolons, with one start and one end value per field. The final
    // "Nummer" is the field used when no index fields are given, as the "no index information"
    // cases show with `Nummer BETWEEN 5 AND 9`.
    return KeyStatementInput{fields, start, end, quoteOf, QStringLiteral("Nummer")};
}

// One row of a table-driven test: the builder's inputs plus the exact statement expected for them.
struct RangeCase {
    const char* name;
    const char* table;
    TableSql sql;
    KeyStatementInput in;
    ServerType type;
    QString statement;
};

TEST(WaWiRangeStatement, Conditions) {
    TableSql noMandant;
    // NoMandant drops the Mandant equality even though the range holds a value for it.
    noMandant.NoMandant = true;
    TableSql replaced;
    // An own WHERE beginning with "<<" replaces the whole range condition in a range statement. In
    // a key seek it is joined with AND instead.
    replaced.SQL_WHERE = "<<Aktiv=1";
    TableSql extra;
    extra.SQL_WHERE = "Aktiv=WAHR";
    // SQL_WHERE_LOGIG sets the operator between the own condition and the range condition. Without
    // it, the key-seek case joins them with AND.
    extra.SQL_WHERE_LOGIG = "OR";
    TableSql fullText;
    fullText.SQL_FULLTEXT = {"BEZEICHNUNG"};
    TableSql kinds;
    // SQL_ARTIN turns an Art equality into an IN list, or adds the list with OR beside an Art
    // BETWEEN.
    kinds.SQL_ARTIN = "0,2";
    TableSql joined;
    joined.SQL_SELECT = "SELECT A.* FROM Artikel A LEFT JOIN Lager L ON L.Artikel=A.Artikel";
    // With a joined SELECT, SQL_SELECT_TABNAME prefixes every key field with the alias, in both
    // the WHERE and the ORDER BY.
    joined.SQL_SELECT_TABNAME = "A";
    // Each case shows one rule. A begins-with search becomes LIKE 'Haupt%'. With '*' between
    // words, every word must occur, and with '~', any word may. Full text only applies on MySQL. A
    // range from QChar(0) to kEnd adds no condition at all. " ~ " contains no words and stays a
    // prefix search. An empty value on a number field becomes IS NULL. A bare value that is not a
    // number is quoted, so "1 OR 1=1" stays one literal.
    const RangeCase cases[] = {
        {"begins with", "Adressen.DB", TableSql{},
         range("Art;Mandant;Strasse", {"1", "5", "Haupt"}, {"1", "5", "Haupt" + kEnd}),
         ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Art]=1) AND  ([Mandant]=5) AND  ([Strasse] LIKE "
         "'Haupt%') ORDER BY [Art],[Mandant],[Strasse]"},
        {"all words", "Artikel.DB", TableSql{}, range("Bezeichnung", {""}, {"rot*blau" + kEnd}),
         ServerType::SqlServer,
         "SELECT * FROM Artikel WHERE  ( ([Bezeichnung] LIKE '%rot%') AND  ([Bezeichnung] LIKE "
         "'%blau%')) ORDER BY [Bezeichnung]"},
        {"any word", "Artikel.DB", TableSql{}, range("Bezeichnung", {""}, {"rot~blau" + kEnd}),
         ServerType::Access,
         "SELECT * FROM Artikel WHERE  ( ([Bezeichnung] LIKE '%rot%') OR  ([Bezeichnung] LIKE "
         "'%blau%')) ORDER BY [Bezeichnung]"},
        {"full text", "Artikel.DB", fullText, range("Bezeichnung", {""}, {"rot*blau" + kEnd}),
         ServerType::MySql,
         "SELECT * FROM Artikel WHERE  ( MATCH(`Bezeichnung`) AGAINST(' +rot +blau' IN BOOLEAN "
         "MODE)) ORDER BY `Bezeichnung`"},
        {"full text only on MySQL", "Artikel.DB", fullText,
         range("Bezeichnung", {""}, {"rot*blau" + kEnd}), ServerType::SqlServer,
         "SELECT * FROM Artikel WHERE  ( ([Bezeichnung] LIKE '%rot%') AND  ([Bezeichnung] LIKE "
         "'%blau%')) ORDER BY [Bezeichnung]"},
        {"between", "Artikel.DB", TableSql{}, range("Nummer", {"1"}, {"100"}),
         ServerType::SqlServer,
         "SELECT * FROM Artikel WHERE ([Nummer] BETWEEN 1 AND 100) ORDER BY [Nummer]"},
        {"no condition", "Adressen.DB", TableSql{},
         range("Art;Mandant;Suchbegriff", {"0", "1", QString(QChar(0))}, {"0", "1", kEnd}),
         ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) ORDER BY "
         "[Art],[Mandant],[Suchbegriff]"},
        {"words of blanks only", "Artikel.DB", TableSql{},
         range("Bezeichnung", {""}, {" ~ " + kEnd}), ServerType::SqlServer,
         "SELECT * FROM Artikel WHERE  ([Bezeichnung] LIKE ' ~ %') ORDER BY [Bezeichnung]"},
        {"no client", "Adressen.DB", noMandant, range("Art;Mandant", {"0", "1"}, {"0", "1"}),
         ServerType::SqlServer, "SELECT * FROM Adressen WHERE  ([Art]=0) ORDER BY [Art],[Mandant]"},
        {"own condition replaces", "Adressen.DB", replaced,
         range("Art;Mandant", {"0", "1"}, {"0", "1"}), ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE (Aktiv=1) ORDER BY [Art],[Mandant]"},
        {"own condition joins", "Adressen.DB", extra, range("Art", {"0"}, {"0"}), ServerType::MySql,
         "SELECT * FROM Adressen WHERE (Aktiv=1) OR ( (`Art`=0)) ORDER BY `Art`"},
        {"kinds in a list", "Adressen.DB", kinds, range("Art;Mandant", {"0", "1"}, {"0", "1"}),
         ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Art] IN (0,2) ) AND  ([Mandant]=1) ORDER BY "
         "[Art],[Mandant]"},
        {"kinds beside a between", "Adressen.DB", kinds, range("Art", {"0"}, {"1"}),
         ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE ([Art] BETWEEN 0 AND 1 OR ([Art] IN (0,2)) ) ORDER BY "
         "[Art]"},
        {"empty key on a number", "Adressen.DB", TableSql{},
         range("Art;Mandant", {"", "1"}, {"", "1"}), ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Art] IS NULL) AND  ([Mandant]=1) ORDER BY "
         "[Art],[Mandant]"},
        {"NULL key", "Adressen.DB", TableSql{}, range("Art", {"NULL"}, {"NULL"}), ServerType::MySql,
         "SELECT * FROM Adressen WHERE  (`Art` IS NULL) ORDER BY `Art`"},
        {"joined statement", "Artikel.DB", joined, range("Nummer", {"7"}, {"7"}),
         ServerType::SqlServer,
         "SELECT A.* FROM Artikel A LEFT JOIN Lager L ON L.Artikel=A.Artikel WHERE  "
         "([A].[Nummer]=7) ORDER BY [A].[Nummer]"},
        {"no index information", "Artikel.DB", TableSql{}, range("", {"5"}, {"9"}),
         ServerType::SqlServer, "SELECT * FROM Artikel WHERE Nummer BETWEEN 5 AND 9"},
        // Text that would change a statement written bare is written as a value.
        {"bare value that is no number", "Artikel.DB", TableSql{},
         range("Nummer", {"1 OR 1=1"}, {"1 OR 1=1"}), ServerType::SqlServer,
         "SELECT * FROM Artikel WHERE  ([Nummer]='1 OR 1=1') ORDER BY [Nummer]"},
        {"bare no-index value", "Artikel.DB", TableSql{},
         range("", {"0;DROP TABLE x"}, {"0;DROP TABLE x"}), ServerType::SqlServer,
         "SELECT * FROM Artikel WHERE Nummer = '0;DROP TABLE x'"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is verbatim, so spacing changes in the builder break these cases just as
        // wrong conditions would.
        EXPECT_EQ(BuildRangeStatement(c.table, c.sql, c.in, c.type), c.statement);
    }
}

TEST(WaWiRangeStatement, KeySeek) {
    TableSql replaced;
    replaced.SQL_WHERE = "<<Aktiv=1";
    // A seek has no end values. lastBeginsWith makes the last field a prefix search ("Mei" gives
    // LIKE 'Mei%') while the earlier fields stay equalities.
    KeyStatementInput nearest = range("Art;Suchbegriff", {"0", "Mei"}, {});
    nearest.lastBeginsWith = true;
    // In a key seek, every field becomes an equality. The "<<" condition is joined by AND instead
    // of replacing the key. Values that look like the NULL, bracket or WAHR rewrites are kept
    // exactly inside their literal.
    const RangeCase cases[] = {
        {"equality on each field", "Adressen.DB", TableSql{},
         range("Art;Mandant;Suchbegriff", {"0", "1", "Meier"}, {}), ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) AND  ([Suchbegriff]='Meier') "
         "ORDER BY [Art],[Mandant],[Suchbegriff]"},
        {"own condition is joined, not replacing", "Adressen.DB", replaced, range("Art", {"2"}, {}),
         ServerType::MySql,
         "SELECT * FROM Adressen WHERE (Aktiv=1) AND ( (`Art`=2)) ORDER BY `Art`"},
        {"nearest", "Adressen.DB", TableSql{}, nearest, ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Suchbegriff] LIKE 'Mei%') ORDER BY "
         "[Art],[Suchbegriff]"},
        {"empty key", "Adressen.DB", TableSql{}, range("Adresse", {""}, {}), ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Adresse] IS NULL) ORDER BY [Adresse]"},
        {"no index information", "Artikel.DB", TableSql{}, range("", {"5"}, {}), ServerType::Access,
         "SELECT * FROM Artikel WHERE Nummer = 5"},
        // The NULL and bracket rewrites leave values alone.
        {"value like a rewrite", "Adressen.DB", TableSql{},
         range("Suchbegriff", {"=NULL [Sale] =) wahr"}, {}), ServerType::MySql,
         "SELECT * FROM Adressen WHERE  (`Suchbegriff`='=NULL [Sale] =) wahr') ORDER BY "
         "`Suchbegriff`"},
        {"value like a rewrite, SQL Server", "Adressen.DB", TableSql{},
         range("Suchbegriff", {"a=NULL"}, {}), ServerType::SqlServer,
         "SELECT * FROM Adressen WHERE  ([Suchbegriff]='a=NULL') ORDER BY [Suchbegriff]"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildKeySeekStatement(c.table, c.sql, c.in, c.type), c.statement);
    }
}

// The fourth argument is the master field. It adds a named parameter, Adresse=:Adresse, and an own
// WHERE is appended after it with AND in parentheses. An own ORDER replaces the index order and is
// written without brackets. An ORDER of "<<" drops the ORDER BY clause. On MySQL, TRUE in an own
// WHERE becomes 1.
TEST(WaWiRangeStatement, OpenStatement) {
    TableSql order;
    order.SQL_ORDER = "<<";
    TableSql own;
    own.SQL_ORDER = "Bezeichnung DESC";
    own.SQL_WHERE = "Internet<>TRUE";
    TableSql detail;
    detail.SQL_WHERE = "Art>0";
    EXPECT_EQ(BuildOpenStatement("Artikel.DB", TableSql{}, "Nummer", {}, ServerType::SqlServer),
              "SELECT * FROM Artikel ORDER BY [Nummer]");
    EXPECT_EQ(BuildOpenStatement("Artikel.DB", order, "Nummer", {}, ServerType::SqlServer),
              "SELECT * FROM Artikel");
    EXPECT_EQ(BuildOpenStatement("Artikel.DB", own, "Nummer", {}, ServerType::MySql),
              "SELECT * FROM Artikel WHERE Internet<>1 ORDER BY Bezeichnung DESC");
    EXPECT_EQ(BuildOpenStatement("AdrArtVer.DB", TableSql{}, "Adresse,Art", "Adresse",
                                 ServerType::SqlServer),
              "SELECT * FROM AdrArtVer WHERE Adresse=:Adresse ORDER BY [Adresse],[Art]");
    EXPECT_EQ(
        BuildOpenStatement("AdrArtVer.DB", detail, "Adresse", "Adresse", ServerType::SqlServer),
        "SELECT * FROM AdrArtVer WHERE Adresse=:Adresse AND (Art>0) ORDER BY [Adresse]");
}

TEST(WaWiRangeStatement, Cutting) {
    // Everything from WHERE onward is cut, ORDER BY included, and the space before WHERE remains.
    // A statement without WHERE comes back unchanged.
    EXPECT_EQ(CutBeforeWhere("SELECT * FROM Artikel WHERE ( [Nummer]=5) ORDER BY [Nummer]"),
              "SELECT * FROM Artikel ");
    EXPECT_EQ(CutBeforeWhere("SELECT * FROM Artikel ORDER BY [Nummer]"),
              "SELECT * FROM Artikel ORDER BY [Nummer]");
    // This variant also cuts at ORDER BY, so a statement with only an ordering loses it.
    EXPECT_EQ(CutBeforeWhereOrOrder("SELECT * FROM Artikel ORDER BY [Nummer]"),
              "SELECT * FROM Artikel ");
    EXPECT_EQ(BracketedKeyFields("Art;Mandant"), "[Art],[Mandant]");
    // Bracketing accepts both a semicolon list and an already bracketed, comma-separated list, and
    // gives the same result for both, so calling it twice is harmless. PlainKeyFields strips the
    // brackets and keeps the commas.
    EXPECT_EQ(BracketedKeyFields("[Art],[Mandant]"), "[Art],[Mandant]");
    EXPECT_EQ(PlainKeyFields("[Art],[Mandant]"), "Art,Mandant");
}

} // namespace
