// Loads and saves a data set of 100 000 rows (or as many as the first argument says) and
// prints the time of each step and the peak memory of the process.

#include "core/DataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// ru_maxrss is the highest resident size reached so far, in kilobytes on Linux. It never drops, so
// each report shows the peak up to that step, not the step's own use. The struct is zeroed first,
// so a failed call yields 0.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Prints the time since the last restart and then restarts the timer, so each line covers only the
// work since the previous report.
void report(const char* step, QElapsedTimer& timer) {
    std::printf("%-38s %8.1f ms   peak RSS %7.1f MB\n", step, timer.nsecsElapsed() / 1e6,
                peakKilobytes() / 1024.0);
    timer.restart();
}

// The values appended in main follow this field order; the AutoInc id is passed as a null
// QVariant.
FieldDefs benchFields() {
    return {{"id", FieldType::AutoInc},          {"EMAIL", FieldType::String, 100},
            {"kdnummer", FieldType::String, 40}, {"html", FieldType::Integer},
            {"iupdate", FieldType::DateTime},    {"preis", FieldType::Float},
            {"Online", FieldType::Boolean},      {"bemerkung", FieldType::Memo}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xml");
    std::printf("rows: %d\n", rows);

    QElapsedTimer timer;
    timer.start();
    {
        // Scoped so the first data set is gone before the file is loaded into a fresh one.
        DataSet ds(LocaleSettings::german());
        ds.setFieldDefs(benchFields());
        ds.createDataSet();
        const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
        for (int i = 0; i < rows; ++i) {
            // 7919 is prime, so i * 7919 % rows visits every number below rows once unless rows is
            // a multiple of 7919. With rows = 10 and i = 3, this gives 23757 % 10 = 7.
            ds.appendRecord(
                {QVariant(), QStringLiteral("kunde%1@beispiel-shop.de").arg(i * 7919 % rows),
                 QString::number(10000 + i), i % 2, start.addSecs(i * 37), i * 0.25, i % 3 == 0,
                 QString::fromUtf8("Lieferung an Müller & Söhne\r\nZeile %1").arg(i)});
        }
        report("fill (appendRecord)", timer);
        ds.saveToFile(path);
        report("save", timer);
    }
    std::printf("file size: %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    // Restarted so printing the file size is not counted as part of the load.
    timer.restart();

    DataSet ds(LocaleSettings::german());
    ds.loadFromFile(path);
    report("load", timer);
    ds.setIndexFieldNames("EMAIL");
    report("index on EMAIL", timer);
    int found = 0;
    for (int i = 0; i < 10000; ++i)
        found += ds.findKey({QStringLiteral("kunde%1@beispiel-shop.de").arg(i * 13 % rows)});
    report("10 000 key searches", timer);
    ds.setFilter("iupdate >= '15.01.2024' AND html = 1");
    ds.setFiltered(true);
    // Counted while the filter is on, so only matching rows are counted; html is i % 2, so only
    // odd rows can match.
    const int filtered = ds.recordCount();
    report("filter", timer);
    // Switched off so the appends and the walk see every row.
    ds.setFiltered(false);
    for (int i = 0; i < 10000; ++i) {
        ds.append();
        ds.fieldByName("EMAIL").setAsString(QStringLiteral("neu%1@beispiel-shop.de").arg(i));
        ds.post();
    }
    report("10 000 appends with index", timer);
    int visited = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        if (!ds.fieldByName("EMAIL").isNull())
            ++visited;
    }
    report("walk all rows", timer);
    ds.saveToFile(path);
    report("save again", timer);
    std::printf("found %d, filtered %d, visited %d\n", found, filtered, visited);
    // The counts are printed only now, so the timed steps include no printing.
    return 0;
}
