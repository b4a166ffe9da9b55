/*
 * Covers how written shop statements are compared with stored rows and fitted to the shop's
 * columns. ShopWrite parses one INSERT, UPDATE or DELETE under a backslash mode into table, column
 * values and a key from its condition. ShopColumnType normalizes a written literal and a stored
 * value the same way, so equality means the column holds what was written. FitTextsToWidths
 * shortens string literals to widths that CollectTextWidths gathers from CREATE and ALTER
 * statements, and notes each cut. Each test runs a table of cases through one of these steps.
 */
#include "transfer/trust/ShopRowDigest.h"
#include "shopdb/ShopSchema.h"

#include <gtest/gtest.h>

TEST(ShopRowDigestTest, ValuesAreComparedAsTheColumnStoresThem) {
    // Each case pairs a literal written in an UPDATE with what the server returns for that column
    // type. The cases show the rules: decimal(12,2) rounds 9.995 to 10.00 and -0.004 to 0.00; int
    // rounds 1.5 to 2 and reads the leading digits of '12abc'; varchar(3) cuts abcdef to abc; char
    // drops trailing spaces; case matters; NULL equals only NULL and never an empty string.
    const struct {
        const char* type;
        const char* written; // nullptr: NULL
        const char* stored;
        bool equal;
    } cases[] = {
        {"double", "19.9", "19.9", true},
        {"double", "19.90", "19.9", true},
        {"double", "0.1", "0.10000000000000001", true},
        {"double", "19.9", "19.91", false},
        {"float", "1.1", "1.10000002384186", true},
        {"decimal(12,2)", "12.345", "12.35", true},
        {"decimal(12,2)", "-0.004", "0.00", true},
        {"decimal(12,2)", "9.995", "10.00", true},
        {"decimal(12,2)", "1e2", "100.00", true},
        {"decimal(12,2)", "12.34", "12.30", false},
        {"int(11)", "'17'", "17", true},
        {"int(11)", "1.5", "2", true},
        {"int(11)", "TRUE", "1", true},
        {"tinyint(1)", "false", "0", true},
        {"int(11)", "'12abc'", "12", true},
        {"int(11)", "7", "8", false},
        {"date", "'2015-7-9'", "2015-07-09", true},
        {"date", "'2015-07-09'", "2015-07-10", false},
        {"datetime", "'2024-05-01'", "2024-05-01 00:00:00", true},
        {"datetime", "'2024-5-1 7:05:09'", "2024-05-01 07:05:09", true},
        {"char(4)", "'ab  '", "ab", true},
        {"varchar(3)", "'abcdef'", "abc", true},
        {"varchar(255)", "'It''s'", "It's", true},
        {"varchar(255)", "'a\\\\b'", "a\\b", true},
        {"varchar(255)", "'Ab'", "ab", false},
        {"varchar(255)", "NULL", nullptr, true},
        {"varchar(255)", "''", nullptr, false},
        {"mediumtext", "'x\\ny'", "x\ny", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.written);
        // The statement below sets only spalte, so exactly one parsed value is compared with the
        // stored text.
        const ShopColumnType type = ShopColumnType::parse("spalte", QString::fromUtf8(c.type));
        // Under Escapes the backslash sequences in the literal are decoded before comparison, so
        // the written x\ny (backslash, n) matches a stored newline.
        const ShopWrite w = ShopWrite::parse(
            QStringLiteral("UPDATE t SET spalte=%1 WHERE id=3").arg(QString::fromUtf8(c.written)),
            BackslashMode::Escapes);
        ASSERT_TRUE(w.readable);
        ASSERT_EQ(w.values.size(), 1);
        // A null stored text becomes an empty ShopValue, the same value a written NULL parses to.
        const ShopValue stored = c.stored ? ShopValue(QString::fromUtf8(c.stored)) : ShopValue();
        // On a failure both normalized forms are printed, so the rule that differed can be seen.
        EXPECT_EQ(type.normalized(w.values[0].second) == type.normalized(stored), c.equal)
            << type.normalized(w.values[0].second).toStdString() << " / "
            << type.normalized(stored).toStdString();
    }
}

