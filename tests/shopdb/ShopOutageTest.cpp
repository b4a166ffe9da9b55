// A shop that stops answering or goes away for a moment, on both connection kinds: waits end,
// statements whose outcome is not known are told apart from failed ones, a short outage is
// waited out, and a shop that no longer answers ends the run.
#include "support/LatencyProxy.h"
#include "support/ShopDbTest.h"
#include "support/Watchdog.h"
#include "transfer/TransferContext.h"
#include "wawi/QVTConnection.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace {

bool logged(const AppContext& ctx, LogLevel level, const QString& start) {
    const QList<LogEntry>& entries = ctx.log.entries();
    return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& e) {
        return e.level == level && e.text.startsWith(start);
    });
}

const QString kGivenUp = QStringLiteral("Der Shop antwortet nicht mehr");

} // namespace

// The MySQL server stops answering mid-run: the statement under way ends after the wait with
// an unknown outcome, the next ones cannot log in, and the third time-out in a row ends the
// run; nothing is sent after that.
TEST_F(ShopDbTest, DirectConnectionToAHangingServerEndsTheRun) {
    const Watchdog bound(120);
    OutageProxy proxy(servers());
    useDirect();
    ctx->settings.SQL_Host = proxy.dbHostPort();
    ctx->settings.SQL_Wartezeit = 2;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE h (id INT PRIMARY KEY)"), 0);
    proxy.stall();
    EXPECT_EQ(executor->SQLExec("INSERT INTO h VALUES (1)"), ShopResult::OutcomeUnknown);
    EXPECT_TRUE(ctx->RunAbortReason.isEmpty());
    int tries = 0;
    while (ctx->RunAbortReason.isEmpty() && tries < ShopSqlExecutor::kUnreachableAfter) {
        EXPECT_EQ(executor->SQLExec("INSERT INTO h VALUES (2)"), ShopResult::NoAnswer);
        ++tries;
    }
    EXPECT_EQ(tries, ShopSqlExecutor::kUnreachableAfter - 1);
    EXPECT_TRUE(ctx->StopRequested);
    EXPECT_TRUE(ctx->RunAbortReason.startsWith(kGivenUp)) << ctx->RunAbortReason.toStdString();
    EXPECT_TRUE(logged(*ctx, LogLevel::Error, kGivenUp));
    EXPECT_EQ(executor->SQLExec("INSERT INTO h VALUES (3)"), ShopResult::NotSent);
    DataSet table;
    TQVTSQL bundle{&connection, &table};
    EXPECT_EQ(executor->SQLDataX("SELECT 1", bundle), ShopResult::NotSent);
    const QStringList& lines = ctx->errorList.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(),
              "Ausgang unbekannt (keine Antwort rechtzeitig): INSERT INTO h VALUES (1)");
    EXPECT_EQ(lines.last(), "nicht gesendet (abgebrochen): SELECT 1");
    EXPECT_FALSE(lines.join(u'\n').contains(servers().dbPassword));
}

// The gateway's server stops answering while statements are queued: those under way are
// reported with an unknown outcome, the rest as not sent, and the run's summary says the run
// could not go on (status 2).
TEST_F(ShopDbTest, GatewayGivesUpAfterTimeOutsInARow) {
    const Watchdog bound(120);
    OutageProxy proxy(servers());
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    ctx->settings.SQL_Wartezeit = 1;
    ctx->settings.SQL_Parallel = 2;
    ctx->Unattended = true;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE h (id INT PRIMARY KEY)"), 0);
    TQVTConnection wawi(*ctx);
    TransferOptions options;
    TransferObserver observer;
    RunSummary summary;
    constexpr int kStatements = 20;
    {
        TransferContext run(*ctx, *executor, wawi, options, observer, summary);
        run.execQueued(TransferKind::Articles, Statement::Insert, "INSERT INTO h VALUES (0)", 1);
        ASSERT_TRUE(run.flush());
        proxy.stall();
        for (int i = 1; i <= kStatements; ++i)
            run.execQueued(TransferKind::Articles, Statement::Insert,
                           QStringLiteral("INSERT INTO h VALUES (%1)").arg(i), quint64(i));
        EXPECT_FALSE(run.flush());
        EXPECT_TRUE(ctx->StopRequested);
    }
    const KindSummary& articles = summary[TransferKind::Articles];
    EXPECT_EQ(articles.inserted, 1);
    EXPECT_GE(articles.unknown, ShopSqlExecutor::kUnreachableAfter);
    EXPECT_LE(articles.unknown, ShopSqlExecutor::kUnreachableAfter + 1);
    EXPECT_EQ(articles.failed, kStatements - articles.unknown);
    ASSERT_EQ(summary.unknownOutcomes.size(), articles.unknown);
    for (int i = 0; i < articles.unknown; ++i) {
        EXPECT_EQ(summary.unknownOutcomes[i].kind, TransferKind::Articles);
        EXPECT_EQ(summary.unknownOutcomes[i].statement,
                  QStringLiteral("INSERT INTO h VALUES (%1)").arg(i + 1));
    }
    EXPECT_TRUE(summary.unreachable.startsWith(kGivenUp)) << summary.unreachable.toStdString();
    summary.schemaChecked = true;
    EXPECT_EQ(summary.exitStatus(), 2);
    // The run over, the reason is gone: later statements may go again.
    EXPECT_TRUE(ctx->RunAbortReason.isEmpty());
    const QString errors = ctx->errorList.lines().join(u'\n');
    EXPECT_TRUE(errors.contains("Der Shop hat nicht innerhalb von 1 Sekunden geantwortet"));
    EXPECT_TRUE(errors.contains(QStringLiteral("nicht gesendet (abgebrochen): INSERT INTO h "
                                               "VALUES (%1)")
                                    .arg(kStatements)));
    EXPECT_FALSE(errors.contains(servers().dbPassword));
    EXPECT_TRUE(logged(*ctx, LogLevel::Warning, "Der Shop hat nicht innerhalb von 1 Sekunden"));
}

