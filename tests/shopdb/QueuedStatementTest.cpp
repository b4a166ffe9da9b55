#include "support/LatencyProxy.h"
#include "support/ShopDbTest.h"

#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

struct QueueCase {
    const char* name;
    bool gateway;
    int parallel;
    int group;
    int delayMs;             // of the latency proxy; gateway requests always go through one
    bool globalsOff = false; // every statement through the gateway's form
    bool navigator = false;  // the "Navigator" window's transport: one request at a time
};

const QueueCase kQueueCases[] = {
    {"gateway_strict", true, 1, 200, 0},
    {"gateway_parallel", true, 4, 200, 0},
    {"gateway_distant", true, 4, 200, 15},
    {"gateway_globals_off_distant", true, 4, 200, 15, true},
    {"gateway_navigator", true, 4, 200, 0, false, true},
    {"direct_single", false, 4, 1, 0},
    {"direct_grouped", false, 4, 3, 0},
    {"direct_distant", false, 4, 10, 15},
    {"direct_one_request", false, 4, 200, 0}, // the whole script shares requests
};

// A condition that is always true and makes a statement too long for the gateway's address:
// it then travels through the gateway's form.
QString longTail() {
    return QStringLiteral(" AND '") + QString(1000, u'x') + QStringLiteral("'<>''");
}

struct Queued {
    QString sql;
    quint64 lane;
    int expected; // 0, or the server's error number
};

// Lanes 1..8: an insert, then an update that only gives "ab" when it runs after the insert of
// its lane. Mixed in: a duplicate key (row 100 exists before), a syntax error, and a failing
// statement followed by one that must still run; the updates of lanes 2 and 6 and the
// duplicate key are long.
std::vector<Queued> queueScript() {
    std::vector<Queued> script;
    for (quint64 lane = 1; lane <= 8; ++lane) {
        const QString id = QString::number(lane);
        script.push_back({"INSERT INTO q (id, v) VALUES (" + id + ", 'a')", lane, 0});
        if (lane == 3)
            script.push_back(
                {"INSERT INTO q (id, v) SELECT 100, 'dup' FROM DUAL WHERE 1=1" + longTail(), lane,
                 1062});
        if (lane == 5)
            script.push_back({"UPDATE q SET v=CONCAT(v,'b') WHER id=" + id, lane, 1064});
        script.push_back({"UPDATE q SET v=CONCAT(v,'b') WHERE id=" + id +
                              (lane == 2 || lane == 6 ? longTail() : QString()),
                          lane, 0});
    }
    return script;
}

class QueuedStatementTest : public ShopDbTest, public ::testing::WithParamInterface<QueueCase> {
protected:
    void SetUp() override {
        ShopDbTest::SetUp();
        if (IsSkipped())
            return;
        const QueueCase& c = GetParam();
        if (c.gateway || c.delayMs > 0) {
            proxy = std::make_unique<LatencyProxy>(servers(), c.delayMs);
            ctx->settings.SQL_HTTP = proxy->httpUrl();
            if (!c.gateway)
                ctx->settings.SQL_Host = proxy->dbHostPort();
        }
        c.gateway ? useGateway() : useDirect();
        if (c.globalsOff)
            ctx->settings.SQL_Global = QStringLiteral("2");
        if (c.navigator)
            gateway->GatewayTransport = ShopGateway::Transport::NavigatorWindow;
        ctx->settings.SQL_Parallel = c.parallel;
        ctx->settings.SQL_Gruppe = c.group;
        ASSERT_EQ(executor->SQLExec("CREATE TABLE q (id INT PRIMARY KEY, v VARCHAR(20)) "
                                    "ENGINE=InnoDB"),
                  0);
        ASSERT_EQ(executor->SQLExec("INSERT INTO q VALUES (100, 'x')"), 0);
    }

    QString dump() {
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        return db.column("SELECT CONCAT(id, '=', v) FROM q ORDER BY id").join(u',');
    }

    std::unique_ptr<LatencyProxy> proxy;
};

} // namespace

