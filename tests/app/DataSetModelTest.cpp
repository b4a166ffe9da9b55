// The table model over a data set, checked by Qt's model tester through every kind of change
// the set makes, and compared with the set after each.
#include "core/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Complaints from the model tester during the current test. The list is global because a Qt
// message handler gets no context; SetUp clears it and TearDown checks it.
QStringList g_modelFailures;

// Keeps the non-debug messages of the "qt.modeltest" categories, so each complaint fails the test;
// other messages are dropped, not passed on.
void CollectFailures(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && QByteArray(context.category).startsWith("qt.modeltest"))
        g_modelFailures.append(message);
}

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_modelFailures.clear();
        m_previous = qInstallMessageHandler(CollectFailures);
        ds.setFieldDefs({{"name", FieldType::String, 20}, {"nummer", FieldType::Integer}});
        ds.createDataSet();
        // Names run from n0000 to n0599 while nummer falls from 600 to 1. For example, i = 5 gives
        // "n0005" and 595, so sorting by nummer reverses the order.
        for (int i = 0; i < 600; ++i)
            ds.appendRecord({QStringLiteral("n%1").arg(i, 4, 10, QChar('0')), 600 - i});
        // The model is attached after the records exist, so it starts with one batch of rows, not
        // all 600.
        model.setDataSet(&ds);
    }
    // Qt's tester watches the model from now on (it fetches every row itself).
    void watch() {
        // In Warning mode the tester reports through the message log, where CollectFailures
        // gathers it, instead of aborting.
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        // The tester goes first, while CollectFailures is still installed, so complaints raised as
        // it detaches still count.
        tester.reset();
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(g_modelFailures.isEmpty()) << g_modelFailures.join('\n').toStdString();
    }

    // What views have matches the set: the first rows in its order.
    void expectMatchesSet() {
        // Unfetched rows are absent from the model, so it may hold fewer rows than the set; a
        // closed set gives no columns.
        ASSERT_LE(model.rowCount(), ds.recordCount());
        ASSERT_EQ(model.columnCount(), ds.isActive() ? ds.fieldCount() : 0);
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                ASSERT_EQ(model.data(model.index(row, column)).toString(),
                          ds.displayTextAt(row, column))
                    << row << "/" << column;
    }
    void fetchAll() {
        // Each fetchMore adds rows until the model says nothing is left to fetch.
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
    }

    DataSet ds{LocaleSettings::german()};
    DataSetModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(DataSetModelTest, RowsArriveInBatches) {
    EXPECT_EQ(model.rowCount(), DataSetModel::FetchBatch);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "name");
    EXPECT_EQ(model.headerData(4, Qt::Vertical).toInt(), 5);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    watch();
    fetchAll();
    EXPECT_EQ(model.rowCount(), 600);
    expectMatchesSet();
}

TEST_F(DataSetModelTest, EditsInsertsMovesAndDeletesKeepViewsInStep) {
    watch();
    fetchAll();
    ds.setIndexFieldNames("nummer"); // reverses the order: a reset
    expectMatchesSet();
    // A key change moves the record: removed at its old place, inserted at its new one.
    ds.first();
    ds.edit();
    ds.fieldByName("nummer").setAsInteger(1000);
    ds.post();
    expectMatchesSet();
    EXPECT_EQ(model.data(model.index(599, 0)).toString(), "n0599");
    // A change that keeps the place.
    ds.setRecNo(10);
    ds.edit();
    ds.fieldByName("name").setAsString("geändert");
    ds.post();
    expectMatchesSet();
    // Appended and inserted records.
    ds.append();
    ds.fieldByName("name").setAsString("neu");
    ds.fieldByName("nummer").setAsInteger(300);
    // Nummer 300 places the new row inside the sorted rows, not at the end; 600 + 1 gives 601
    // rows.
    ds.post();
    expectMatchesSet();
    EXPECT_EQ(model.rowCount(), 601);
    ds.setIndexFieldNames("");
    // Record numbers count from one and the insert goes before the current record, so record 3's
    // place is row 2.
    ds.setRecNo(3);
    ds.insert();
    ds.fieldByName("name").setAsString("davor");
    ds.post();
    expectMatchesSet();
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "davor");
    // Deleted records, the last one too.
    ds.setRecNo(5);
    ds.deleteRecord();
    ds.last();
    ds.deleteRecord();
    expectMatchesSet();
    // 601 rows, plus 1 inserted, minus 2 deleted, gives 600.
    EXPECT_EQ(model.rowCount(), 600);
}

TEST_F(DataSetModelTest, RowsBeyondTheFetchedOnesWaitForTheirFetch) {
    ASSERT_EQ(model.rowCount(), DataSetModel::FetchBatch);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    ds.last();
    ds.deleteRecord();
    ds.append();
    ds.fieldByName("name").setAsString("hinten");
    ds.post();
    // The deleted last record and the appended one both lie beyond the fetched rows, so neither
    // changes the count nor emits a signal.
    EXPECT_EQ(model.rowCount(), DataSetModel::FetchBatch);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    expectMatchesSet();
    // Inside the fetched rows a change shows at once.
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(model.rowCount(), DataSetModel::FetchBatch - 1);
    EXPECT_EQ(removed.size(), 1);
    expectMatchesSet();
    watch();
    fetchAll();
    // 600, minus 1 (last), plus 1 (appended), minus 1 (first), gives 599.
    EXPECT_EQ(model.rowCount(), 599);
    expectMatchesSet();
}

