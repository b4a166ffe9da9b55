// The two script formats, the upgrade table, database names and the order answer.

#include "shopdb/ShopScript.h"
#include "shopdb/OrderPickup.h"
#include "shopdb/ShopDatabaseSetup.h"
#include "shopdb/ShopSchema.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Builds a path into the source tree: the SHOPMOD_SOURCE_DIR environment variable wins when it is
// set and nonempty, otherwise the compile-time default is used, so "db/update150.sql" under a root
// of "/src" becomes "/src/db/update150.sql".
QString sourceFile(const QString& relative) {
    QString root = qEnvironmentVariable("SHOPMOD_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(SHOPMOD_SOURCE_DIR_DEFAULT);
    return root + u'/' + relative;
}

// One table row: the raw script text, the break rule to split it with, the statements expected,
// and a name streamed out when the row fails.
struct ScriptCase {
    const char* name;
    const char* text;
    ScriptBreak rule;
    QStringList statements;
};

} // namespace

TEST(ShopScriptTest, SchemaFormat) {
    // Joining a statement's lines puts one space for each line end, so "b\n  IF EXISTS" becomes "b
    // IF EXISTS" and a blank line inside gives two spaces. Under LeadingHash only a line starting
    // with # breaks, and an indented # stays as text. Under HashAnywhere any line holding a #
    // breaks and is dropped whole, which is why "UPDATE a ..." vanishes. Empty statements, as from
    // "# head" or "#\n#", are left out.
    const ScriptCase cases[] = {
        {"last statement without a closing break",
         "DROP TABLE a\n#\nDROP TABLE b\n  IF EXISTS",
         ScriptBreak::LeadingHash,
         {"DROP TABLE a", "DROP TABLE b   IF EXISTS"}},
        {"indented comment inside a creation script",
         "CREATE TABLE t (\n  a int,\n  # kept\n  b int\n)\n#\n",
         ScriptBreak::LeadingHash,
         {"CREATE TABLE t (   a int,   # kept   b int )"}},
        {"indented comment breaks in update150",
         "CREATE TABLE t (\n  a int\n)\n  # ---\nUPDATE v",
         ScriptBreak::HashAnywhere,
         {"CREATE TABLE t (   a int )", "UPDATE v"}},
        {"a # at the end of a line breaks in update150",
         "UPDATE a SET x=1 -- done #\nUPDATE b",
         ScriptBreak::HashAnywhere,
         {"UPDATE b"}},
        {"blank lines stay inside, blank statements vanish",
         "A\n\nB\n#\n\n#\n#\nC\n\n",
         ScriptBreak::LeadingHash,
         {"A  B", "C"}},
        {"CR LF lines",
         "# head\r\nCREATE x\r\n(y)\r\n#\r\nINSERT z\r\n",
         ScriptBreak::LeadingHash,
         {"CREATE x (y)", "INSERT z"}},
        {"CR alone ends a line too", "A\r#\rB", ScriptBreak::LeadingHash, {"A", "B"}},
        {"empty file", "", ScriptBreak::LeadingHash, {}},
    };
    for (const ScriptCase& c : cases)
        EXPECT_EQ(SchemaStatements(QString::fromUtf8(c.text), c.rule), c.statements) << c.name;
}

TEST(ShopScriptTest, LineFormat) {
    // In the line format each nonblank line is one trimmed statement, and a # is plain text.
    EXPECT_EQ(LineStatements("ALTER a\r\n\r\n  UPDATE b  \nUPDATE c"),
              QStringList({"ALTER a", "UPDATE b", "UPDATE c"}));
    // Only "update150.sql" is in the schema format.
    EXPECT_EQ(UpgradeStatements("update120.sql", "A\n#\nB"), QStringList({"A", "#", "B"}));
    EXPECT_EQ(UpgradeStatements("update150.sql", "A\n  # x\nB"), QStringList({"A", "B"}));
}

TEST(ShopScriptTest, ShippedScriptsReadAsTheirFormats) {
    const QStringList schema =
        SchemaStatements(ReadScriptFile(sourceFile("db/dbschema.sql")), ScriptBreak::LeadingHash);
    // The shipped schema must give 31 CREATE TABLE statements, and no break line may be left in
    // any statement.
    EXPECT_EQ(schema.filter(QRegularExpression("^CREATE TABLE")).size(), 31);
    for (const QString& s : schema)
        EXPECT_FALSE(s.startsWith(u'#')) << s.toStdString();
    const QStringList update150 =
        UpgradeStatements("update150.sql", ReadScriptFile(sourceFile("db/update150.sql")));
    ASSERT_FALSE(update150.isEmpty());
    EXPECT_EQ(update150.last(), "UPDATE version SET version=15.0");
    for (const QString& s : update150)
        EXPECT_FALSE(s.contains(u'#')) << s.toStdString();
    // A missing file reads as an empty string, not as an error.
    EXPECT_EQ(ReadScriptFile(sourceFile("db/no-such-script.sql")), QString());
}

TEST(ShopScriptTest, UpgradeTableInOrder) {
    const QList<SchemaUpgrade>& table = SchemaUpgradeTable();
    // The table has 15 entries in strictly rising order of below, each naming a script that exists
    // under db/, and the version test reports them in this order.
    ASSERT_EQ(table.size(), 15);
    EXPECT_EQ(table.first().file, "update20.sql");
    EXPECT_EQ(table.first().status, "Erstelle Update auf Version 2 ....");
    EXPECT_DOUBLE_EQ(table[13].below, 12.01);
    EXPECT_EQ(table.last().status, "Erstelle Update auf Version X5 ....");
    for (qsizetype i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].below, table[i].below);
    for (const SchemaUpgrade& u : table)
        EXPECT_TRUE(QFile::exists(sourceFile("db/" + u.file))) << u.file.toStdString();
}

TEST(ShopScriptTest, DatabaseNames) {
    // Accepted are spaces, non-ASCII letters, a backquote and a semicolon. Refused are empty or
    // blank names, system schema names in any case, path separators, a trailing space, a line
    // break and a length of 65.
    for (const char* good : {"shop", "mein-shop", "shop 2", "Läden", "a`b", "x;DROP DATABASE y"})
        EXPECT_EQ(DatabaseNameProblem(QString::fromUtf8(good)), QString()) << good;
    const QString tooLong(65, u'a');
    for (const QString& bad : {QString(), QString("  "), QString("mysql"), QString("MySQL"),
                               QString("information_schema"), QString("../etc"), QString("a/b"),
                               QString("a\\b"), QString("shop "), QString("a\nb"), tooLong})
        EXPECT_NE(DatabaseNameProblem(bad), QString()) << bad.toStdString();
}

TEST(ShopScriptTest, OrderRequestAndCount) {
    // The address is trimmed, and &, # and @ are percent-encoded. OrderCount takes the number
    // after "###COUNT:" and gives 0 when the marker or its number is missing.
    EXPECT_EQ(OrderRequest("http://shop.example", " a&b#c@example.de "),
              "http://shop.example/order_send.php?email=a%26b%23c%40example.de");
    EXPECT_EQ(OrderCount("<p>x</p>\r\n###COUNT:3#<br>\r\n###OK#<br>"), 3);
    EXPECT_EQ(OrderCount("###OK#"), 0);
    EXPECT_EQ(OrderCount("###COUNT:#"), 0);
    EXPECT_EQ(OrderMessages::sent(3, "M"), "Es wurden 3 Bestellungen wurden an M versendet");
}
