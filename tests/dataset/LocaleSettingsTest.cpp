/*
 * Checks that the German and English LocaleSettings write and read dates, times, date-times and
 * floating-point numbers in their own field order and with their own separators, and that they
 * format numbers by patterns. Two shared instances, built once from the german() and english()
 * factories, serve every test except the last. The last test builds settings from Qt locales and
 * checks which formats and separators they get. Table-driven cases pass the input text into the
 * failure message so a failing row can be found.
 */
#include "core/LocaleSettings.h"

#include <gtest/gtest.h>

namespace {

// Built once during static initialisation and only read by the tests, so no test needs its own
// setup.
const LocaleSettings de = LocaleSettings::german();
const LocaleSettings en = LocaleSettings::english();

} // namespace

TEST(LocaleSettings, DateAndTimeTexts) {
    // The 250 milliseconds must not show in the texts below, which stop at seconds.
    const QDateTime afternoon(QDate(2015, 3, 4), QTime(14, 5, 9, 250));
    const QDateTime midnight(QDate(2015, 3, 4), QTime(0, 0));
    EXPECT_EQ(de.dateText(afternoon.date()), "04.03.2015");
    // English writes the month first and drops leading zeros, so 4 March becomes 3/4/2015.
    EXPECT_EQ(en.dateText(afternoon.date()), "3/4/2015");
    EXPECT_EQ(de.timeText(afternoon.time()), "14:05:09");
    // In the English twelve-hour form, hour 14 is written as 2 with PM.
    EXPECT_EQ(en.timeText(afternoon.time()), "2:05:09 PM");
    EXPECT_EQ(de.dateTimeText(afternoon), "04.03.2015 14:05:09");
    EXPECT_EQ(en.dateTimeText(afternoon), "3/4/2015 2:05:09 PM");
    // Midnight exactly leaves the time out.
    EXPECT_EQ(de.dateTimeText(midnight), "04.03.2015");
}

TEST(LocaleSettings, ReadsDatesInTheLocaleOrder) {
    // Texts without a year expect the current year, read at run time so the cases hold in any
    // year.
    const int year = QDate::currentDate().year();
    struct Case {
        const LocaleSettings* locale;
        const char* text;
        QDate expected; // invalid: refused
    };
    // German rows show that leading zeros are optional, surrounding spaces are trimmed, the
    // two-digit year 15 reads as 2015 and a missing year is filled in. They also show that an
    // impossible day, the English order, a word and an empty text are refused. English rows read
    // 99 as 1999 and refuse month 13.
    const Case cases[] = {
        {&de, "04.03.2015", QDate(2015, 3, 4)},
        {&de, "4.3.2015", QDate(2015, 3, 4)},
        {&de, " 4.3.15 ", QDate(2015, 3, 4)},
        {&de, "4.3.", QDate(year, 3, 4)},
        {&de, "4.3", QDate(year, 3, 4)},
        {&de, "31.02.2015", QDate()},
        {&de, "3/4/2015", QDate()},
        {&de, "heute", QDate()},
        {&de, "", QDate()},
        {&en, "3/4/2015", QDate(2015, 3, 4)},
        {&en, "12/31/99", QDate(1999, 12, 31)},
        {&en, "13/1/2015", QDate()},
    };
    for (const Case& c : cases) {
        QDate date;
        // readDate reports success through its result; the date is compared only on success,
        // because its value after a refusal is not checked.
        const bool ok = c.locale->readDate(QString::fromUtf8(c.text), &date);
        EXPECT_EQ(ok, c.expected.isValid()) << c.text;
        if (ok) {
            EXPECT_EQ(date, c.expected) << c.text;
        }
    }
}

TEST(LocaleSettings, ReadsTimesAndDateTimes) {
    QTime t;
    // Each ASSERT stops the test when reading fails, because t would then hold no checked value.
    ASSERT_TRUE(en.readTime("2:05:09 PM", &t));
    EXPECT_EQ(t, QTime(14, 5, 9));
    ASSERT_TRUE(de.readTime("14:05", &t));
    EXPECT_EQ(t, QTime(14, 5));
    // The fraction .25 after the seconds is read as 250 milliseconds.
    ASSERT_TRUE(de.readTime("14:05:09.25", &t));
    EXPECT_EQ(t, QTime(14, 5, 9, 250));
    // Hour 25 is refused, and so is 13 with PM, which lies outside the twelve-hour range.
    EXPECT_FALSE(de.readTime("25:00", &t));
    EXPECT_FALSE(en.readTime("13:00 PM", &t));

    QDateTime dt;
    ASSERT_TRUE(de.readDateTime("04.03.2015 14:05:09", &dt));
    EXPECT_EQ(dt, QDateTime(QDate(2015, 3, 4), QTime(14, 5, 9)));
    ASSERT_TRUE(en.readDateTime("3/4/2015 2:05:09 PM", &dt));
    EXPECT_EQ(dt, QDateTime(QDate(2015, 3, 4), QTime(14, 5, 9)));
    // A date alone is accepted, and its time is set to midnight.
    ASSERT_TRUE(de.readDateTime("04.03.2015", &dt));
    EXPECT_EQ(dt.time(), QTime(0, 0));
    // A time alone is paired with the date that ZeroDate() returns.
    ASSERT_TRUE(de.readDateTime("10:30", &dt));
    EXPECT_EQ(dt, QDateTime(ZeroDate(), QTime(10, 30)));
    // Trailing text that is not a time makes the whole date-time refused.
    EXPECT_FALSE(de.readDateTime("04.03.2015 x", &dt));
}

