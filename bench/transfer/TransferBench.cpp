// The catalogue transfer (product groups, articles, links, quantity prices, variants) of a demo
// merchandise-management database into a shop: first into an empty shop (complete transfer),
// then again into the now filled shop (all data: keys read ahead, an update per article), each
// directly and through the gateway. Prints wall time, statements and queries sent, articles
// per second and the peak resident memory of the process.
//
// With --replay the filled run's own traffic is then replayed against the same shop, one
// request after the other: its statement log by the mysql client (direct), its HTTP requests
// (the same addresses and form posts) by one curl process that keeps its connection
// (gateway); the ratio program / replay is printed. --delay-ms N puts the
// latency proxy in front of both servers (N ms each way; 15 is a 30 ms round trip), for the
// program and the replays alike; the gateway script reaches its database directly, as on a
// web host. --strict runs the program with one request at a time, single statements and a
// look-up per row instead; --parallel N sets the requests in flight.
//
//   scripts/servers start --env-file /tmp/bench.env
//   tools/demo/load-demo --env-file /tmp/bench.env --articles 10000 --database wawi_10k
//   export SHOPMOD_TEST_SERVERS_ENV=/tmp/bench.env
//   build/bench/transfer/transfer_bench --database wawi_10k [--paths direct,gateway]
//       [--max-seconds N] [--replay] [--delay-ms N] [--strict] [--parallel N]
//
// With --max-seconds a run that takes longer is stopped (as by STOP) and its figures cover
// the articles done until then.

#include "core/LocaleSettings.h"
#include "core/Settings.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopSqlExecutor.h"
#include "shopdb/StatementLog.h"
#include "support/LatencyProxy.h"
#include "support/TestServers.h"
#include "transfer/WaWiShopRun.h"
#include "wawi/QVTConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <optional>

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

QString argument(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// A new shop database with the schema applied.
QString freshShop(const TestServers& servers, const QString& name) {
    TestConnection admin = servers.connect();
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    admin.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE "
                              "utf8mb4_unicode_ci")
                   .arg(name));
    TestConnection db = servers.connect(name);
    for (const char* script : {"db/dbdelete.sql", "db/dbschema.sql"})
        ShopScripts::run(db.db(), ShopScripts::schemaStatements(ServerTest::sourcePath(script)));
    return name;
}

void dropShop(const TestServers& servers, const QString& name) {
    servers.connect().exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
}

// Ends a run that takes longer than its budget by asking it to stop, as the STOP button would;
// the figures then cover the articles done so far.
class BudgetPump : public MessagePump {
public:
    BudgetPump(AppContext& ctx, int seconds) : m_ctx(ctx), m_ms(qint64(seconds) * 1000) {}
    void start() {
        m_clock.start();
        stopped = false;
    }
    void processMessages() override {
        if (m_ms > 0 && m_clock.isValid() && m_clock.elapsed() > m_ms && !m_ctx.StopRequested) {
            m_ctx.StopRequested = true;
            stopped = true;
        }
    }
    bool stopped = false;

private:
    AppContext& m_ctx;
    qint64 m_ms;
    QElapsedTimer m_clock;
};

struct Figures {
    qint64 ms = 0;
    int statements = 0;
    int queries = 0;
    int articles = 0;
    int failed = 0;
    int errors = 0;
    bool stopped = false;
    QStringList firstErrors;
};

Figures runOnce(WaWiShopRun& run, BudgetPump& pump, const TransferOptions& options) {
    QElapsedTimer clock;
    clock.start();
    pump.start();
    run.start(options);
    Figures f;
    f.ms = clock.elapsed();
    f.stopped = pump.stopped;
    const RunSummary& s = run.summary();
    f.statements = s.totalStatements();
    f.queries = s.total(&KindSummary::queries);
    f.articles = s[TransferKind::Articles].read;
    f.failed = s.totalFailed();
    f.errors = s.total(&KindSummary::stepErrors);
    for (int k = 0; k < TransferKindCount && f.firstErrors.size() < 3; ++k)
        f.firstErrors += s[TransferKind(k)].firstErrors.mid(0, 3 - f.firstErrors.size());
    return f;
}