TEST_P(QueuedStatementTest, DoneAndErrorsComeInQueueOrder) {
    const std::vector<Queued> script = queueScript();
    std::vector<int> codes;
    std::vector<size_t> order;
    for (size_t i = 0; i < script.size(); ++i)
        executor->queueExec(script[i].sql, script[i].lane, [&, i](int code) {
            order.push_back(i);
            codes.push_back(code);
        });
    ASSERT_TRUE(executor->flush());
    std::vector<size_t> expectedOrder;
    std::vector<int> expectedCodes;
    QStringList failed;
    for (size_t i = 0; i < script.size(); ++i) {
        expectedOrder.push_back(i);
        expectedCodes.push_back(GetParam().gateway ? script[i].expected
                                                   : (script[i].expected ? -10 : 0));
        if (script[i].expected)
            failed << script[i].sql;
    }
    EXPECT_EQ(order, expectedOrder);
    // The direct path answers a failure with "no answer" and lists the statement alone.
    EXPECT_EQ(codes, expectedCodes);
    const QStringList& lines = ctx->errorList.lines();
    ASSERT_EQ(lines.size(), failed.size()) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < failed.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(failed[i])) << lines[i].toStdString();
    EXPECT_EQ(dump(), "1=ab,2=ab,3=ab,4=ab,5=ab,6=ab,7=ab,8=ab,100=x");
    // A statement after the queue sees everything queued before it.
    EXPECT_EQ(executor->SQLExec("UPDATE q SET v='y' WHERE id=100"), 0);
    EXPECT_EQ(directValue("SELECT v FROM q WHERE id=100"), "y");
}

// Queries queued among statements: each sees what its lane wrote before it, a failing one
// gets its code and its error line in queue order, and a long one goes through the form.
TEST_P(QueuedStatementTest, QueriesAnswerInTheirLaneWithTheirRows) {
    constexpr int kLanes = 6;
    std::vector<std::unique_ptr<DataSet>> tables;
    std::vector<QString> seen(kLanes + 1);
    std::vector<int> codes;
    QStringList failed;
    for (int lane = 1; lane <= kLanes; ++lane) {
        const QString id = QString::number(lane);
        executor->queueExec("INSERT INTO q (id, v) VALUES (" + id + ", 'a')", quint64(lane),
                            [&](int code) { codes.push_back(code); });
        QString query = "SELECT CONCAT(v, '-', id) FROM q WHERE id=" + id;
        if (lane == 2)
            query += longTail();
        if (lane == 4) {
            query = "SELECT v FRM q WHERE id=" + id;
            failed << query;
        }
        tables.push_back(std::make_unique<DataSet>(LocaleSettings::german()));
        DataSet* table = tables.back().get();
        executor->queueQuery(query, quint64(lane), table, [&, lane, table](int code) {
            codes.push_back(code);
            if (code == 0 && table->isActive() && !table->isEmpty()) {
                table->first();
                seen[size_t(lane)] = table->field(0).asString();
            }
        });
        executor->queueExec("UPDATE q SET v='b' WHERE id=" + id, quint64(lane),
                            [&](int code) { codes.push_back(code); });
    }
    ASSERT_TRUE(executor->flush());
    ASSERT_EQ(codes.size(), size_t(3 * kLanes));
    for (int lane = 1; lane <= kLanes; ++lane) {
        const size_t at = size_t(3 * (lane - 1));
        EXPECT_EQ(codes[at], 0) << lane;
        EXPECT_EQ(codes[at + 2], 0) << lane;
        if (lane == 4) {
            EXPECT_NE(codes[at + 1], 0);
            EXPECT_EQ(seen[size_t(lane)], "");
        } else {
            EXPECT_EQ(codes[at + 1], 0) << lane;
            EXPECT_EQ(seen[size_t(lane)], "a-" + QString::number(lane)) << lane;
        }
    }
    const QStringList& lines = ctx->errorList.lines();
    ASSERT_EQ(lines.size(), failed.size()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(failed[0])) << lines[0].toStdString();
    EXPECT_EQ(dump(), "1=b,2=b,3=b,4=b,5=b,6=b,100=x");
}

