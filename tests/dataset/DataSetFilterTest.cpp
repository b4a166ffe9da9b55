/*
 * Checks the filter language of DataSet against four fixed address rows under German locale
 * settings. Each test builds a fresh set with fillAddresses, sets a filter text and switches
 * filtering on, then reads the visible ids through visibleIds, which walks from first() to eof().
 * The cases cover comparisons, null handling, AND/OR/NOT, LIKE patterns, trailing-asterisk partial
 * matches, literals read by the locale, refused texts and records posted while a filter is active.
 */
#include "core/DataSet.h"

#include <gtest/gtest.h>

namespace {

// Rows 2 to 4 each leave some fields null, and the null cases below depend on that. The field
// 'E-Mail Kopie' has to be bracketed in a filter because of its space and hyphen.
void fillAddresses(DataSet& ds) {
    ds.setFieldDefs({{"id", FieldType::Integer},
                     {"EMAIL", FieldType::String, 100},
                     {"html", FieldType::Integer},
                     {"iupdate", FieldType::DateTime},
                     {"Online", FieldType::Boolean},
                     {"Betrag", FieldType::Float},
                     {"E-Mail Kopie", FieldType::String, 100}});
    ds.createDataSet();
    const QVariant none;
    ds.appendRecord(
        {1, "anna@example.de", 1, QDateTime(QDate(2024, 1, 31), QTime(23, 59)), true, 10.5, "x"});
    ds.appendRecord(
        {2, "Bert@Example.de", 0, QDateTime(QDate(2024, 2, 1), QTime(0, 0)), false, none, none});
    ds.appendRecord({3, none, 1, QDateTime(QDate(2024, 2, 15), QTime(8, 0)), none, 0.0, "y"});
    ds.appendRecord({4, "o'brien@example.com", none, none, true, -3.25, none});
    ds.first();
}

// The walk leaves the cursor at eof, so callers use the returned list, not the position.
QList<int> visibleIds(DataSet& ds) {
    QList<int> out;
    for (ds.first(); !ds.eof(); ds.next())
        out << int(ds.fieldByName("id").asInteger());
    return out;
}

} // namespace