// The unattended run's deadline ends a wait that the per-request wait would let go on.
TEST_F(ShopDbTest, TheRunDeadlineEndsAWaitForTheShop) {
    const Watchdog bound(60);
    OutageProxy proxy(servers());
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    ctx->Unattended = true;
    proxy.stall();
    ctx->armRunDeadline(1500);
    EXPECT_EQ(executor->SQLExec("DELETE FROM counter"), ShopResult::NoAnswer);
    EXPECT_TRUE(ctx->StopRequested);
    EXPECT_TRUE(ctx->RunAbortReason.startsWith("Der Lauf hat seine Höchstdauer"))
        << ctx->RunAbortReason.toStdString();
    EXPECT_TRUE(logged(*ctx, LogLevel::Error, "Der Lauf hat seine Höchstdauer"));
    EXPECT_EQ(executor->SQLExec("DELETE FROM counter"), ShopResult::NotSent);
}

// Connections refused for two seconds (a server restarting) are asked for again: every
// statement arrives once, on both connection kinds, queued or one by one.
TEST_F(ShopDbTest, AShortOutageIsWaitedOut) {
    const Watchdog bound(180);
    OutageProxy proxy(servers());
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    ctx->settings.SQL_Wartezeit = 30;
    ctx->Unattended = true;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE r (id INT PRIMARY KEY)"), 0);
    const struct {
        const char* name;
        bool gateway;
        bool queued;
    } cases[] = {{"gateway_queued", true, true},
                 {"gateway", true, false},
                 {"direct_queued", false, true},
                 {"direct", false, false}};
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gateway) {
            useGateway();
            ctx->settings.SQL_Host = servers().dbHostPort();
        } else {
            useDirect();
            ctx->settings.SQL_Host = proxy.dbHostPort();
            executor->SQLConnection1.disconnect();
        }
        proxy.refuseFor(2000);
        std::vector<int> codes;
        for (int k = 0; k < 10; ++k) {
            const QString sql = QStringLiteral("INSERT INTO r VALUES (%1)").arg(++id);
            if (c.queued)
                executor->queueExec(sql, quint64(id), [&](int code) { codes.push_back(code); });
            else
                codes.push_back(executor->SQLExec(sql));
        }
        EXPECT_TRUE(executor->flush());
        EXPECT_EQ(codes, std::vector<int>(10, 0));
    }
    EXPECT_TRUE(proxy.stats().contains("refused=4")) << proxy.stats().toStdString();
    EXPECT_EQ(directValue("SELECT COUNT(*) FROM r"), QString::number(id));
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_TRUE(ctx->RunAbortReason.isEmpty());
}

// A shop that keeps refusing for longer than the wait ends the run instead.
TEST_F(ShopDbTest, AShopThatKeepsRefusingEndsTheRun) {
    const Watchdog bound(60);
    OutageProxy proxy(servers());
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    ctx->settings.SQL_Wartezeit = 2;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE k (id INT)"), 0);
    proxy.refuseFor(30000);
    // A connection opened ahead before the refusals may still carry a request.
    int code = 0;
    for (int i = 0; i < 5 && code == 0; ++i)
        code = executor->SQLExec("DELETE FROM k");
    EXPECT_EQ(code, ShopResult::NoAnswer);
    EXPECT_TRUE(ctx->RunAbortReason.startsWith("Der Shop nimmt seit"))
        << ctx->RunAbortReason.toStdString();
    EXPECT_EQ(executor->SQLExec("DELETE FROM k"), ShopResult::NotSent);
}

// The two waits are settings of "ShopMod.ini"; the deadline takes a fraction of a minute.
TEST_F(ShopDbTest, WaitAndDeadlineAreSettings) {
    QFile ini(SettingsFilePath(*ctx));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Allgemeine_Einstellung]\nSQL_Wartezeit=7\nAuto_MaxMinuten=0,5\n");
    ini.close();
    ASSERT_TRUE(LoadSettings(*ctx));
    EXPECT_EQ(ctx->settings.SQL_Wartezeit, 7);
    EXPECT_EQ(ctx->settings.Auto_MaxMinuten, 0.5);
    const ShopSettings defaults;
    EXPECT_EQ(defaults.SQL_Wartezeit, 300);
    EXPECT_EQ(defaults.Auto_MaxMinuten, 240);
}
