// Statements and queries per second through the shop executor, directly and through the
// gateway, next to the same statements replayed by the mysql client and by curl; then queued
// statements (requests in flight, transactions) against one by one, on loopback and through
// the latency proxy at 30 ms round trip.
//
//   scripts/servers start --env-file /tmp/s.env
//   SHOPMOD_TEST_SERVERS_ENV=/tmp/s.env build/bench/shopdb/shopdb_bench [count]

#include "core/DataSet.h"
#include "core/Settings.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopSqlExecutor.h"
#include "support/LatencyProxy.h"
#include "support/TestServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Gives 0 when no time was measured. For example, 300 in 1500 ms give 200/s.
double perSecond(int count, qint64 ms) {
    return ms <= 0 ? 0 : count * 1000.0 / ms;
}

qint64 timed(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.elapsed();
}

// The same row text serves every path; %2 appears twice, and both are filled by id. preis is id *
// 1.25, so id 3 gives 3.75.
QString insertText(const QString& table, int id) {
    return QStringLiteral(
               "INSERT INTO %1 VALUES (%2, 'Artikel %2 mit \"Zoll\" & Umlaut \xC3\xA4', %3)")
        .arg(table)
        .arg(id)
        .arg(id * 1.25);
}

// Selects one row by its primary key.
QString queryText(const QString& table, int id) {
    return QStringLiteral("SELECT id, name, preis FROM %1 WHERE id=%2").arg(table).arg(id);
}

qint64 runTool(const QString& program, const QStringList& args, const QByteArray& input,
               const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    // The clock covers starting the process, writing the input and waiting for exit, so the tool's
    // start-up counts against the reference. Closing the write channel gives it end of input, so
    // it stops after the last line.
    return timed([&] {
        p.start(program, args);
        p.waitForStarted();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(-1);
    });
}

