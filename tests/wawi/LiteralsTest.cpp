/*
 * Checks how values become SQL text for each server: typed field values, constant values by their
 * kind, key values that may be dates, tolerant date parsing, and the choice of quote around a
 * value. Each expectation depends on the SqlDialect built by the helpers below, which pairs a
 * server type with a date flag and German or English locale settings.
 */
#include "wawi/Literals.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

SqlDialect mySql() {
    return SqlDialect{ServerType::MySql, -1, LocaleSettings::german()};
}
// SQL Server whose language is German (0) or not (1).
SqlDialect sqlServer(int neutralDates) {
    return SqlDialect{ServerType::SqlServer, neutralDates, LocaleSettings::german()};
}
SqlDialect access() {
    return SqlDialect{ServerType::Access, -1, LocaleSettings::german()};
}

QVariant dateTime(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    // Built in UTC so the written time is exactly the one given here, with no local time-zone
    // shift.
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

TEST(WaWiLiterals, FieldSqlValueByServer) {
    // Dates follow the server: German SQL Server and Access write dd.mm.yyyy, non-German SQL
    // Server writes yyyymmdd, and MySQL writes ISO. A DateTime on 30.12.1899 is written as its
    // time alone, and one at midnight as its date alone.
    struct Case {
        FieldType type;
        QVariant stored;
        SqlDialect dialect;
        const char* literal;
    } cases[] = {
        {FieldType::Date, QDate(2015, 12, 31), sqlServer(0), "'31.12.2015'"},
        {FieldType::Date, QDate(2015, 12, 31), sqlServer(1), "'20151231'"},
        {FieldType::Date, QDate(2015, 12, 31), mySql(), "'2015-12-31'"},
        {FieldType::Date, QDate(2015, 12, 31), access(), "'31.12.2015'"},
        {FieldType::DateTime, dateTime(1899, 12, 30, 12), mySql(), "'12:00:00'"},
        {FieldType::DateTime, dateTime(1899, 12, 30, 12), sqlServer(1), "'12:00:00'"},
        {FieldType::DateTime, dateTime(2015, 12, 31, 10, 15, 30), mySql(), "'2015-12-31 10:15:30'"},
        {FieldType::DateTime, dateTime(2015, 12, 31, 10, 15, 30), sqlServer(1),
         "'20151231 10:15:30'"},
        {FieldType::DateTime, dateTime(2015, 12, 31), mySql(), "'2015-12-31'"},
        {FieldType::Time, QTime(8, 5), mySql(), "'08:05:00'"},
        {FieldType::String, QString("O'Brien"), mySql(), "'O''Brien'"},
        {FieldType::String, QString("O'Brien"), sqlServer(0), "'O''Brien'"},
        {FieldType::String, QString("O'Brien"), access(), "'O''Brien'"},
        {FieldType::String, QString("C:\\Temp"), mySql(), "'C:\\\\Temp'"},
        {FieldType::String, QString("C:\\Temp"), sqlServer(0), "'C:\\Temp'"},
        {FieldType::String, QString("a\"b"), mySql(), "CONCAT('a',CHAR(34),'b')"},
        {FieldType::String, QString("a\"b"), sqlServer(0), "'a\"b'"},
        {FieldType::Memo, QString("x\\'"), mySql(), "'x\\\\'''"},
        {FieldType::String, QString(QStringLiteral("a") + QChar(0) + "b"), mySql(), "'ab'"},
        {FieldType::String, QVariant(), mySql(), "NULL"},
        {FieldType::Integer, QVariant(), sqlServer(0), "NULL"},
        {FieldType::Date, QVariant(), access(), "NULL"},
        {FieldType::Boolean, true, sqlServer(0), "1"},
        {FieldType::Boolean, false, mySql(), "0"},
        {FieldType::Integer, qlonglong(42), mySql(), "42"},
        {FieldType::Float, 1.5, sqlServer(0), "1.5"},
        {FieldType::Currency, -12.25, mySql(), "-12.25"},
        {FieldType::Blob, QByteArray("\x01\xff", 2), mySql(), "X'01ff'"},
        {FieldType::Blob, QByteArray("\x01\xff", 2), sqlServer(0), "0x01ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        // Single quotes are doubled on every server, backslashes only on MySQL, where a double
        // quote is built with CHAR(34). NUL characters are dropped, a null value is NULL for any
        // type, and blobs become hex as X'..' or 0x.. .
        EXPECT_EQ(FieldSqlValue(c.type, c.stored, c.dialect), QString::fromUtf8(c.literal));
    }
}

TEST(WaWiLiterals, ConstSqlValueByKind) {
    const ConstValues values{QString(),
                             ConstValue::ansiString(QString()),
                             true,
                             5,
                             qint64(1) << 40,
                             1.5,
                             QString("O'Brien"),
                             QString("a\\b"),
                             QString("Zoll 12\""),
                             char(127),
                             ConstValue::currency(2.5),
                             ConstValue::variant(QVariant(7))};
    // ConstSqlValue returns text to be placed inside quotes, without the quotes themselves. Floats
    // and currency use the German decimal comma. Index 0's null string gives NULL while the empty
    // ansiString gives nothing, and index 12 lies past the list and gives empty text.
    struct Case {
        int index;
        SqlDialect dialect;
        const char* text;
    } cases[] = {
        {0, mySql(), "NULL"},
        {1, mySql(), ""},
        {2, sqlServer(0), "1"},
        {3, mySql(), "5"},
        {4, mySql(), "1099511627776"},
        {5, mySql(), "1,5"},
        {6, mySql(), "O''Brien"},
        {6, sqlServer(0), "O''Brien"},
        {7, mySql(), "a\\\\b"},
        {7, access(), "a\\b"},
        // Inside single quotes a double quote is an ordinary character.
        {8, mySql(), "Zoll 12\""},
        {9, mySql(), "\x7f"},
        {10, mySql(), "2,5"},
        {11, mySql(), "7"},
        {12, mySql(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ConstSqlValue(values, c.index, false, c.dialect), QString::fromUtf8(c.text));
    }
}

TEST(WaWiLiterals, KeyValuesAsDates) {
    // German SQL Server and Access keep the German form, and an English locale still reads
    // dd.mm.yyyy.
    struct Case {
        const char* text;
        SqlDialect dialect;
        const char* normalised;
    } cases[] = {
        {"12.03.2015", mySql(), "2015-03-12"},
        {"12:30", mySql(), "12:30"},
        {"12:30:00", mySql(), "12:30"},
        {"12.03.2015 10:15:30", mySql(), "2015-03-12 10:15:30"},
        {"12.03.2015", sqlServer(1), "20150312"},
        {"12.03.2015", sqlServer(0), "12.03.2015"},
        {"12.03.2015", access(), "12.03.2015"},
        {"12.03.2015", SqlDialect{ServerType::MySql, -1, LocaleSettings::english()}, "2015-03-12"},
        {"1.2", mySql(), "1.2"},
        {"Haupt.str.5", mySql(), "Haupt.str.5"},
        {"10.20.30", mySql(), "10.20.30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With the key flag set, a German date or date-time is rewritten in the dialect's form and
        // "12:30:00" loses its seconds. Texts that are not valid dates, such as "10.20.30", stay
        // as they are.
        EXPECT_EQ(ConstSqlValue({QString::fromUtf8(c.text)}, 0, true, c.dialect),
                  QString::fromUtf8(c.normalised));
    }
    // Without the flag the text stays.
    EXPECT_EQ(ConstSqlValue({QString("12.03.2015")}, 0, false, mySql()), "12.03.2015");
}

TEST(WaWiLiterals, TextToDateTolerant) {
    QDate date;
    // The parse tries more than one form: dd.mm.yyyy under English settings, and month-first with
    // "/" or ISO yyyy-mm-dd under German ones.
    ASSERT_TRUE(TextToDateTolerant("12.03.2015", LocaleSettings::english(), &date));
    EXPECT_EQ(date, QDate(2015, 3, 12));
    // German locale fails on "/": month first.
    ASSERT_TRUE(TextToDateTolerant("3/12/2015", LocaleSettings::german(), &date));
    EXPECT_EQ(date, QDate(2015, 3, 12));
    ASSERT_TRUE(TextToDateTolerant("2015-03-12", LocaleSettings::german(), &date));
    EXPECT_EQ(date, QDate(2015, 3, 12));
    // An impossible day such as 31 February is refused, as is text that is no date at all.
    EXPECT_FALSE(TextToDateTolerant("31.02.2015", LocaleSettings::german(), &date));
    EXPECT_FALSE(TextToDateTolerant("heute", LocaleSettings::german(), &date));
    EXPECT_EQ(date, QDate(2015, 3, 12)); // untouched on failure
}

TEST(WaWiLiterals, BareValuesStayValues) {
    // With an empty quote, plain numbers, NULL and empty text stay bare. Anything else, including
    // "1,5" with its comma, gets a single quote.
    EXPECT_EQ(SafeQuote("", "42"), "");
    EXPECT_EQ(SafeQuote("", "-4.5"), "");
    EXPECT_EQ(SafeQuote("", "NULL"), "");
    EXPECT_EQ(SafeQuote("", ""), "");
    EXPECT_EQ(SafeQuote("", "1 OR 1=1"), "'");
    EXPECT_EQ(SafeQuote("", "1,5"), "'");
    // A quote passed in is kept as it is.
    EXPECT_EQ(SafeQuote("'", "x"), "'");
    // Text and date types are quoted; AutoInc and Boolean are not.
    EXPECT_EQ(QuoteForFieldType(FieldType::Memo), "'");
    EXPECT_EQ(QuoteForFieldType(FieldType::DateTime), "'");
    EXPECT_EQ(QuoteForFieldType(FieldType::AutoInc), "");
    EXPECT_EQ(QuoteForFieldType(FieldType::Boolean), "");
}

} // namespace
