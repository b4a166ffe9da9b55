// A data set of 100 000 rows (or as many as the first argument says) shown in a grid through
// the table model: the time from handing the model to the view until the grid has painted,
// then scrolling to the end and an edit in the middle. Offscreen unless told otherwise.

#include "core/DataSetModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>

namespace {

void report(const char* step, QElapsedTimer& timer) {
    std::printf("%-44s %8.1f ms\n", step, timer.nsecsElapsed() / 1e6);
    timer.restart();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QElapsedTimer timer;
    timer.start();
    DataSet ds(LocaleSettings::german());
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
    std::printf("%d rows\n", rows);
    report("fill the data set (not part of the goal)", timer);

    QTableView view;
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    timer.restart();
    DataSetModel model(&ds);
    view.setModel(&model);
    QCoreApplication::processEvents();
    view.repaint();
    report("model handed to the grid until painted", timer);

    for (int i = 0; i < 20 && model.canFetchMore(QModelIndex()); ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    view.repaint();
    report("scroll down 20 pages of fetching", timer);

    ds.setIndexFieldNames("name");
    QCoreApplication::processEvents();
    view.repaint();
    report("re-order by name (a reset) until painted", timer);

    ds.setRecNo(rows / 2);
    ds.edit();
    ds.fieldByName("name").setAsString("AAA geändert");
    ds.post();
    QCoreApplication::processEvents();
    view.repaint();
    report("edit moving a row until painted", timer);
    return 0;
}