TEST_F(DataSetModelTest, FiltersRangesBulkWorkAndClosingReset) {
    watch();
    fetchAll();
    ds.setFilter("nummer < 100");
    ds.setFiltered(true);
    // Nummer runs from 1 to 600, so "nummer < 100" keeps 1 to 99: 99 rows.
    EXPECT_EQ(model.rowCount(), 99);
    expectMatchesSet();
    // A post that takes a record out of the filter removes its row.
    ds.first();
    ds.edit();
    ds.fieldByName("nummer").setAsInteger(500);
    ds.post();
    EXPECT_EQ(model.rowCount(), 98);
    expectMatchesSet();
    ds.setFiltered(false);
    ds.setIndexFieldNames("nummer");
    // With the index on nummer, the range 10 to 19 holds ten records.
    ds.setRange({10}, {19});
    EXPECT_EQ(model.rowCount(), 10);
    expectMatchesSet();
    ds.cancelRange();
    // Controls are off during the 50 appends; the model has to catch up when they are turned back
    // on.
    ds.disableControls();
    for (int i = 0; i < 50; ++i)
        ds.appendRecord({QStringLiteral("bulk%1").arg(i), 2000 + i});
    ds.enableControls();
    expectMatchesSet();
    ds.emptyDataSet();
    EXPECT_EQ(model.rowCount(), 0);
    ds.setIndexFieldNames("");
    // Closing leaves no columns; the new field definitions and createDataSet give the model three
    // columns of other types.
    ds.close();
    EXPECT_EQ(model.columnCount(), 0);
    ds.setFieldDefs({{"a", FieldType::String, 5}, {"b", FieldType::Float}, {"c", FieldType::Date}});
    ds.createDataSet();
    ds.appendRecord({"x", 1.5, QDate(2024, 2, 29)});
    ds.refreshCalculated();
    EXPECT_EQ(model.columnCount(), 3);
    expectMatchesSet();
}

TEST_F(DataSetModelTest, EditableCellsWriteTheRecord) {
    watch();
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    model.setEditable(true);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    // setData writes through the set; the spy shows that the write also reports a current row.
    ASSERT_TRUE(model.setData(model.index(4, 1), QStringLiteral("1.234")));
    EXPECT_EQ(ds.valueAt(4, 1).toInt(), 1234); // German thousands separator ignored
    EXPECT_EQ(model.data(model.index(4, 1)).toString(), ds.displayTextAt(4, 1));
    EXPECT_FALSE(current.isEmpty());
    // Bad input: a clear error, nothing written, the set back to browsing.
    EXPECT_FALSE(model.setData(model.index(4, 1), QStringLiteral("zwölf")));
    EXPECT_FALSE(model.lastError().isEmpty());
    EXPECT_EQ(ds.valueAt(4, 1).toInt(), 1234);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    expectMatchesSet();
}

TEST_F(DataSetModelTest, DetachingLeavesAnEmptyModel) {
    watch();
    model.setDataSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    ds.append();
    ds.fieldByName("name").setAsString("still");
    ds.post();
    EXPECT_EQ(model.rowCount(), 0);
}

// A column layer: a field twice, titles and alignments of its own, a field the set lacks as an
// empty column, a read-only column; the model tester watches the switch.
TEST_F(DataSetModelTest, ColumnLayerShowsTheChosenFields) {
    watch();
    model.setEditable(true);
    // Each entry holds a field, a title, the cell alignment, the header alignment and a read-only
    // flag. "NAME" finds the field "name" and "fehlt" finds none.
    model.setColumns({{"nummer", "Nr.", Qt::AlignHCenter, Qt::AlignRight, false},
                      {"NAME", "", {}, {}, true},
                      {"fehlt", "", {}, {}, false},
                      {"nummer", "", Qt::AlignLeft, {}, false}});
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nr.");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "name");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "fehlt");
    // Only a horizontal alignment is given; the model adds vertical centring.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "600");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "600");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "n0000");
    // The missing field's cells hold no value at all, not an empty string.
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid());
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignHCenter | Qt::AlignVCenter);
    // Column 3 shows nummer, which is field 1 of the set; column 2 has no field, so the result is
    // -1.
    EXPECT_EQ(model.fieldIndexOf(3), 1);
    EXPECT_EQ(model.fieldIndexOf(2), -1);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    // Columns 0 and 3 show the same field, so writing 7 through column 3 shows in column 0 of the
    // same row.
    ASSERT_TRUE(model.setData(model.index(2, 3), "7"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "7");
    // An empty layer goes back to one column per field of the set, which gives two here.
    model.setColumns({});
    EXPECT_EQ(model.columnCount(), 2);
    expectMatchesSet();
}
