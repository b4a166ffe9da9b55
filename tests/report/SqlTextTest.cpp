/*
 * Runs SqlText's static checks on raw SQL text over tables of cases. The checks tell whether a
 * text only reads, whether it is exactly one statement that nothing can split under a given
 * backslash mode, and which table, and for deletes which condition, a delete, insert or update
 * names. Quoted literals and identifiers are skipped, so keywords, semicolons or comment marks
 * inside them never count, while the backslash mode decides where a literal ends.
 */
#include "shopdb/SqlText.h"

#include <gtest/gtest.h>

TEST(SqlTextTest, OnlyPlainReadsAreReadOnly) {
    // Read-only here means SELECT, SHOW, DESCRIBE or EXPLAIN after any leading comments, with at
    // most one trailing semicolon. INTO a file or a variable, a second statement, any write and
    // empty text are not read-only.
    const struct {
        const char* sql;
        bool readOnly;
    } cases[] = {
        {"SELECT * FROM artikel", true},
        {"  select zaehler from wgruppen where zaehler=1", true},
        {"SHOW TABLES", true},
        {"/* note */ DESCRIBE artikel", true},
        {"-- x\nEXPLAIN SELECT 1", true},
        {"SELECT 'a;b' FROM artikel", true},
        {"SELECT 'INTO' FROM artikel", true},
        {"SELECT 1;", true},
        {"SELECT 1; DELETE FROM artikel", false},
        {"SELECT * INTO OUTFILE '/tmp/x' FROM artikel", false},
        {"SELECT 1 INTO @v", false},
        {"DELETE FROM artikel", false},
        {"UPDATE artikel SET x=1", false},
        {"insert into artikel (a) values ('SELECT')", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlText::isReadOnly(QString::fromUtf8(c.sql)), c.readOnly) << c.sql;
}

// Only texts the server cannot split may share a request; the backslash rule decides where a
// literal ends.
TEST(SqlTextTest, OneStatementOnlyWhenNothingCanSplitIt) {
    // Under Escapes, the quoted backslash keeps 'x\';' open past the semicolon, while under Plain
    // it closes the literal and leaves ;' outside. A doubled backslash closes the literal under
    // Escapes and exposes the DROP. Any comment, including the -- of a--1, any semicolon, an open
    // literal, and empty or blank text are rejected.
    const struct {
        const char* sql;
        bool escapes; // with backslash escapes
        bool plain;   // under NO_BACKSLASH_ESCAPES
    } cases[] = {
        {"INSERT INTO t VALUES (1, 'a;b')", true, true},
        {"UPDATE t SET a='it''s; fine', b=\"x;\" WHERE `c;d`=1", true, true},
        {"UPDATE t SET a='x\\';' WHERE 1", true, false},
        {"UPDATE t SET a='x\\\\'; DROP TABLE t; -- '", false, false},
        {"UPDATE t SET a='x' WHERE b=`n\\`", true, true},
        {"DELETE FROM t; DELETE FROM u", false, false},
        {"DELETE FROM t;", false, false},
        {"DELETE FROM t -- c", false, false},
        {"DELETE FROM t # c", false, false},
        {"DELETE FROM t /* c */", false, false},
        {"DELETE FROM t /*!; DROP TABLE u */", false, false},
        {"UPDATE t SET a=a--1", false, false},
        {"INSERT INTO t VALUES ('open", false, false},
        {"INSERT INTO t VALUES ('\\')", false, true},
        {"", false, false},
        {"   ", false, false},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(SqlText::isOneStatement(sql, BackslashMode::Escapes), c.escapes) << c.sql;
        EXPECT_EQ(SqlText::isOneStatement(sql, BackslashMode::Plain), c.plain) << c.sql;
    }
    // A NUL character inside a literal also fails the check.
    EXPECT_FALSE(SqlText::isOneStatement(QStringLiteral("INSERT INTO t VALUES ('a") + QChar(0) +
                                             QStringLiteral("')"),
                                         BackslashMode::Escapes));
}

TEST(SqlTextTest, DeletesGiveTableAndCondition) {
    const struct {
        // The table comes back lower-cased without backticks. The condition is the text after
        // WHERE without a trailing semicolon, or empty when there is none, and TRUNCATE reads as a
        // delete of everything. ORDER BY with LIMIT, a multi-table delete and a second statement
        // are refused.
        const char* sql;
        bool ok;
        const char* table;
        const char* condition;
    } cases[] = {
        {"DELETE FROM artikel", true, "artikel", ""},
        {"delete from artikel where artikelnummer in ('A1','B''2')", true, "artikel",
         "artikelnummer in ('A1','B''2')"},
        {"DELETE FROM `Adressen` WHERE adresse=5;", true, "adressen", "adresse=5"},
        {"DELETE from waverbindung WHERE stufe<>99 OR stufe is NULL", true, "waverbindung",
         "stufe<>99 OR stufe is NULL"},
        {"DELETE FROM artikel WHERE bezeichnung='x WHERE y'", true, "artikel",
         "bezeichnung='x WHERE y'"},
        {"TRUNCATE TABLE news", true, "news", ""},
        {"DELETE FROM artikel ORDER BY zaehler LIMIT 3", false, "", ""},
        {"DELETE a FROM artikel a JOIN wgruppen w ON 1", false, "", ""},
        {"DELETE FROM artikel; DROP TABLE x", false, "", ""},
        {"UPDATE artikel SET x=1", false, "", ""},
    };
    for (const auto& c : cases) {
        QString table;
        QString condition;
        // ASSERT stops at the first wrong verdict, because table and condition would then mean
        // nothing.
        ASSERT_EQ(SqlText::parseDelete(QString::fromUtf8(c.sql), &table, &condition), c.ok)
            << c.sql;
        if (!c.ok)
            continue;
        EXPECT_EQ(table, QString::fromUtf8(c.table)) << c.sql;
        EXPECT_EQ(condition, QString::fromUtf8(c.condition)) << c.sql;
    }
}

TEST(SqlTextTest, InsertsGiveTheirTable) {
    QString table;
    // REPLACE INTO counts as an insert, and the keyword must begin the statement rather than sit
    // inside a literal.
    EXPECT_TRUE(SqlText::parseInsert("insert into artikel (a) values (1)", &table));
    EXPECT_EQ(table, "artikel");
    EXPECT_TRUE(SqlText::parseInsert("REPLACE INTO `WGruppen` (a) VALUES (1)", &table));
    EXPECT_EQ(table, "wgruppen");
    EXPECT_FALSE(SqlText::parseInsert("SELECT 'insert into x'", &table));
}

TEST(SqlTextTest, UpdatesGiveTheirTable) {
    QString table;
    // A SET inside a literal does not confuse the table lookup, and UPDATE inside a SELECT's
    // literal is not an update.
    EXPECT_TRUE(SqlText::parseUpdate("UPDATE artikel SET a=1 WHERE zaehler=2", &table));
    EXPECT_EQ(table, "artikel");
    EXPECT_TRUE(SqlText::parseUpdate("update `WGruppen` set a='SET'", &table));
    EXPECT_EQ(table, "wgruppen");
    EXPECT_FALSE(SqlText::parseUpdate("SELECT 'UPDATE x SET y'", &table));
}
