// Opens the article table of a merchandise-management database through TQVTTable and reports
// time and peak memory. With the servers and a large demo database:
//
//   scripts/servers start --env-file /tmp/bench.env
//   tools/demo/load-demo --env-file /tmp/bench.env --articles 100000 --database wawi_bench
//   build/bench/wawi/wawi_open_bench --env-file /tmp/bench.env --database wawi_bench
//
// With --forward-only it reads the table as the transfer does instead: forward only, a page at
// a time, every row visited once. Peak memory is the process's, so each mode needs a run of its
// own. The mysql client's figures for comparison:
//
//   /usr/bin/time -f "%e s, %M KB" mysql ... wawi_bench -e "SELECT * FROM Artikel" >/dev/null

#include "core/AppContext.h"
#include "wawi/QVTQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// KEY='value' lines, as scripts/servers writes them.
QHash<QString, QString> readEnv(const QString& path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    static const QRegularExpression line(QStringLiteral("^(?:export )?([A-Z_][A-Z0-9_]*)='(.*)'$"));
    for (const QString& text : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const auto match = line.match(text.trimmed());
        if (match.hasMatch())
            values.insert(match.captured(1), match.captured(2));
    }
    return values;
}

// Peak resident memory of the process so far, in MiB.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

QString argument(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString envFile = argument(args, QStringLiteral("--env-file"),
                                     qEnvironmentVariable("SHOPMOD_TEST_SERVERS_ENV"));
    const QHash<QString, QString> env = readEnv(envFile);
    if (env.isEmpty()) {
        std::fprintf(stderr, "usage: wawi_open_bench --env-file FILE [--database NAME] "
                             "[--forward-only]\n");
        return 2;
    }
    const QString database =
        argument(args, QStringLiteral("--database"), env.value(QStringLiteral("SHOPMOD_WAWI_DB")));

    QTemporaryDir home;
    AppContext ctx(home.path() + QStringLiteral("/registry.ini"));
    ctx.folders.ProgramDir = home.path() + u'/';
    TQVTConnection conn(ctx);
    conn.xMaxRecords = -1; // as the main window's connection
    conn.SetConnectionString(
        QStringLiteral(
            "Driver={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;PWD=%5;")
            .arg(env.value(QStringLiteral("SHOPMOD_DB_HOST")),
                 env.value(QStringLiteral("SHOPMOD_DB_PORT")), database,
                 env.value(QStringLiteral("SHOPMOD_DB_USER")),
                 env.value(QStringLiteral("SHOPMOD_DB_PASS"))));
    QString error;
    if (!conn.Open(&error)) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(error));
        return 1;
    }
    const double before = peakMiB();
    TQVTTable articles(&conn, QStringLiteral("Tbl_Artikel"));
    articles.SetTableName(QStringLiteral("Artikel.DB"));
    articles.SetIndexName(QStringLiteral("Nummer"));
    try {
        QElapsedTimer timer;
        timer.start();
        if (args.contains(QStringLiteral("--forward-only"))) {
            articles.xForwardOnly = true;
            articles.Open();
            const qint64 openMs = timer.restart();
            int rows = 0;
            qint64 keys = 0;
            for (articles.first(); !articles.eof(); articles.next()) {
                keys += articles.field(0).asInteger();
                ++rows;
            }
            const qint64 readMs = timer.restart();
            std::printf("database %s\n", qPrintable(database));
            std::printf("forward-only open Artikel.DB (%d of %d rows, %d fields): %lld ms, "
                        "reading every row: %lld ms (key sum %lld)\n",
                        rows, articles.recordCount(), articles.fieldCount(), openMs, readMs, keys);
            std::printf("peak RSS: %.1f MiB before open, %.1f MiB at end\n", before, peakMiB());
            return 0;
        }
        articles.Open();
        const qint64 openMs = timer.restart();
        const double afterOpen = peakMiB();
        const int rows = articles.recordCount();
        const int fields = articles.fieldCount();
        articles.Requery();
        const qint64 requeryMs = timer.restart();
        articles.SetRange({0, 1}, {0, 1});
        const int clientRows = articles.recordCount();
        const qint64 rangeMs = timer.restart();
        articles.last();
        const QString lastNumber = articles.fieldByName(QStringLiteral("Artikelnummer")).asString();
        articles.first();
        timer.restart();
        const bool found = articles.FindKey({0, 1, lastNumber});
        const qint64 findMs = timer.restart();
        std::printf("database %s\n", qPrintable(database));
        std::printf("open Artikel.DB (%d rows, %d fields): %lld ms\n", rows, fields, openMs);
        std::printf("re-query: %lld ms\n", requeryMs);
        std::printf("range client 1 (%d rows): %lld ms\n", clientRows, rangeMs);
        std::printf("FindKey in the rows (%s): %lld ms\n", found ? "found" : "not found", findMs);
        std::printf("peak RSS: %.1f MiB before open, %.1f MiB after open, %.1f MiB at end\n",
                    before, afterOpen, peakMiB());
    } catch (const DataSetError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
