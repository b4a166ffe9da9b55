// The change log format and its limits, and the column types of CREATE TABLE.

#include "wawi/ChangeLog.h"
#include "wawi/SchemaOps.h"
#include "wawi/SqlDialect.h"

#include <gtest/gtest.h>

namespace {

// Default construction leaves both author names empty, which is why every expected entry below
// reads "by  on " with two spaces.
const ChangeLogAuthor nobody; // nothing in the program names user or station
// Overflow entries carry the day alone, while change entries carry kDateTime. LimitChangeLog takes
// both so it can write either kind.
const QString kDate = "05.03.2016";
const QString kDateTime = "05.03.2016 10:00:00";

// A creation entry ends with "#~#". A change entry begins with CRLF and wraps its change list
// between "#@#" and "#@@#", and OldestChangeListsGoFirst shows that this marked part is what gets
// removed.
TEST(ChangeLog, Entries) {
    EXPECT_EQ(ChangeLogCreation("31.12.2015", nobody), "31.12.2015 create by  on #~#");
    EXPECT_EQ(ChangeLogChange(kDateTime, nobody, "Preis:10->12;"),
              "\r\n05.03.2016 10:00:00 change by  on #@#Preis:10->12;#@@#");
    EXPECT_EQ(ChangeLogOverflow(kDate, {"Meier", "PC1 7"}),
              "05.03.2016 clear overflow by Meier on PC1 7#~#");
}

// Boolean fields compare by truth value, so "0"/"False", "1"/"True" and "-1"/"1" count as no
// change while "0"/"True" does. Strings compare case-sensitively. A LargeInt field gets no Boolean
// reading, so "0" against "False" differs.
TEST(ChangeLog, WhatCountsAsAChange) {
    struct Case {
        FieldType type;
        const char* before;
        const char* after;
        bool differs;
    } cases[] = {
        {FieldType::Float, "10", "12", true},      {FieldType::String, "a", "a", false},
        {FieldType::String, "a", "A", true},       {FieldType::Boolean, "0", "False", false},
        {FieldType::Boolean, "1", "True", false},  {FieldType::Boolean, "-1", "1", false},
        {FieldType::Boolean, "0", "True", true},   {FieldType::Boolean, "False", "True", true},
        {FieldType::LargeInt, "0", "False", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        EXPECT_EQ(ChangeLogDiffers(c.type, c.before, c.after), c.differs);
    }
    // Memo and FormattedMemo items record only the field name, which keeps long or formatted text
    // out of the log. Other types record old->new.
    EXPECT_EQ(ChangeListItem("Preis", FieldType::Float, "10", "12"), "Preis:10->12;");
    EXPECT_EQ(ChangeListItem("Langtext", FieldType::Memo, "alt", "neu"), "Langtext;");
    EXPECT_EQ(ChangeListItem("Notiz", FieldType::FormattedMemo, "{\\rtf1}", ""), "Notiz;");
}

// A log of the creation entry and `changes` change entries, each list `listSize` long.
QString logWith(int changes, int listSize,
                const QString& created = "01.02.2009 create by  on #~#") {
    // "Feld%1:" with a three-digit zero-padded index is 8 characters, hence the listSize - 8
    // filler. For example, listSize 1000 gives the 992 x's expected in the newest list below.
    QString log = created;
    for (int i = 0; i < changes; ++i)
        log += ChangeLogChange(kDateTime, nobody,
                               QString("Feld%1:").arg(i, 3, 10, QChar('0')) +
                                   QString(listSize - 8, QChar('x')) + ';');
    return log;
}

TEST(ChangeLog, ShortLogsStayAsTheyAre) {
    const QString log = logWith(50, 1000);
    // Guards the premise: if the log already reached the limit, the unchanged-output check would
    // prove nothing.
    ASSERT_LT(log.size(), kChangeLogLimit);
    EXPECT_EQ(LimitChangeLog(log, kDate, kDateTime, nobody), log);
}

TEST(ChangeLog, OldestChangeListsGoFirst) {
    const QString log = logWith(80, 1000); // about 83000 characters
    const QString limited = LimitChangeLog(log, kDate, kDateTime, nobody);
    EXPECT_LE(limited.size(), kChangeLogLimit);
    // Lists go whole, one at a time, so the result stays within about one list (1000 characters
    // plus markers) below the limit.
    EXPECT_GT(limited.size(), kChangeLogLimit - 1100);
    // Shortened entries keep their header but lose their marked list completely, so one header
    // follows another directly.
    EXPECT_TRUE(limited.startsWith("01.02.2009 create by  on #~#\r\n05.03.2016 10:00:00 change "
                                   "by  on \r\n05.03.2016 10:00:00 change by  on "));
    // Every header line stays; the newest lists are kept whole.
    EXPECT_EQ(limited.count(" change by "), 80);
    EXPECT_FALSE(limited.contains("Feld000:"));
    EXPECT_TRUE(
        limited.endsWith(ChangeLogChange(kDateTime, nobody, "Feld079:" + QString(992, 'x') + ';')));
    // Equal marker counts show that no list was cut in the middle.
    EXPECT_EQ(limited.count("#@#"), limited.count("#@@#"));
}

TEST(ChangeLog, HeadersAloneTooLongKeepCreationAndOneHeader) {
    const QString log = logWith(2000, 20); // the headers alone pass the limit
    // When the headers alone pass the limit, only the creation entry and a single change header
    // survive.
    EXPECT_EQ(LimitChangeLog(log, kDate, kDateTime, nobody),
              "01.02.2009 create by  on #~#\r\r\n05.03.2016 10:00:00 change by  on ");
}

TEST(ChangeLog, CreationEntryTooLongBecomesOverflowEntry) {
    const QString log = logWith(1, 20, QString(kChangeLogLimit + 10, 'c') + "#~#");
    // A creation entry beyond the limit cannot be kept, so the whole log becomes one overflow
    // entry dated with the day only.
    EXPECT_EQ(LimitChangeLog(log, kDate, kDateTime, nobody),
              "05.03.2016 clear overflow by  on #~#");
}

// Each field type maps to one column type per server. A string's size from the FieldDef goes into
// the type, AutoInc carries its key clause, and an Unknown server gets empty text for every type.
TEST(SqlTypeName, PerServer) {
    struct Case {
        FieldDef def;
        const char* sqlServer;
        const char* mySql;
        const char* access;
    } cases[] = {
        {{"a", FieldType::String, 40}, "varchar(40)", "varchar(40)", "TEXT(40)"},
        {{"a", FieldType::SmallInt}, "smallint", "smallint", "SMALLINT"},
        {{"a", FieldType::Integer}, "int", "int", "INTEGER"},
        {{"a", FieldType::Word}, "smallint", "smallint", "WORD"},
        {{"a", FieldType::Boolean}, "bit", "TINYINT", "YESNO"},
        {{"a", FieldType::Float}, "float", "double", "FLOAT"},
        {{"a", FieldType::Currency}, "money", "double", "CURRENCY"},
        {{"a", FieldType::Date}, "datetime", "date", "DATETIME"},
        {{"a", FieldType::Time}, "datetime", "time", "DATETIME"},
        {{"a", FieldType::DateTime}, "datetime", "datetime", "DATETIME"},
        {{"a", FieldType::AutoInc},
         "int IDENTITY(1,1) NOT NULL PRIMARY KEY",
         "INT NOT NULL AUTO_INCREMENT",
         "COUNTER PRIMARY KEY"},
        {{"a", FieldType::Blob}, "image", "blob", "LONGBINARY"},
        {{"a", FieldType::Memo}, "text", "longtext", "MEMO"},
        {{"a", FieldType::FormattedMemo}, "text", "longtext", "MEMO"},
        {{"a", FieldType::LargeInt}, "text", "text", "MEMO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlServer);
        EXPECT_EQ(SqlTypeName(c.def, ServerType::SqlServer), c.sqlServer);
        EXPECT_EQ(SqlTypeName(c.def, ServerType::MySql), c.mySql);
        EXPECT_EQ(SqlTypeName(c.def, ServerType::Access), c.access);
        EXPECT_EQ(SqlTypeName(c.def, ServerType::Unknown), "");
    }
}

} // namespace