TEST_P(QueuedStatementTest, StopLeavesTheRestUnsent) {
    // More than a transaction's worth: directly, statements wait to share a request.
    constexpr int kStatements = 250;
    constexpr int kStopAfter = 5;
    std::vector<int> codes;
    // PHP answers one request per connection: the proxy counts the requests.
    QString requestsAtStop;
    for (int i = 0; i < kStatements; ++i)
        executor->queueExec(QStringLiteral("INSERT INTO q (id, v) VALUES (%1, 'a')").arg(i + 1001),
                            quint64(i + 1), [&](int code) {
                                codes.push_back(code);
                                if (codes.size() == kStopAfter) {
                                    ctx->StopRequested = true;
                                    if (GetParam().gateway)
                                        requestsAtStop = proxy->stats().section(u' ', 0, 0);
                                }
                            });
    EXPECT_FALSE(executor->flush());
    ASSERT_EQ(codes.size(), size_t(kStatements));
    // Through the form a statement whose form page came back after STOP stays unsent, though
    // a later one may already have been sent.
    int sent = 0;
    for (int code : codes) {
        EXPECT_TRUE(code == 0 || code == ShopResult::NotSent) << code;
        sent += code == 0 ? 1 : 0;
    }
    for (int i = 0; i < kStopAfter; ++i)
        EXPECT_EQ(codes[i], 0) << i;
    // Only what was already under way when STOP came is answered.
    const QueueCase& c = GetParam();
    if (c.gateway)
        EXPECT_EQ(proxy->stats().section(u' ', 0, 0), requestsAtStop) << "sent after STOP";
    else
        EXPECT_LE(sent, kStopAfter + c.group - 1);
    const QStringList& lines = ctx->errorList.lines();
    ASSERT_EQ(lines.size(), kStatements - sent);
    EXPECT_TRUE(lines.first().startsWith("nicht gesendet (abgebrochen): INSERT INTO q"))
        << lines.first().toStdString();
    ctx->StopRequested = false;
    EXPECT_EQ(directValue("SELECT COUNT(*) FROM q"), QString::number(sent + 1));
}

