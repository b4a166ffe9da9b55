// The data grid driven offscreen: colours of the rows, memo cells, the column layer and the
// user's changes to it, the shared context menu, copy, CSV export and search.
#include "core/DataSetModel.h"
#include "lists/ui/TDBBGrid.h"
#include "lists/ui/TDBGridDesigner.h"
#include "lists/ui/TFM_TabellenDesigner.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

template <class T> T& child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return *found;
}
QPushButton& button(QWidget& window, const char* name) {
    return child<QPushButton>(window, name);
}
QListWidget& list(QWidget& window, const char* name) {
    return child<QListWidget>(window, name);
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.setFieldDefs({{"nr", FieldType::Integer},
                         {"name", FieldType::String, 40},
                         {"text", FieldType::Memo}});
        ds.createDataSet();
        ds.appendRecord({1, "Schraube", "eins\r\nzwei\r\ndrei"});
        ds.appendRecord({2, "Mutter; M6", "kurz"});
        ds.appendRecord({3, "=SUMME(A1)", "{\\rtf1 Erste\\par Zweite}"});
        ds.first();
        model.setDataSet(&ds);
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid.resize(600, 200);
        grid.setDataSetModel(&model);
    }
    QImage shot() {
        grid.show();
        QApplication::processEvents();
        return grid.viewport()->grab().toImage();
    }
    QColor pixelOfRow(const QImage& image, int row, int column) {
        const QRect cell = grid.visualRect(model.index(row, column));
        return image.pixelColor(cell.right() - 2, cell.bottom() - 2);
    }

    DataSet ds{LocaleSettings::german()};
    DataSetModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    TDBBGrid grid;
};

} // namespace

// With the default colours row 1 is drawn in the window colour and row 2 in light grey, even
// where the window set other colours before the first paint; a layout's colours stay.
TEST_F(GridTest, RowsAlternateInTheirColours) {
    grid.setSelectionMode(QAbstractItemView::NoSelection);
    const QImage image = shot();
    EXPECT_EQ(pixelOfRow(image, 0, 1), grid.palette().color(QPalette::Base));
    EXPECT_EQ(pixelOfRow(image, 1, 1), QColor(0xE6, 0xE6, 0xE6));
    EXPECT_EQ(pixelOfRow(image, 2, 1), grid.palette().color(QPalette::Base));

    GridColours colours;
    colours.color2 = ColourNumber::FromRgb(0xD6, 0xE7, 0xFF); // light blue 16771030
    EXPECT_EQ(colours.color2, 16771030);
    grid.setColours(colours);
    EXPECT_EQ(pixelOfRow(shot(), 1, 1), QColor(0xD6, 0xE7, 0xFF));

    // The owner colours a row; with the zebra pattern off every row has the base colour.
    grid.OnDrawColumnCell = [](const QModelIndex& index, GridCellStyle& style) {
        if (index.row() == 2)
            style.background = Qt::red;
    };
    EXPECT_EQ(pixelOfRow(shot(), 2, 1), QColor(Qt::red));
    grid.OnDrawColumnCell = nullptr;
    grid.SetTwoColor(false);
    EXPECT_EQ(pixelOfRow(shot(), 1, 1), grid.palette().color(QPalette::Base));
}

TEST_F(GridTest, ColumnLayerAndTheUsersChanges) {
    GridColumn name;
    name.field = "name";
    name.width = 150;
    name.title = "Bezeichnung";
    GridColumn number;
    number.field = "nr";
    number.width = 40;
    GridColumn hidden = number;
    hidden.visible = false;
    grid.setGridColumns({name, number, hidden, name});
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Bezeichnung");
    EXPECT_EQ(grid.columnWidth(0), 150);
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_EQ(grid.visibleColumns(), QList<int>({0, 1, 3}));

    QSignalSpy changed(&grid, &TDBBGrid::columnsChangedByUser);
    grid.horizontalHeader()->moveSection(1, 0);
    grid.horizontalHeader()->resizeSection(1, 55); // logical: the number column
    EXPECT_EQ(changed.count(), 2);
    const GridColumns now = grid.gridColumns();
    ASSERT_EQ(now.size(), 4);
    EXPECT_EQ(now[0].field, "nr");
    EXPECT_EQ(now[0].width, 55);
    EXPECT_EQ(now[1].title, "Bezeichnung");
    EXPECT_FALSE(now[2].visible);
    EXPECT_EQ(grid.visibleColumns(), QList<int>({1, 0, 3}));

    grid.setGridColumns(now); // the saved layout back: same order, no user change
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(grid.gridColumns(), now);
}

TEST_F(GridTest, ASharedMenuGetsTheCommandsOnce) {
    QMenu shared;
    shared.addAction("Eigener Befehl");
    TDBBGrid other;
    other.setDataSetModel(&model);
    grid.setContextMenu(&shared);
    other.setContextMenu(&shared);
    shot();
    other.resize(300, 100);
    other.show();
    QApplication::processEvents();
    QStringList texts;
    for (QAction* action : shared.actions())
        if (!action->isSeparator())
            texts.append(action->text());
    EXPECT_EQ(texts.count("Daten vom Server nachladen"), 1);
    EXPECT_EQ(texts.count("Suchen und Finden"), 1);
    EXPECT_EQ(texts.first(), "Eigener Befehl");
}