// The ratio is reference time over ours: 900 ms against 600 ms gives 1.50, meaning ours was
// faster. With no reference time it is 0.
void report(const char* what, int count, qint64 ours, qint64 tool) {
    std::printf("%-28s %8.0f/s   reference %8.0f/s   ratio %.2f\n", what, perSecond(count, ours),
                perSecond(count, tool), tool > 0 ? double(tool) / double(ours) : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Defaults to 300 when no argument is given.
    const int count = argc > 1 ? QString(argv[1]).toInt() : 300;
    const TestServers* servers = TestServers::get();
    if (!servers) {
        std::fprintf(stderr, "SHOPMOD_TEST_SERVERS_ENV does not name a running server set\n");
        return 2;
    }
    const QString database = QStringLiteral("bench_shopdb");
    TestConnection admin = servers->connect();
    admin.exec("DROP DATABASE IF EXISTS " + database);
    admin.exec("CREATE DATABASE " + database);
    TestConnection db = servers->connect(database);
    // One table per path, because every path inserts the same ids 0 to count - 1, and these would
    // collide on the primary key.
    for (const char* table : {"direct_t", "cli_t", "gateway_t", "curl_t"})
        db.exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(60), preis "
                               "DECIMAL(10,2))")
                    .arg(table));

    QTemporaryDir home;
    AppContext ctx(home.filePath("registry.ini"));
    // Set before InitFolders runs; TempDir is then overridden with a trailing slash.
    qputenv("SHOPMOD_HOME", home.path().toUtf8());
    InitFolders(ctx);
    ctx.folders.TempDir = home.path() + "/";
    ShopSettings& s = ctx.settings;
    s.SQL_HTTP = servers->httpUrl;
    s.SQL_Host = servers->dbHostPort();
    s.SQL_User = servers->dbUser;
    s.SQL_Pass = servers->dbPassword;
    s.SQL_Data = database;
    ShopGateway gateway(ctx);
    ShopSqlExecutor executor(ctx, gateway);
    DataSet table;
    ShopConnection queryConnection;
    // The query results of every SQLDataX call land in this one data set and connection pair,
    // which is reused across calls.
    TQVTSQL bundle{&queryConnection, &table};

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The mysql client takes the password from the environment rather than from its arguments.
    env.insert("MYSQL_PWD", servers->dbPassword);
    const QStringList mysqlArgs = {
        "-h", servers->dbHost, "-P",      QString::number(servers->dbPort),
        "-u", servers->dbUser, "--batch", database};

    std::printf("%d statements and %d queries per path\n", count, count);
    // The only thing that switches the executor between the direct and the gateway path in this
    // program is this setting: "MySQL" here, "HTML-Verbindung" below.
    s.SQL_Server = "MySQL";
    const qint64 directExec = timed([&] {
        for (int i = 0; i < count; ++i)
            executor.SQLExec(insertText("direct_t", i));
    });
    QByteArray script;
    for (int i = 0; i < count; ++i)
        script += insertText("cli_t", i).toUtf8() + ";\n";
    // The reference is the mysql client running the same inserts into cli_t from one script on
    // stdin.
    report("direct statements", count, directExec, runTool("mysql", mysqlArgs, script, env));

    const qint64 directQuery = timed([&] {
        for (int i = 0; i < count; ++i)
            executor.SQLDataX(queryText("direct_t", i), bundle);
    });
    script.clear();
    // The reference queries read direct_t, which the direct statements filled, so each one finds
    // its row.
    for (int i = 0; i < count; ++i)
        script += queryText("direct_t", i).toUtf8() + ";\n";
    report("direct queries", count, directQuery, runTool("mysql", mysqlArgs, script, env));

    s.SQL_Server = "HTML-Verbindung";
    const qint64 gatewayExec = timed([&] {
        for (int i = 0; i < count; ++i)
            executor.SQLExec(insertText("gateway_t", i));
    });
    // curl fetches the same addresses from one config file, one connection after another.
    auto curlConfig = [&](bool statement, const QString& tableName) {
        QByteArray config;
        for (int i = 0; i < count; ++i) {
            const QString sql = statement ? insertText(tableName, i) : queryText(tableName, i);
            // Builds each address the way the gateway would, numbered by i. statement selects
            // between an insert and a query.
            const QString address = CompleteGatewayRequest(
                BuildGatewayRequest(gateway.connection(), statement, false, sql), i, 0);
            config += "url = \"" + HttpFetcher::addressOf(address).toEncoded() + "\"\n";
            config += "output = /dev/null\n";
        }
        return config;
    };
    report("gateway statements", count, gatewayExec,
           runTool("curl", {"-s", "-g", "-K", "-"}, curlConfig(true, "curl_t"), env));
    const qint64 gatewayQuery = timed([&] {
        for (int i = 0; i < count; ++i)
            executor.SQLDataX(queryText("gateway_t", i), bundle);
    });
    report("gateway queries", count, gatewayQuery,
           runTool("curl", {"-s", "-g", "-K", "-"}, curlConfig(false, "gateway_t"), env));

    // Queued statements: requests in flight (gateway) and transactions (direct).
    for (const char* table : {"queued_gw", "queued_direct", "far_seq", "far_queued", "far_curl"})
        db.exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(60), preis "
                               "DECIMAL(10,2))")
                    .arg(table));
    // The time includes flush, so the queued statements are counted only once flush returns.
    const auto queued = [&](const QString& tableName, int n) {
        return timed([&] {
            for (int i = 0; i < n; ++i)
                executor.queueExec(insertText(tableName, i), quint64(i), nullptr);
            executor.flush();
        });
    };
    s.SQL_Server = "HTML-Verbindung";
    s.SQL_Parallel = 4;
    // Compared with the one-by-one gateway time, so a ratio above 1 means queueing was faster.
    report("gateway queued, 4 in flight", count, queued("queued_gw", count), gatewayExec);
    s.SQL_Server = "MySQL";
    // SQL_Parallel is still 4 from the gateway step; the label names only the group size.
    s.SQL_Gruppe = 200;
    report("direct queued, groups of 200", count, queued("queued_direct", count), directExec);

    // A shop 15 ms away each way.
    {
        // 15 ms each way makes a 30 ms round trip. far caps the count at 200, so the sequential
        // pass takes at least 200 × 30 ms = 6 s.
        LatencyProxy proxy(*servers, 15);
        const int far = qMin(count, 200);
        s.SQL_Server = "HTML-Verbindung";
        s.SQL_HTTP = proxy.httpUrl();
        const qint64 sequential = timed([&] {
            for (int i = 0; i < far; ++i)
                executor.SQLExec(insertText("far_seq", i));
        });
        QByteArray config;
        for (int i = 0; i < far; ++i) {
            const QString address = CompleteGatewayRequest(
                BuildGatewayRequest(gateway.connection(), true, false, insertText("far_curl", i)),
                i, 0);
            config += "url = \"" + HttpFetcher::addressOf(address).toEncoded() + "\"\n";
            config += "output = /dev/null\n";
        }
        report("30 ms away: one by one", far, sequential,
               runTool("curl", {"-s", "-g", "-K", "-"}, config, env));
        s.SQL_Parallel = 4;
        report("30 ms away: 4 in flight", far, queued("far_queued", far), sequential);
        // Restores the loopback gateway address once the far runs are done.
        s.SQL_HTTP = servers->httpUrl;
    }

    // Any line in the error list makes the program exit with 1.
    const int errors = int(ctx.errorList.lines().size());
    std::printf("ErrorList lines: %d\n", errors);
    std::printf("rows: gateway %s, curl %s\n",
                qPrintable(db.value("SELECT COUNT(*) FROM gateway_t").toString()),
                qPrintable(db.value("SELECT COUNT(*) FROM curl_t").toString()));
    // Reached only after every step, so an earlier failure that ends the process leaves the
    // database in place.
    admin.exec("DROP DATABASE " + database);
    return errors == 0 ? 0 : 1;
}