TEST(LocaleSettings, FloatTexts) {
    struct Case {
        double value;
        const char* german;
        const char* english;
    };
    // Values from 1E-5 downwards and large ones like 1E20 switch to an exponent without a plus
    // sign or leading zeros. 0.0001 and a fifteen-digit integer stay plain, and 1/3 is cut to
    // fifteen significant digits.
    const Case cases[] = {
        {1.5, "1,5", "1.5"},
        {-2, "-2", "-2"},
        {0, "0", "0"},
        {0.0001, "0,0001", "0.0001"},
        {0.00001, "1E-5", "1E-5"},
        {1.5e-7, "1,5E-7", "1.5E-7"},
        {1e20, "1E20", "1E20"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1.0 / 3, "0,333333333333333", "0.333333333333333"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(de.floatText(c.value), c.german);
        EXPECT_EQ(en.floatText(c.value), c.english);
    }
}

TEST(LocaleSettings, ReadsFloatsWithTheDecimalSeparatorOnly) {
    double v = 0;
    // Surrounding spaces are trimmed, an exponent follows the German comma, and a leading
    // separator needs no zero before it.
    ASSERT_TRUE(de.readFloat(" 1,5 ", &v));
    EXPECT_EQ(v, 1.5);
    ASSERT_TRUE(de.readFloat("-2,5E3", &v));
    EXPECT_EQ(v, -2500);
    ASSERT_TRUE(en.readFloat("1.5", &v));
    EXPECT_EQ(v, 1.5);
    ASSERT_TRUE(de.readFloat(",5", &v));
    EXPECT_EQ(v, 0.5);
    // German refuses the English point, a thousand separator, empty or sign-only text, trailing
    // letters, a bare exponent marker and the word inf.
    for (const char* bad : {"1.5", "1.234,5", "", "-", "1,5x", "1E", "inf"})
        EXPECT_FALSE(de.readFloat(bad, &v)) << bad;
    EXPECT_FALSE(en.readFloat("1,5", &v));
}

TEST(LocaleSettings, NumberPatterns) {
    struct Case {
        const char* pattern;
        double value;
        const char* german;
        const char* english;
    };
    // Patterns use the English point and comma as placeholders that each locale replaces with its
    // own separators. 0.005 rounds up to 0,01, '#' drops the zero before the separator and quoted
    // text is copied as it is. A section after ';' is used for negatives and a third section for
    // zero. An empty pattern gives the plain float text.
    const Case cases[] = {
        {"#,###,###,##0.00", 1234.5, "1.234,50", "1,234.50"},
        {"#,###,###,##0.00", 0, "0,00", "0.00"},
        {"#,###,###,##0.00", -1234567.891, "-1.234.567,89", "-1,234,567.89"},
        {"#,###,###,##0.00", 0.005, "0,01", "0.01"},
        {"0.##", 2.5, "2,5", "2.5"},
        {"0.##", 2, "2", "2"},
        {"#.##", 0.5, ",5", ".5"},
        {"000", 7, "007", "007"},
        {"0.00 'EUR'", 3, "3,00 EUR", "3.00 EUR"},
        {"0.00;(0.00)", -3, "(3,00)", "(3.00)"},
        {"0.00;(0.00);'nichts'", 0, "nichts", "nichts"},
        {"", 1.5, "1,5", "1.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(de.formatFloat(c.pattern, c.value), c.german) << c.pattern;
        EXPECT_EQ(en.formatFloat(c.pattern, c.value), c.english) << c.pattern;
    }
}

TEST(LocaleSettings, FromQtLocales) {
    // fromLocale takes the formats and separators from a QLocale; German gives day.month.year with
    // leading zeros and a 24-hour long time.
    const LocaleSettings german =
        LocaleSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(german.decimalSeparator, u',');
    EXPECT_EQ(german.thousandSeparator, u'.');
    EXPECT_EQ(german.longTimeFormat, "HH:mm:ss");
    const LocaleSettings english =
        LocaleSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(english.shortDateFormat, "M/d/yyyy");
    EXPECT_EQ(english.decimalSeparator, u'.');
    // Qt's C locale writes month names; dates then use the ISO order.
    const LocaleSettings c = LocaleSettings::fromLocale(QLocale::c());
    EXPECT_EQ(c.shortDateFormat, "yyyy-MM-dd");
    QDate d;
    // The ISO order chosen for the C locale must also read back.
    ASSERT_TRUE(c.readDate("2015-03-04", &d));
    EXPECT_EQ(d, QDate(2015, 3, 4));
}
