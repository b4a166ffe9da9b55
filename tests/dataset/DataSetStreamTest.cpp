// Forward-only reading: a page of rows held at a time, the pages crossed unnoticed by the
// reader, backward moves refused.

#include "core/DataSet.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A data set whose rows come from a counter: row n holds n and "Zeile n"; the supplier can
// fail at a given row.
class StreamedSet : public DataSet {
public:
    // Defines two fields and hands streamRows the supplier, the row count and the page size. The
    // counter lives in a shared_ptr captured by value, so every copy of the lambda advances the
    // same position. A call throws when the counter equals failAt before incrementing: failAt 4
    // delivers rows 1 to 4 and fails on the fifth fetch.
    void start(int rows, int pageRows, int failAt = -1) {
        setFieldDefs({{"nr", FieldType::Integer}, {"text", FieldType::String, 20}});
        createDataSet();
        auto next = std::make_shared<int>(0);
        streamRows(
            [next, rows, failAt](QVariantList& row) {
                if (*next == failAt)
                    throw DataSetError(QStringLiteral("Verbindung verloren"));
                if (*next >= rows)
                    return false;
                ++*next;
                row = {*next, QStringLiteral("Zeile %1").arg(*next)};
                return true;
            },
            rows, pageRows);
    }
    using DataSet::isStreamed;
};

TEST(DataSetStream, ReadsEveryRowOnceAcrossPages) {
    struct Case {
        int rows;
        int pageRows;
    } cases[] = {{0, 3}, {1, 3}, {3, 3}, {6, 3}, {7, 3}, {10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, pages of " << c.pageRows);
        StreamedSet ds;
        ds.start(c.rows, c.pageRows);
        EXPECT_TRUE(ds.isStreamed());
        EXPECT_EQ(ds.recordCount(), c.rows);
        EXPECT_EQ(ds.isEmpty(), c.rows == 0);
        QList<int> seen;
        for (ds.first(); !ds.eof(); ds.next()) {
            seen << int(ds.fieldByName("nr").asInteger());
            EXPECT_EQ(ds.recNo(), seen.size());
            EXPECT_EQ(ds.fieldByName("text").asString(),
                      QStringLiteral("Zeile %1").arg(seen.last()));
            EXPECT_EQ(ds.recordCount(), c.rows);
        }
        QList<int> expected;
        for (int n = 1; n <= c.rows; ++n)
            expected << n;
        EXPECT_EQ(seen, expected);
        // At the end the last row stays current, as in a set read whole.
        if (c.rows > 0) {
            EXPECT_EQ(ds.fieldByName("nr").asInteger(), c.rows);
            EXPECT_EQ(ds.recNo(), c.rows);
        }
        ds.next();
        EXPECT_TRUE(ds.eof());
    }
}

TEST(DataSetStream, JumpsForwardAndToTheLastRow) {
    StreamedSet ds;
    ds.start(10, 3);
    EXPECT_EQ(ds.moveBy(4), 4);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 5);
    EXPECT_EQ(ds.recNo(), 5);
    ds.setRecNo(9);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 9);
    // moveBy returns how far it really moved. From row 9 only one step, to row 10, is possible;
    // then eof is set and row 10 stays current.
    EXPECT_EQ(ds.moveBy(5), 1);
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 10);

    StreamedSet other;
    other.start(8, 3);
    // last() reads through to the end, so eof is already true on the final row.
    other.last();
    EXPECT_TRUE(other.eof());
    EXPECT_EQ(other.fieldByName("nr").asInteger(), 8);
    EXPECT_EQ(other.recNo(), 8);
}

TEST(DataSetStream, RefusesWhatNeedsTheRowsGoneByAndKeepsItsPlace) {
    const std::vector<std::pair<const char*, std::function<void(StreamedSet&)>>> cases = {
        {"prior", [](StreamedSet& ds) { ds.prior(); }},
        {"back by two", [](StreamedSet& ds) { ds.moveBy(-2); }},
        {"first", [](StreamedSet& ds) { ds.first(); }},
        {"record number before", [](StreamedSet& ds) { ds.setRecNo(2); }},
        {"locate", [](StreamedSet& ds) { ds.locate("nr", {2}); }},
        {"order", [](StreamedSet& ds) { ds.setIndexFieldNames("text"); }},
        {"range", [](StreamedSet& ds) { ds.setRange({1}, {3}); }},
        {"filter",
         [](StreamedSet& ds) {
             ds.setFilter("nr > 2");
             ds.setFiltered(true);
         }},
        {"append", [](StreamedSet& ds) { ds.append(); }},
        {"delete", [](StreamedSet& ds) { ds.deleteRecord(); }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        StreamedSet ds;
        ds.start(7, 3);
        // Row 5 lies on the second three-row page. Each listed action either needs rows already
        // passed or changes the set, and each must be refused without moving the cursor or leaving
        // Browse.
        ds.moveBy(4); // row 5, on the second page
        try {
            action(ds);
            ADD_FAILURE() << "not refused";
        } catch (const DataSetError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nur vorwärts"))) << e.what();
        }
        EXPECT_EQ(ds.state(), DataSetState::Browse);
        EXPECT_EQ(ds.fieldByName("nr").asInteger(), 5);
        EXPECT_EQ(ds.recNo(), 5);
        // Reading on must still give rows 5 to 7, which shows the refused action loaded or skipped
        // nothing.
        QList<int> rest;
        for (; !ds.eof(); ds.next())
            rest << int(ds.fieldByName("nr").asInteger());
        EXPECT_EQ(rest, (QList<int>{5, 6, 7}));
    }
}

TEST(DataSetStream, EditsTheCurrentRowAndEndsWithClose) {
    StreamedSet ds;
    ds.start(5, 2);
    ds.moveBy(2);
    // Editing and posting the current row is allowed while streaming.
    ds.edit();
    ds.fieldByName("text").setAsString("neu");
    ds.post();
    EXPECT_EQ(ds.fieldByName("text").asString(), "neu");
    ds.next();
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 4);
    // close() ends streaming, and createDataSet afterwards opens an ordinary set.
    ds.close();
    EXPECT_FALSE(ds.isStreamed());
    // Opened again as a set read whole, everything is allowed.
    ds.createDataSet();
    ds.appendRecord({1, "a"});
    ds.appendRecord({2, "b"});
    ds.last();
    ds.prior();
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 1);
}

TEST(DataSetStream, AFailingSupplierIsReportedAtTheMove) {
    StreamedSet ds;
    ds.start(10, 3, 4); // rows 1-4 arrive, then the source fails
    QList<int> seen;
    // With pages of three, rows 1 to 3 arrive first. The move to row 4 needs the next page, whose
    // fetch fails at the fifth row, so the error surfaces at that next() and row 4 is never seen.
    try {
        for (ds.first(); !ds.eof(); ds.next())
            seen << int(ds.fieldByName("nr").asInteger());
        ADD_FAILURE() << "failure not reported";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.message(), "Verbindung verloren");
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
}

} // namespace
