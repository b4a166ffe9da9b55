// A data set of 100 000 rows (or as many as the first argument says) shown through the table
// model, once in a plain QTableView and once in the list grid (zebra rows, column layer): the
// time from handing the model to the view until painted, one page scrolled, a text found in a
// column, scrolling to the end, a re-order and an edit; and the memory the grid adds to the
// data set's. Offscreen unless told otherwise.
//
//   cmake --build build -j2 --target bench_grid && nice -n 10 build/bench/app/bench_grid

#include "core/DataSetModel.h"
#include "lists/GridCells.h"
#include "lists/ui/TDBBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

void report(const char* view, const char* step, QElapsedTimer& timer) {
    std::printf("%-10s %-40s %8.1f ms\n", view, step, timer.nsecsElapsed() / 1e6);
    timer.restart();
}

long residentKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

void fill(DataSet& ds, int rows) {
    ds.setFieldDefs({{"nummer", FieldType::Integer},
                     {"name", FieldType::String, 60},
                     {"preis", FieldType::Float},
                     {"datum", FieldType::Date},
                     {"online", FieldType::Boolean}});
    ds.createDataSet();
    ds.disableControls();
    for (int i = 0; i < rows; ++i)
        ds.appendRecord({i, QStringLiteral("Artikel %1").arg(i), i * 1.25,
                         QDate(2024, 1, 1).addDays(i % 365), i % 2 == 0});
    ds.enableControls();
}

void run(const char* label, QTableView& view, int rows) {
    QElapsedTimer timer;
    timer.start();
    DataSet ds(LocaleSettings::german());
    const long before = residentKiB();
    fill(ds, rows);
    const long filled = residentKiB();
    report(label, "fill the data set (not part of the goal)", timer);

    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    timer.restart();
    DataSetModel model;
    model.setDataSet(&ds);
    if (auto* grid = dynamic_cast<TDBBGrid*>(&view)) {
        grid->setDataSetModel(&model);
        GridColumns columns;
        for (const char* field : {"nummer", "name", "preis", "datum", "online"}) {
            GridColumn column;
            column.field = QString::fromLatin1(field);
            column.width = 120;
            columns.append(column);
        }
        grid->setGridColumns(columns);
    } else {
        view.setModel(&model);
    }
    QCoreApplication::processEvents();
    view.repaint();
    report(label, "model handed to the view until painted", timer);

    const int page = view.verticalScrollBar()->pageStep();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + page);
    view.repaint();
    report(label, "one page scrolled and painted", timer);

    if (auto* grid = dynamic_cast<TDBBGrid*>(&view)) {
        ds.first();
        const bool found = grid->searchFor(-1, 1, QStringLiteral("Artikel %1").arg(rows - 7));
        view.repaint();
        report(label, found ? "text found near the end, painted" : "text NOT found", timer);
    }

    for (int i = 0; i < 20 && model.canFetchMore(QModelIndex()); ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    view.repaint();
    report(label, "scroll down 20 pages of fetching", timer);

    ds.setIndexFieldNames("name");
    QCoreApplication::processEvents();
    view.repaint();
    report(label, "re-order by name (a reset) until painted", timer);

    ds.setRecNo(rows / 2);
    ds.edit();
    ds.fieldByName("name").setAsString("AAA geändert");
    ds.post();
    QCoreApplication::processEvents();
    view.repaint();
    report(label, "edit moving a row until painted", timer);
    const long shown = residentKiB();
    std::printf("%-10s data set %ld KiB, view on top %ld KiB (%.2f times the data set)\n", label,
                filled - before, shown - filled,
                filled > before ? double(shown - filled) / double(filled - before) : 0.0);
    view.setModel(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    std::printf("%d rows\n", rows);
    {
        QTableView plain;
        run("QTableView", plain, rows);
    }
    {
        TDBBGrid grid;
        run("TDBBGrid", grid, rows);
    }
    return 0;
}