TEST(ShopRowDigestTest, StatementsAreReadIntoColumnsValuesAndKey) {
    // Column names come back lower-cased and without backticks, and doubled quotes are undone.
    // Commas and parentheses inside a literal do not split values, and NULL leaves the value
    // empty.
    const ShopWrite insert = ShopWrite::parse(
        "insert into artikel (zaehler,`Bezeichnung`,vk1,bild) values (17,'a,''b'')',1.5,NULL)",
        BackslashMode::Escapes);
    EXPECT_EQ(insert.kind, ShopWrite::Insert);
    EXPECT_EQ(insert.table, "artikel");
    EXPECT_TRUE(insert.readable);
    ASSERT_EQ(insert.values.size(), 4);
    EXPECT_EQ(insert.values[1].first, "bezeichnung");
    EXPECT_EQ(*insert.values[1].second, "a,'b')");
    EXPECT_FALSE(insert.values[3].second.has_value());

    // The key comes only from the WHERE part. zaehler=18 in SET is a value, and the "where" inside
    // the literal does not start the condition, so the key is 17.
    const ShopWrite update =
        ShopWrite::parse("UPDATE artikel SET zaehler=18,bezeichnung='x where y' WHERE zaehler=17",
                         BackslashMode::Escapes);
    EXPECT_EQ(update.kind, ShopWrite::Update);
    EXPECT_EQ(*update.value("bezeichnung"), "x where y");
    EXPECT_EQ(update.conditionKey("zaehler"), 17);
    EXPECT_FALSE(update.conditionKey("adresse").has_value());

    // Without backslash escapes a backslash is an ordinary character.
    const ShopWrite plain =
        ShopWrite::parse("UPDATE t SET a='x\\' WHERE id=1", BackslashMode::Plain);
    EXPECT_EQ(*plain.value("a"), "x\\");

    // In these cases a key comes only from the key column compared equal to one integer, negative
    // values included. A condition on another column, a comparison combined with OR, or an IN list
    // gives none.
    const struct {
        const char* sql;
        bool keyed;
    } conditions[] = {
        {"UPDATE adressen SET zahlart=4 where zahlart=-2", false},
        {"UPDATE adressen SET zahlart=4 where zahlart<1 or zahlart is null", false},
        {"UPDATE wgruppen SET anzahl=3 where zaehler=12", true},
        {"delete from adressen where adresse=-5", true},
        {"delete from artikel where artikelnummer in ('1','2')", false},
    };
    for (const auto& c : conditions) {
        const ShopWrite w = ShopWrite::parse(QString::fromUtf8(c.sql), BackslashMode::Escapes);
        // adressen is keyed by adresse, and the other tables by zaehler.
        EXPECT_EQ(w.conditionKey(w.table == "adressen" ? "adresse" : "zaehler").has_value(),
                  c.keyed)
            << c.sql;
    }

    // A value that is no plain literal leaves the statement unreadable.
    EXPECT_FALSE(
        ShopWrite::parse("UPDATE t SET a=NOW() WHERE id=1", BackslashMode::Escapes).readable);
    // An insert of several row tuples is unreadable as well.
    EXPECT_FALSE(ShopWrite::parse("insert into t (a,b) values (1,2),(3,4)", BackslashMode::Escapes)
                     .readable);
}