void print(const QString& path, const QString& shop, const Figures& f) {
    std::printf("%-8s %-7s %8.1f s %9d stmts %9d queries %8d articles %9.0f articles/s %6.0f MiB "
                "peak  failed %d, step errors %d%s\n",
                qPrintable(path), qPrintable(shop), f.ms / 1000.0, f.statements, f.queries,
                f.articles, f.ms > 0 ? f.articles * 1000.0 / f.ms : 0.0, peakMiB(), f.failed,
                f.errors, f.stopped ? "  (stopped at the time limit)" : "");
    for (const QString& line : f.firstErrors)
        std::printf("    %s\n", qPrintable(line.left(300)));
    std::fflush(stdout);
}

// The statements and queries a run sent, in order, from its statement log.
QList<QPair<bool, QString>> loggedTraffic(const QString& path) {
    QList<QPair<bool, QString>> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (entry.value(QStringLiteral("sent")).toBool())
            out.append(
                {entry.value(QStringLiteral("type")).toString() == QLatin1String("statement"),
                 entry.value(QStringLiteral("sql")).toString()});
    }
    return out;
}

qint64 runTool(const QString& program, const QStringList& args, const QByteArray& input,
               const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return clock.elapsed();
}

// The log replayed by the mysql client, one statement after the other on one connection.
qint64 mysqlReplay(const QList<QPair<bool, QString>>& traffic, const QString& host, int port,
                   const TestServers& servers, const QString& database) {
    QByteArray script;
    for (const auto& [statement, sql] : traffic)
        script += sql.toUtf8() + ";\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), servers.dbPassword);
    return runTool(QStringLiteral("mysql"),
                   {"-h", host, "-P", QString::number(port), "-u", servers.dbUser, "--batch",
                    "--force", database},
                   script, env);
}

// A text as a double-quoted string of a curl config file.
QByteArray configString(const QByteArray& text) {
    QByteArray out = text;
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// The gateway requests of a run replayed by one curl process, one after the other over the
// connection it keeps: the same addresses, and the same form posts for the statements that
// travel through the gateway's form.
qint64 curlReplay(const QList<QPair<QByteArray, std::optional<QByteArray>>>& requests) {
    QByteArray config;
    for (const auto& [url, form] : requests) {
        if (!config.isEmpty())
            config += "next\n";
        config += "url = " + configString(url) + "\n";
        if (form)
            config += "data-binary = " + configString(*form) + "\n";
        config += "output = /dev/null\n";
    }
    return runTool(QStringLiteral("curl"), {"-s", "-g", "-K", "-"}, config,
                   QProcessEnvironment::systemEnvironment());
}

} // namespace