// Copy gives tab-separated rows, the export a CSV file a spreadsheet reads without running
// anything; both in the visible columns' order.
TEST_F(GridTest, CopyAndCsvExportReadBack) {
    grid.selectRow(0);
    grid.selectionModel()->select(model.index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "1\tSchraube\teins zwei drei\r\n3\t=SUMME(A1)\t{\\rtf1 Erste\\par Zweite}\r\n");

    QTemporaryDir dir;
    const QString path = dir.filePath("liste.csv");
    ASSERT_TRUE(grid.exportCsv(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QString::fromUtf8("\xEF\xBB\xBFnr;name;text\r\n"
                                "1;Schraube;\"eins\r\nzwei\r\ndrei\"\r\n"
                                "2;\"Mutter; M6\";kurz\r\n"
                                "3;'=SUMME(A1);{\\rtf1 Erste\\par Zweite}\r\n"));
    QString error;
    EXPECT_FALSE(grid.exportCsv(dir.filePath("fehlt/liste.csv"), &error));
    EXPECT_TRUE(error.contains("liste.csv")) << error.toStdString();
}

// A search that finds nothing keeps the row and says so.
TEST_F(GridTest, SearchMovesToTheRowOrKeepsIt) {
    QSignalSpy notFound(&grid, &TDBBGrid::notFound);
    EXPECT_TRUE(grid.searchFor(-1, 1, "mut"));
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(grid.lastSearchText, "mut");
    EXPECT_FALSE(grid.searchFor(-1, 1, "Nagel"));
    EXPECT_EQ(notFound.count(), 1);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_TRUE(grid.searchFor(-1, 2, "%zweite%"));
    EXPECT_EQ(grid.currentIndex().row(), 2);
}

// The designer changes the list while it is open; "Abbruch" puts back what the list showed,
// "OK" writes the layout the next opening reads, "Standard" removes it.
TEST_F(GridTest, DesignerEditsInPlaceCancelsAndSaves) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Artikel.tei");
    TDBGridDesigner attached(&grid);
    attached.SetCfg(path); // no file yet: the designed columns and default colours
    const GridColumns designed = grid.gridColumns();
    ASSERT_EQ(designed.size(), 3);
    {
        TFM_TabellenDesigner window(&grid, path, true, true);
        list(window, "LB_DataSet").setCurrentRow(1);
        button(window, "BT_Add").click();
        button(window, "BT_Add").click();
        EXPECT_EQ(grid.model()->columnCount(), 5); // shown at once, the field twice
        list(window, "LB_Colum").setCurrentRow(0);
        button(window, "BT_Runter").click();
        EXPECT_EQ(grid.gridColumns()[1].field, "nr");
        window.reject();
    }
    EXPECT_EQ(grid.gridColumns(), designed);
    {
        TFM_TabellenDesigner window(&grid, path, true, true);
        list(window, "LB_Colum").setCurrentRow(2);
        button(window, "BT_Remove").click(); // the last: the new last is selected
        EXPECT_EQ(list(window, "LB_Colum").currentRow(), 1);
        child<QLineEdit>(window, "ED_Titel").setText("Bezeichnung");
        child<QLineEdit>(window, "ED_Breite").setText("abc");
        button(window, "BT_Speichern").click();
        child<QCheckBox>(window, "CB_Zebra").setChecked(false);
        window.accept();
        EXPECT_TRUE(window.saveError().isEmpty()) << window.saveError().toStdString();
    }
    EXPECT_FALSE(grid.TwoColor());
    TDBBGrid next;
    next.setDataSetModel(&model);
    TDBGridDesigner reopened(&next);
    reopened.SetCfg(path);
    ASSERT_EQ(next.gridColumns().size(), 2);
    EXPECT_EQ(next.gridColumns()[1].title, "Bezeichnung");
    EXPECT_EQ(next.gridColumns()[1].width, designed[1].width);
    EXPECT_FALSE(next.TwoColor());
    {
        TFM_TabellenDesigner window(&grid, path, true, true);
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        button(window, "BT_Standard").click();
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(dir.filePath("Artikel.tec")));
}

// A column the user moves or widens is kept for the next opening.
TEST_F(GridTest, ColumnsTheUserMovesAreKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Artikel.tei");
    TDBGridDesigner attached(&grid);
    attached.SetCfg(path);
    grid.horizontalHeader()->moveSection(2, 0);
    grid.horizontalHeader()->resizeSection(1, 77);
    TDBBGrid next;
    next.setDataSetModel(&model);
    TDBGridDesigner reopened(&next);
    reopened.SetCfg(path);
    const GridColumns columns = next.gridColumns();
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].field, "text");
    EXPECT_EQ(columns[2].field, "name");
    EXPECT_EQ(columns[2].width, 77);
}

// A layout file that cannot be used leaves the designed columns and tells why.
TEST_F(GridTest, DamagedLayoutFileOpensTheDesignedColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Adressen.tei");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TPF0\x0bTDBGrid");
    file.close();
    QStringList problems;
    TDBGridDesigner attached(&grid);
    attached.onProblem = [&](const QString& text) { problems.append(text); };
    attached.SetCfg(path);
    EXPECT_EQ(grid.model()->columnCount(), 3);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("Adressen.tei"));
}