TEST(ShopRowDigestTest, TextsAreCutToTheWidthTheShopStores) {
    // artikel.einheit may hold 6 characters and artikelnummer 3. Columns and tables not named here
    // are left alone.
    const QHash<QString, QHash<QString, int>> widths = {
        {"artikel", {{"einheit", 6}, {"artikelnummer", 3}}}};
    const QString acute = QString(QChar(0x00B4));
    // Widths count stored characters, and a doubled apostrophe is one stored character. Pack plus
    // the pair '''' stores 6, so that pair stays. After Packu only one character is left, so the
    // pair goes whole. Pa, a pair and XL also make 6.
    const struct {
        QString sql;
        QString fitted;
        int notes;
    } cases[] = {
        // A double quote became four apostrophes (two stored): the pair stays whole.
        {"insert into artikel (zaehler,einheit) values (7,'Packu''''XL'''')')",
         "insert into artikel (zaehler,einheit) values (7,'Packu')", 1},
        {"insert into artikel (zaehler,einheit) values (7,'Pack''''XL'''')')",
         "insert into artikel (zaehler,einheit) values (7,'Pack''''')", 1},
        {"insert into artikel (zaehler,einheit) values (7,'Pa''''XL'''')')",
         "insert into artikel (zaehler,einheit) values (7,'Pa''''XL')", 1},
        // "´" takes seven characters once sent as "&acute;": never cut in the middle.
        {"UPDATE artikel SET einheit='a" + acute + "b' WHERE zaehler=7",
         "UPDATE artikel SET einheit='a' WHERE zaehler=7", 1},
        {"UPDATE artikel SET einheit='" + acute + "' WHERE zaehler=7",
         "UPDATE artikel SET einheit='' WHERE zaehler=7", 1},
        // Characters outside the basic plane and "<br>" stay whole; backslashes stay escaped.
        {"UPDATE artikel SET einheit='abcde\U0001F600' WHERE zaehler=7",
         "UPDATE artikel SET einheit='abcde\U0001F600' WHERE zaehler=7", 0},
        {"UPDATE artikel SET einheit='abcdef\U0001F600' WHERE zaehler=7",
         "UPDATE artikel SET einheit='abcdef' WHERE zaehler=7", 1},
        {"UPDATE artikel SET einheit='abc<br>d' WHERE zaehler=7",
         "UPDATE artikel SET einheit='abc' WHERE zaehler=7", 1},
        {"UPDATE artikel SET einheit='a\\\\b\\\\cdef',artikelnummer='12345' WHERE zaehler=7",
         "UPDATE artikel SET einheit='a\\\\b\\\\cd',artikelnummer='123' WHERE zaehler=7", 2},
        // What fits, numbers, NULL, unknown columns and tables, deletes stay as they are.
        {"UPDATE artikel SET einheit='Stück',vk1=123456789 WHERE zaehler=7",
         "UPDATE artikel SET einheit='Stück',vk1=123456789 WHERE zaehler=7", 0},
        {"UPDATE artikel SET einheit=NULL,bezeichnung='zu lang für sechs' WHERE zaehler=7",
         "UPDATE artikel SET einheit=NULL,bezeichnung='zu lang für sechs' WHERE zaehler=7", 0},
        {"UPDATE wgruppen SET einheit='zu lang' WHERE zaehler=7",
         "UPDATE wgruppen SET einheit='zu lang' WHERE zaehler=7", 0},
        {"DELETE FROM artikel WHERE einheit='zu lang'",
         "DELETE FROM artikel WHERE einheit='zu lang'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        QStringList notes;
        // One note per shortened value, so two columns cut in one statement give two notes.
        EXPECT_EQ(FitTextsToWidths(c.sql, BackslashMode::Escapes, widths, &notes), c.fitted);
        EXPECT_EQ(notes.size(), c.notes);
    }
    QStringList notes;
    // The note names the table and column, the width and the row's key.
    FitTextsToWidths("insert into artikel (zaehler,einheit) values (7,'geheim!')",
                     BackslashMode::Escapes, widths, &notes);
    EXPECT_EQ(notes, QStringList{"Text für artikel.einheit auf 6 Zeichen gekürzt (zaehler=7)"});
    // Without backslash escapes a backslash is a character of its own.
    EXPECT_EQ(FitTextsToWidths("UPDATE artikel SET artikelnummer='a\\bcd' WHERE zaehler=7",
                               BackslashMode::Plain, widths, nullptr),
              "UPDATE artikel SET artikelnummer='a\\b' WHERE zaehler=7");
}

TEST(ShopRowDigestTest, TextWidthsComeFromTheSchemaStatements) {
    // Only char and varchar widths count, and a bare char has width 1. Later statements adjust
    // them: MODIFY to mediumtext drops alt, CHANGE moves the width to the new name knapp, and ADD
    // of an existing column keeps the earlier 20 for einheit. Quoted and upper-case names are
    // lower-cased, and the INSERT adds nothing.
    ShopTextWidths widths;
    CollectTextWidths(
        {"CREATE TABLE artikel ( zaehler int(11) NOT NULL, einheit varchar(20) DEFAULT NULL, "
         "`kurz` CHAR(3) NOT NULL DEFAULT 'a,b', flag char, preis decimal(12,2), "
         "alt varchar(40), PRIMARY KEY (zaehler), KEY einheit (einheit) ) ENGINE=InnoDB",
         "ALTER TABLE artikel ADD ean varchar(13) DEFAULT NULL, MODIFY alt mediumtext, "
         "ADD COLUMN einheit varchar(30)",
         "ALTER TABLE artikel CHANGE kurz knapp varchar(2)", "INSERT INTO artikel VALUES (1)",
         "create table if not exists `news` (titel VARCHAR(80))"},
        widths);
    EXPECT_EQ(widths.value("artikel"),
              (QHash<QString, int>{{"einheit", 20}, {"knapp", 2}, {"flag", 1}, {"ean", 13}}));
    EXPECT_EQ(widths.value("news"), (QHash<QString, int>{{"titel", 80}}));
}