int main(int argc, char** argv) {
    KeepLocalTimeZoneLoaded(); // as the program does
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const TestServers* servers = nullptr;
    try {
        servers = TestServers::get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transfer_bench: %s\n", e.what());
        return 2;
    }
    if (!servers) {
        std::fprintf(stderr, "usage: SHOPMOD_TEST_SERVERS_ENV=FILE transfer_bench "
                             "[--database NAME] [--paths direct,gateway] [--max-seconds N]\n");
        return 2;
    }
    const QString database = argument(args, QStringLiteral("--database"), servers->wawiDatabase);
    const int maxSeconds =
        argument(args, QStringLiteral("--max-seconds"), QStringLiteral("0")).toInt();
    const QStringList paths =
        argument(args, QStringLiteral("--paths"), QStringLiteral("direct,gateway")).split(u',');
    const bool replay = args.contains(QStringLiteral("--replay"));
    const bool strict = args.contains(QStringLiteral("--strict"));
    const int delayMs = argument(args, QStringLiteral("--delay-ms"), QStringLiteral("0")).toInt();
    std::unique_ptr<LatencyProxy> proxy;
    if (delayMs > 0)
        proxy = std::make_unique<LatencyProxy>(*servers, delayMs);

    QTemporaryDir home;
    AppContext ctx(home.path() + QStringLiteral("/registry.ini"));
    ctx.folders.ProgramDir = home.path() + u'/';
    ctx.folders.TempDir = home.path() + QStringLiteral("/tmp/");
    QDir().mkpath(ctx.folders.TempDir); // the gateway keeps its answer pages there
    ctx.folders.ShopDir = ctx.folders.ProgramDir + QStringLiteral("shop/");
    ctx.folders.PictureDir = ctx.folders.ShopDir + QStringLiteral("abilder/");
    ctx.folders.PictureWebDir = QStringLiteral("abilder/");
    ctx.folders.LimitKeyword = QStringLiteral("LIMIT");
    ctx.folders.PageSize = 30;
    ctx.locale = LocaleSettings::german();
    ctx.settings.ActiveClient = 1;
    ctx.client.DataFolder = servers->wawiDataFolder;
    ctx.client.ClientNetPrices[2] = ctx.client.ClientNetPrices[4] = true;
    ShopSettings& s = ctx.settings;
    s.SQL_HTTP = proxy ? proxy->httpUrl() : servers->httpUrl;
    s.SQL_Vorablesen = !strict;
    if (strict)
        s.SQL_Parallel = s.SQL_Gruppe = 1;
    s.SQL_Parallel =
        argument(args, QStringLiteral("--parallel"), QString::number(s.SQL_Parallel)).toInt();
    s.SQL_User = servers->dbUser;
    s.SQL_Pass = servers->dbPassword;

    TQVTConnection wawi(ctx);
    wawi.xMaxRecords = -1;
    wawi.SetConnectionString(
        QStringLiteral("Driver={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;"
                       "PWD=%5;OPTION=3;")
            .arg(servers->dbHost)
            .arg(servers->dbPort)
            .arg(database, servers->dbUser, servers->dbPassword));
    QString error;
    if (!wawi.Open(&error)) {
        std::fprintf(stderr, "transfer_bench: %s\n", qPrintable(error));
        return 2;
    }
    const int articles =
        servers->connect(database).value(QStringLiteral("SELECT COUNT(*) FROM Artikel")).toInt();
    std::printf("catalogue transfer of %s: %d articles (client 1 and 2), %s, %d ms each way; "
                "%d requests in flight, %d statements per transaction, keys read ahead: %s\n",
                qPrintable(database), articles, proxy ? "through the latency proxy" : "loopback",
                delayMs, s.SQL_Parallel, s.SQL_Gruppe, s.SQL_Vorablesen ? "yes" : "no");

    ShopGateway gateway(ctx);
    ShopSqlExecutor executor(ctx, gateway);
    WaWiShopRun run(ctx, executor, wawi);
    run.setSchemaCheck([] { return true; });
    BudgetPump pump(ctx, maxSeconds);
    ctx.pump = &pump;

    TransferOptions options;
    options.addressChanges = false;
    options.productGroups = options.articles = options.variants = true;
    options.pictures = true;
    for (const QString& path : paths) {
        const bool gatewayPath = path == QLatin1String("gateway");
        s.SQL_Server = gatewayPath ? QStringLiteral("HTML-Verbindung") : QStringLiteral("MySQL");
        // The shop's gateway script runs beside its database: only the program is far away.
        s.SQL_Host = proxy && !gatewayPath ? proxy->dbHostPort() : servers->dbHostPort();
        s.SQL_Data = freshShop(*servers, QStringLiteral("bench_transfer_") + path);
        options.dateMode = DateMode::Complete;
        print(path, QStringLiteral("empty"), runOnce(run, pump, options));
        options.dateMode = DateMode::AllData;
        StatementLog log;
        const QString logPath = home.path() + QStringLiteral("/statements-") + path + ".jsonl";
        if (replay)
            log.open(logPath);
        executor.setStatementLog(replay ? &log : nullptr);
        QList<QPair<QByteArray, std::optional<QByteArray>>> requests;
        if (replay)
            gateway.httpClient().onRequest = [&requests](const QUrl& url, const QByteArray* form) {
                requests.append(
                    {url.toEncoded(), form ? std::optional<QByteArray>(*form) : std::nullopt});
            };
        const Figures filled = runOnce(run, pump, options);
        gateway.httpClient().onRequest = nullptr;
        executor.setStatementLog(nullptr);
        log.close();
        print(path, QStringLiteral("filled"), filled);
        executor.SQLConnection1.disconnect();
        if (replay) {
            const QList<QPair<bool, QString>> traffic = loggedTraffic(logPath);
            const qint64 ms = gatewayPath
                                  ? curlReplay(requests)
                                  : mysqlReplay(traffic, QStringLiteral("127.0.0.1"),
                                                proxy ? proxy->dbHostPort().section(u':', 1).toInt()
                                                      : servers->dbPort,
                                                *servers, s.SQL_Data);
            std::printf("%-8s replay  %8.1f s %9lld requests by %s, one after the other   "
                        "program / replay = %.2f\n",
                        qPrintable(path), ms / 1000.0,
                        qlonglong(gatewayPath ? requests.size() : traffic.size()),
                        gatewayPath ? "curl (one process, kept connection)" : "the mysql client",
                        ms > 0 ? double(filled.ms) / double(ms) : 0.0);
            std::fflush(stdout);
        }
        dropShop(*servers, s.SQL_Data);
    }
    return 0;
}