TEST(DataSetFilter, ExpressionForms) {
    struct Case {
        const char* filter;
        QList<int> expected;
        bool caseInsensitive = false;
    };
    // Null rules traced: row 4 has no html, so 'html <> 1' drops it while 'NOT (html = 1)' keeps
    // it. In '(html = 0 OR html = 1) AND NOT Online', row 3's null Online makes NOT Online true. A
    // date-only literal means midnight, so row 2 at 00:00 passes '>= 01.02.2024'. 'b*' matches
    // only case-insensitively because row 2 begins with an upper-case B.
    const Case cases[] = {
        {"html = 1", {1, 3}},
        {"html <> 1", {2}}, // null compares as nothing
        {"html IS NULL", {4}},
        {"EMAIL IS NOT NULL AND html = 1", {1}},
        {"NOT (html = 1)", {2, 4}},
        {"html = 1 OR Betrag < 0", {1, 3, 4}},
        {"(html = 0 OR html = 1) AND NOT Online", {2, 3}},
        {"Online", {1, 4}},
        {"Online = TRUE", {1, 4}},
        {"Online = FALSE", {2}},
        {"Betrag >= 0", {1, 3}},
        {"Betrag > -3.5 AND Betrag <= 10.5", {1, 3, 4}},
        {"Betrag > '10,4'", {1}}, // text literals read by the locale
        {"EMAIL = 'anna@example.de'", {1}},
        {"EMAIL = 'ANNA@example.de'", {}},
        {"EMAIL = 'ANNA@example.de'", {1}, true},
        {"EMAIL = 'b*'", {}},
        {"EMAIL = 'b*'", {2}, true},
        {"EMAIL = 'o''brien@example.com'", {4}},
        {"EMAIL LIKE '%example.de'", {1}},
        {"EMAIL LIKE '%example.de'", {1, 2}, true},
        {"EMAIL LIKE '_nna%'", {1}},
        {"EMAIL NOT LIKE '%.de'", {3, 4}}, // NOT of a comparison with null is true
        {"EMAIL > 'b'", {2, 4}},
        {"iupdate >= '01.02.2024'", {2, 3}},
        {"iupdate < '01.02.2024 08:00:00'", {1, 2}},
        {"html = NULL", {4}},
        {"[E-Mail Kopie] = 'y'", {3}},
        {"id = html", {1}},
        {"1 = html", {1, 3}},
        {"2 > id", {1}},
        {"TRUE", {1, 2, 3, 4}},
        {"1 = 2", {}},
        {"", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        DataSet ds(LocaleSettings::german());
        fillAddresses(ds);
        // The first option makes comparisons case-insensitive. The second option, left false here,
        // keeps the trailing-asterisk partial match on.
        ds.setFilterOptions({c.caseInsensitive, false});
        ds.setFilter(QString::fromUtf8(c.filter));
        ds.setFiltered(true);
        EXPECT_EQ(visibleIds(ds), c.expected) << c.filter;
        // recordCount counts only the rows the filter lets through.
        EXPECT_EQ(ds.recordCount(), c.expected.size()) << c.filter;
    }
}

TEST(DataSetFilter, PartialCompareCanBeSwitchedOff) {
    DataSet ds(LocaleSettings::german());
    fillAddresses(ds);
    ds.setFilter("EMAIL = 'anna*'");
    ds.setFiltered(true);
    EXPECT_EQ(visibleIds(ds), QList<int>({1}));
    // With the second option set, 'anna*' is compared literally and no row matches.
    ds.setFilterOptions({false, true});
    EXPECT_TRUE(visibleIds(ds).isEmpty());
}

TEST(DataSetFilter, NewsletterRowsChangedSinceADate) {
    // The newsletter transfer filters with the locale's short date, in both locales.
    for (const LocaleSettings& locale : {LocaleSettings::german(), LocaleSettings::english()}) {
        DataSet ds(locale);
        fillAddresses(ds);
        // The date text comes from the locale itself, so the same filter works whether the locale
        // writes the day or the month first.
        ds.setFilter("iupdate>='" + locale.dateText(QDate(2024, 2, 1)) + "'");
        ds.setFiltered(true);
        EXPECT_EQ(visibleIds(ds), QList<int>({2, 3}));
    }
}

TEST(DataSetFilter, FaultyFiltersAreRefusedAndChangeNothing) {
    const char* faulty[] = {
        "html =",
        "html = 1 AND",
        "(html = 1",
        "html = 'x'",
        "fehlt = 1",
        "EMAIL = 'offen",
        "html # 1",
        "iupdate > 'gestern'",
        "html IS 1",
        "[E-Mail Kopie = 1",
        "html = 1 html = 2",
        "EMAIL LIKE html",
        "Online = 'vielleicht'",
    };
    for (const char* filter : faulty) {
        DataSet ds(LocaleSettings::german());
        fillAddresses(ds);
        ds.setFilter("html = 1");
        ds.setFiltered(true);
        // A refused text must leave the earlier filter and its visible rows in force.
        EXPECT_THROW(ds.setFilter(filter), DataSetError) << filter;
        EXPECT_EQ(ds.filter(), "html = 1") << filter;
        EXPECT_EQ(visibleIds(ds), QList<int>({1, 3})) << filter;
    }
    // Set while not filtered, the text is checked when the filter is switched on.
    DataSet ds(LocaleSettings::german());
    fillAddresses(ds);
    ds.setFilter("html = ");
    EXPECT_THROW(ds.setFiltered(true), DataSetError);
    EXPECT_FALSE(ds.isFiltered());
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST(DataSetFilter, PostedRecordsAreFilteredToo) {
    DataSet ds(LocaleSettings::german());
    fillAddresses(ds);
    ds.setFilter("html = 1");
    ds.setFiltered(true);
    // The appended row has html 0, so after post it drops out of the filtered view.
    ds.append();
    ds.fieldByName("id").setAsInteger(5);
    ds.fieldByName("html").setAsInteger(0);
    ds.post();
    EXPECT_EQ(visibleIds(ds), QList<int>({1, 3}));
    ds.first();
    ds.edit();
    ds.fieldByName("html").setAsInteger(0);
    ds.post();
    EXPECT_EQ(ds.fieldByName("id").asInteger(), 3); // the neighbour becomes current
    ds.setFiltered(false);
    EXPECT_EQ(visibleIds(ds), QList<int>({1, 2, 3, 4, 5}));
}