INSTANTIATE_TEST_SUITE_P(Paths, QueuedStatementTest, ::testing::ValuesIn(kQueueCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct DropCase {
    const char* name;
    int parallel;
    bool globalsOff = false;
};

class DroppedConnectionTest : public ShopDbTest, public ::testing::WithParamInterface<DropCase> {};

} // namespace

// The proxy cuts every connection every 70 ms while statements go through it 15 ms each way:
// statements whose answer was lost are reported, none reached the shop twice, and every
// statement reported as written is there.
TEST_P(DroppedConnectionTest, CutConnectionsReportFailuresAndDuplicateNothing) {
    LatencyProxy proxy(servers(), 15);
    useGateway();
    ctx->settings.SQL_HTTP = proxy.httpUrl();
    ctx->settings.SQL_Parallel = GetParam().parallel;
    if (GetParam().globalsOff)
        ctx->settings.SQL_Global = QStringLiteral("2");
    ASSERT_EQ(executor->SQLExec("CREATE TABLE d (n INT AUTO_INCREMENT PRIMARY KEY, tag INT)"), 0);
    QTimer cutter;
    QObject::connect(&cutter, &QTimer::timeout, [&] { proxy.drop(); });
    cutter.start(70);
    constexpr int kStatements = 60;
    std::vector<int> codes;
    for (int i = 0; i < kStatements; ++i)
        executor->queueExec(QStringLiteral("INSERT INTO d (tag) VALUES (%1)").arg(i),
                            quint64(i % 7 + 1), [&](int code) { codes.push_back(code); });
    EXPECT_TRUE(executor->flush());
    cutter.stop();
    ASSERT_EQ(codes.size(), size_t(kStatements));
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    QHash<int, int> stored;
    for (const QString& tag : db.column("SELECT tag FROM d"))
        ++stored[tag.toInt()];
    int failed = 0;
    for (int i = 0; i < kStatements; ++i) {
        EXPECT_LE(stored.value(i), 1) << "statement " << i << " reached the shop twice";
        if (codes[i] == 0)
            EXPECT_EQ(stored.value(i), 1) << i;
        else {
            EXPECT_EQ(codes[i], ShopResult::NoAnswer) << i;
            ++failed;
        }
    }
    EXPECT_GT(failed, 0) << proxy.stats().toStdString();
    EXPECT_EQ(ctx->errorList.lines().size(), failed);
}

INSTANTIATE_TEST_SUITE_P(Gateway, DroppedConnectionTest,
                         ::testing::Values(DropCase{"strict", 1}, DropCase{"parallel", 4},
                                           DropCase{"parallel_form", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The connection to MariaDB is cut while a transaction holds a request's worth of statements
// and the next request may be under way: the statements answered on the lost connection and
// the one that found it gone are reported as not written, in order, and none of them is in
// the shop; every statement after them goes over a new connection and is written once.
TEST_F(ShopDbTest, LostConnectionFailsTheWholeOpenGroup) {
    LatencyProxy proxy(servers(), 1);
    useDirect();
    ctx->settings.SQL_Host = proxy.dbHostPort();
    const int held = ShopSqlExecutor::kDirectBatchStatements;
    const int total = held + 3;
    ctx->settings.SQL_Gruppe = 3 * held;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE g (id INT PRIMARY KEY) ENGINE=InnoDB"), 0);
    std::vector<int> codes;
    const auto queue = [&](int id) {
        executor->queueExec(QStringLiteral("INSERT INTO g VALUES (%1)").arg(id), quint64(id),
                            [&](int code) { codes.push_back(code); });
    };
    for (int id = 1; id <= held; ++id)
        queue(id);
    EXPECT_TRUE(codes.empty()) << "done ran before the group was committed";
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM g").toInt(), 0);
    proxy.drop();
    for (int id = held + 1; id <= total; ++id)
        queue(id);
    EXPECT_TRUE(executor->flush());
    ASSERT_EQ(codes.size(), size_t(total));
    const int lost = int(std::count(codes.begin(), codes.end(), -10));
    ASSERT_GE(lost, 1);
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(codes[size_t(i)], i < lost ? -10 : 0) << "statement " << i + 1;
    const QStringList& lines = ctx->errorList.lines();
    ASSERT_EQ(lines.size(), lost) << lines.join(u'\n').toStdString();
    QStringList written;
    for (int id = 1; id <= total; ++id) {
        if (id <= lost)
            EXPECT_TRUE(lines[id - 1].startsWith("nicht geschrieben") &&
                        lines[id - 1].endsWith(QStringLiteral("INSERT INTO g VALUES (%1)").arg(id)))
                << lines[id - 1].toStdString();
        else
            written << QString::number(id);
    }
    EXPECT_EQ(directValue("SELECT GROUP_CONCAT(id ORDER BY id) FROM g"), written.join(u','));
}

// Queued statements share requests on the direct path, but a text that the server could split
// goes alone and is taken as one statement: it fails instead of running a second one. Texts
// sent without the queue are held to the same rule.
TEST_F(ShopDbTest, TextsThatCouldSplitNeverRunAsTwo) {
    useDirect();
    ctx->settings.SQL_Gruppe = 200;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE s (id INT PRIMARY KEY, v VARCHAR(40))"), 0);
    const struct {
        const char* sql;
        int code;
    } script[] = {
        {"INSERT INTO s VALUES (1, 'a;b')", 0},
        {"INSERT INTO s VALUES (2, 'c'); DELETE FROM s", -10},
        {"INSERT INTO s VALUES (3, 'it''s \\' -- ;')", 0},
        {"INSERT INTO s VALUES (4, 'd') /* ; */", 0},
        {"INSERT INTO s VALUES (5, 'e');", 0},
        {"INSERT INTO s VALUES (1, 'dup')", -10},
        {"INSERT INTO s VALUES (6, 'f')", 0},
    };
    std::vector<int> codes;
    for (const auto& line : script)
        executor->queueExec(QString::fromUtf8(line.sql), 1,
                            [&](int code) { codes.push_back(code); });
    ASSERT_TRUE(executor->flush());
    std::vector<int> expected;
    for (const auto& line : script)
        expected.push_back(line.code);
    EXPECT_EQ(codes, expected);
    EXPECT_NE(executor->SQLExec("DELETE FROM s WHERE id=6; DROP TABLE s"), 0);
    TQVTSQL bundle{&executor->SQLConnection1, nullptr};
    DataSet rows;
    bundle.ClientDataSet = &rows;
    EXPECT_NE(executor->SQLDataX("SELECT 1; DROP TABLE s", bundle), 0);
    EXPECT_EQ(directValue("SELECT GROUP_CONCAT(id, '=', v ORDER BY id) FROM s"),
              "1=a;b,3=it's ' -- ;,4=d,5=e,6=f");
    EXPECT_EQ(ctx->errorList.lines().size(), 4) << ctx->errorList.lines().join(u'\n').toStdString();
}

// An open transaction is committed when its idle connection closes, without a flush.
TEST_F(ShopDbTest, IdleCloseCommitsTheOpenGroup) {
    useDirect();
    ctx->settings.SQL_Gruppe = 10;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE i (id INT PRIMARY KEY) ENGINE=InnoDB"), 0);
    std::vector<int> codes;
    for (int id = 1; id <= 3; ++id)
        executor->queueExec(QStringLiteral("INSERT INTO i VALUES (%1)").arg(id), quint64(id),
                            [&](int code) { codes.push_back(code); });
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM i").toInt(), 0);
    QEventLoop loop;
    QTimer::singleShot(2600, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(codes, std::vector<int>({0, 0, 0}));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM i").toInt(), 3);
    EXPECT_FALSE(executor->SQLConnection1.isConnected());
    EXPECT_TRUE(executor->flush());
}

// A query opened the connection and its idle time runs out while queued statements are held
// in the open transaction and a request of them may be under way: the connection stays until
// they are written.
TEST_F(ShopDbTest, AQuerysIdleCloseWaitsForQueuedStatements) {
    useDirect();
    ctx->settings.SQL_Gruppe = 1000;
    ASSERT_EQ(executor->SQLExec("CREATE TABLE w (id INT PRIMARY KEY) ENGINE=InnoDB"), 0);
    executor->SQLConnection1.disconnect();
    DataSet rows;
    TQVTSQL bundle{&executor->SQLConnection1, &rows};
    ASSERT_EQ(executor->SQLDataX("SELECT 1", bundle), 0);
    const int total = ShopSqlExecutor::kDirectBatchStatements * 3 / 2;
    std::vector<int> codes;
    for (int id = 1; id <= total; ++id)
        executor->queueExec(QStringLiteral("INSERT INTO w VALUES (%1)").arg(id), quint64(id),
                            [&](int code) { codes.push_back(code); });
    QEventLoop loop;
    QTimer::singleShot(1300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(executor->flush());
    EXPECT_EQ(codes, std::vector<int>(size_t(total), 0));
    EXPECT_EQ(directValue("SELECT COUNT(*) FROM w"), QString::number(total));
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
}

namespace {

class StatusRecorder : public ShopDbObserver {
public:
    void showWebStatus(const QString& text) override { texts << text; }
    QStringList texts;
};

} // namespace

// With the web status display on, every request in flight shows the progress and its address
// without the password.
TEST_F(ShopDbTest, WebStatusShowsTheProgressOfQueuedStatements) {
    StatusRecorder recorder;
    ShopGateway shown(*ctx, &recorder);
    shown.webStatusVisible = true;
    ShopSqlExecutor queued(*ctx, shown, &recorder);
    ASSERT_EQ(queued.SQLExec("CREATE TABLE w (id INT PRIMARY KEY)"), 0);
    recorder.texts.clear();
    ctx->settings.SQL_Parallel = 4;
    for (int id = 1; id <= 8; ++id)
        queued.queueExec(QStringLiteral("INSERT INTO w VALUES (%1)").arg(id), quint64(id), nullptr);
    EXPECT_TRUE(queued.flush());
    // One per statement request; the schema look-up before them shows its own address.
    const QStringList progress = recorder.texts.filter(QRegularExpression("^Anweisungen: "));
    ASSERT_EQ(progress.size(), 8) << recorder.texts.join(u'\n').toStdString();
    EXPECT_TRUE(progress.first().startsWith("Anweisungen: 0 von 1 beantwortet, 1 unterwegs\n"))
        << progress.first().toStdString();
    EXPECT_FALSE(recorder.texts.join(u'\n').contains(servers().dbPassword));
    EXPECT_EQ(directValue("SELECT COUNT(*) FROM w"), "8");
}
