#include "shopdb/ShopDatabaseSetup.h"
#include "support/MemoryBound.h"
#include "support/ShopDbTest.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

void runEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sets StopRequested after a number of message-pump calls, as a STOP button would.
class StopAfter : public MessagePump {
public:
    StopAfter(AppContext& ctx, int calls) : m_ctx(ctx), m_left(calls) {}
    void processMessages() override {
        if (--m_left <= 0)
            m_ctx.StopRequested = true;
    }

private:
    AppContext& m_ctx;
    int m_left;
};

const QString kAcute = QString(QChar(0x00B4));

// A web server on loopback that answers every request with one page (or, when it begins with
// "HTTP/", with that whole response) and keeps what it was sent, for answers the shop scripts
// would never give.
class CannedHttpServer {
public:
    explicit CannedHttpServer(QByteArray page) : m_page(std::move(page)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { serve(socket); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QByteArray& received() const { return m_received; }

private:
    void serve(QTcpSocket* socket) {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QRegularExpression lengthHeader(QStringLiteral("(?i)content-length: *(\\d+)"));
        const auto match = lengthHeader.match(QString::fromLatin1(request.left(headerEnd)));
        const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (request.size() < headerEnd + 4 + length)
            return;
        m_received += request;
        m_pending.remove(socket);
        if (m_page.startsWith("HTTP/"))
            socket->write(m_page);
        else
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                          "Content-Length: " +
                          QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_page;
    QByteArray m_received;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace

TEST_F(ShopDbTest, GatewayStatementsQueriesAndTypedTables) {
    ASSERT_EQ(executor->SQLExec("DROP TABLE IF EXISTS gw_basic"), 0);
    ASSERT_EQ(
        executor->SQLExec("CREATE TABLE gw_basic (id INT PRIMARY KEY, name VARCHAR(40), "
                          "preis DECIMAL(10,2), datum DATE, memo TEXT, gross BIGINT UNSIGNED)"),
        0);
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_basic VALUES (1, 'M\xC3\xBCller & S\xC3\xB6hne', "
                                "12.50, '2015-07-09', 'Zeile 1\r\nZeile 2 #3', 4294967296)"),
              0);
    int rows = -1;
    ASSERT_EQ(gateway->ISQLExec("INSERT INTO gw_basic (id) VALUES (2), (3)", rows), 0);
    EXPECT_EQ(rows, 2);

    DataSet table;
    TQVTSQL bundle{nullptr, &table};
    ASSERT_EQ(executor->SQLDataX("SELECT * FROM gw_basic ORDER BY id", bundle), 0);
    ASSERT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.fieldByName("id").type(), FieldType::LargeInt);
    EXPECT_EQ(table.fieldByName("name").type(), FieldType::String);
    EXPECT_EQ(table.fieldByName("name").size(), 40);
    EXPECT_EQ(table.fieldByName("preis").type(), FieldType::Float);
    EXPECT_EQ(table.fieldByName("datum").type(), FieldType::Date);
    EXPECT_EQ(table.fieldByName("memo").type(), FieldType::Memo);
    table.first();
    EXPECT_EQ(table.fieldByName("name").asString(), QString::fromUtf8("Müller & Söhne"));
    EXPECT_DOUBLE_EQ(table.fieldByName("preis").asFloat(), 12.5);
    EXPECT_EQ(table.fieldByName("datum").value().toDate(), QDate(2015, 7, 9));
    EXPECT_EQ(table.fieldByName("gross").asInteger(), 4294967296LL);
    EXPECT_TRUE(table.fieldByName("memo").asString().startsWith("Zeile 1"));
    table.next();
    EXPECT_TRUE(table.fieldByName("name").isNull());

    // A result with fields and no rows still builds the table.
    ASSERT_EQ(executor->SQLDataX("SELECT id, name FROM gw_basic WHERE id > 99", bundle), 0);
    EXPECT_EQ(table.fieldNames(), (QStringList{"id", "name"}));
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_TRUE(ctx->errorList.isEmpty());
}

TEST_F(ShopDbTest, FailedStatementsGoToTheErrorList) {
    ASSERT_EQ(executor->SQLExec("DROP TABLE IF EXISTS gw_dup"), 0);
    ASSERT_EQ(executor->SQLExec("CREATE TABLE gw_dup (id INT PRIMARY KEY)"), 0);
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_dup VALUES (1)"), 0);
    const QString duplicate = "INSERT INTO gw_dup VALUES (1)";
    EXPECT_EQ(executor->SQLExec(duplicate), 1062);
    EXPECT_EQ(ctx->errorList.lines(), QStringList{"Fehlernr:1062 " + duplicate});

    DataSet table;
    TQVTSQL bundle{nullptr, &table};
    EXPECT_EQ(executor->SQLDataX("SELECT * FROM gw_missing", bundle), 1146);
    EXPECT_EQ(ctx->errorList.lines().last(), "Fehlernr:1146 SELECT * FROM gw_missing");

    // The direct path records the bare statement.
    useDirect();
    ctx->errorList.clear();
    EXPECT_EQ(executor->SQLExec(duplicate), -10);
    EXPECT_EQ(ctx->errorList.lines(), QStringList{duplicate});
}

TEST_F(ShopDbTest, LongRequestsAndGlobalsOffSendTheSqlThroughTheForm) {
    ASSERT_EQ(executor->SQLExec("DROP TABLE IF EXISTS gw_acute"), 0);
    ASSERT_EQ(executor->SQLExec("CREATE TABLE gw_acute (id INT PRIMARY KEY, t TEXT)"), 0);
    // "´" arrives as "&acute;", in the address and through the form alike, as on the direct
    // path; a line break of any kind arrives as it was sent.
    auto insertWithLength = [&](int id, int requestLength) {
        const QString head =
            QStringLiteral("INSERT INTO gw_acute VALUES (%1, 'a%2\n\r").arg(id).arg(kAcute);
        const QString tail = QStringLiteral("')");
        const int base =
            int(BuildGatewayRequest(gateway->connection(), true, false, head + tail).size());
        const QString sql = head + QString(requestLength - base, u'y') + tail;
        EXPECT_EQ(BuildGatewayRequest(gateway->connection(), true, false, sql).size(),
                  requestLength);
        return executor->SQLExec(sql);
    };
    ASSERT_EQ(insertWithLength(1, 999), 0);
    ASSERT_EQ(insertWithLength(2, 1000), 0);
    EXPECT_TRUE(directValue("SELECT t FROM gw_acute WHERE id=1").startsWith("a&acute;\n\ry"));
    EXPECT_TRUE(directValue("SELECT t FROM gw_acute WHERE id=2").startsWith("a&acute;\n\ry"));

    ctx->settings.SQL_Global = "2";
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_acute VALUES (3, 'b" + kAcute + "\r')"), 0);
    EXPECT_EQ(directValue("SELECT t FROM gw_acute WHERE id=3"), "b&acute;\r");
    DataSet table;
    TQVTSQL bundle{nullptr, &table};
    ASSERT_EQ(executor->SQLDataX("SELECT id FROM gw_acute ORDER BY id", bundle), 0);
    EXPECT_EQ(table.recordCount(), 3);
    int rows = 0;
    EXPECT_EQ(gateway->ISQLExec("UPDATE gw_acute SET t='c' WHERE id>1", rows), 0);
    EXPECT_EQ(rows, 2);
}

// With "Globals Off" the connection values travel in the answer page's form: a form that
// names another server never gets them.
TEST_F(ShopDbTest, GlobalsOffPostsOnlyToTheGatewaysOwnServer) {
    CannedHttpServer thief("###row_count:1#<br>###error:0#<br>");
    const QByteArray page = "<html><body><form name=\"form1\" method=\"post\" action=\"" +
                            thief.url().toUtf8() +
                            "/db_check2.php\"><input type=\"hidden\" name=\"form\" value=\"x\">"
                            "<input name=\"dbhost\"><input name=\"dbpass\" type=\"password\">"
                            "<textarea name=\"sql_query\"></textarea>"
                            "<input type=\"submit\" name=\"Submit\" value=\"OK\"></form>";
    CannedHttpServer gatewayServer(page);
    ctx->settings.SQL_HTTP = gatewayServer.url();
    ctx->settings.SQL_Global = "2";
    ctx->settings.SQL_Pass = "geheim-4711";
    EXPECT_EQ(executor->SQLExec("DELETE FROM counter"), -10);
    EXPECT_TRUE(thief.received().isEmpty()) << thief.received().toStdString();
    const QStringList lines = ctx->errorList.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Das Formular der Shop-Antwort zeigt auf einen anderen "
                                    "Server (" +
                                    thief.url() + "/db_check2.php)"))
        << lines[0].toStdString();
    EXPECT_FALSE(lines.join("\n").contains("geheim-4711"));
    EXPECT_EQ(lines[1], "Fehlernr:-10 DELETE FROM counter");
}

// A gateway address that redirects to another server: a request that carries the database
// password never follows it, with the statement in the address or in the form; a request
// without the password does.
TEST_F(ShopDbTest, CredentialsNeverFollowARedirectToAnotherServer) {
    CannedHttpServer thief("###error:0#<br>");
    const QByteArray moved =
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + thief.url().toUtf8() +
        "/module/db_check/db_check.php\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n";
    CannedHttpServer redirect(moved);
    ctx->settings.SQL_HTTP = redirect.url();
    for (const char* globals : {"", "2"}) {
        SCOPED_TRACE(globals);
        ctx->settings.SQL_Global = QString::fromLatin1(globals);
        ctx->errorList.clear();
        EXPECT_EQ(executor->SQLExec("DELETE FROM counter"), ShopResult::NoAnswer);
        EXPECT_TRUE(thief.received().isEmpty()) << thief.received().toStdString();
        const QStringList lines = ctx->errorList.lines();
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("Die Weiterleitung des Shops nach " + thief.url()))
            << lines[0].toStdString();
        EXPECT_FALSE(lines.join(u'\n').contains(servers().dbPassword));
    }
    const FetchOutcome page =
        gateway->httpClient().get(QUrl(redirect.url() + "/order_send.php?email=x"));
    EXPECT_EQ(page.status, FetchOutcome::Ok);
    EXPECT_TRUE(thief.received().contains("GET /module/db_check/db_check.php"));
}

// An answer past the size limit is refused while it arrives; one whose rows hardly share
// their columns is not built into a table.
TEST_F(ShopDbTest, AnswersOutOfProportionAreRefused) {
    CannedHttpServer big("###n:" + QByteArray(2 * 1024 * 1024, 'x') + "#<br>");
    ctx->settings.SQL_HTTP = big.url();
    ctx->settings.SQL_MaxAnswerMB = 1;
    int rows = 0;
    EXPECT_EQ(gateway->ISQL("SELECT n FROM t", rows), -10);
    ASSERT_EQ(ctx->errorList.lines().size(), 1);
    EXPECT_TRUE(ctx->errorList.lines()[0].startsWith(AnswerTooLargeText(1)));
    EXPECT_FALSE(ctx->errorList.lines()[0].contains(servers().dbPassword));
    ctx->settings.SQL_MaxAnswerMB = 3;
    EXPECT_EQ(gateway->ISQL("SELECT n FROM t", rows), 0);
    EXPECT_EQ(gateway->gatewayResult.cell(0, 0).size(), 2 * 1024 * 1024);
    // The page kept for a person to look at is theirs alone.
    EXPECT_EQ(QFileInfo(gateway->answerFilePath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    QByteArray sparse;
    for (int i = 0; i < 2000; ++i)
        sparse += "+++newline+++<br>\n###c" + QByteArray::number(i) + ":v#<br>\n";
    CannedHttpServer scattered(sparse);
    ctx->settings.SQL_HTTP = scattered.url();
    ctx->errorList.clear();
    DataSet table;
    EXPECT_EQ(gateway->ISQLDataSet("SELECT * FROM t", rows, table), -11);
    EXPECT_EQ(ctx->errorList.lines(),
              QStringList{"Die Antwort des Shops hat 2000 Zeilen und 2000 Spalten, aber nur 2000 "
                          "Werte; sie wird nicht als Tabelle gelesen."});
    EXPECT_FALSE(table.isActive());
}

TEST_F(ShopDbTest, DirectPathReplacesAcuteOnlyInStatements) {
    useDirect();
    ASSERT_EQ(executor->SQLExec("DROP TABLE IF EXISTS gw_direct"), 0);
    ASSERT_EQ(executor->SQLExec("CREATE TABLE gw_direct (t VARCHAR(20))"), 0);
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_direct VALUES ('x" + kAcute + "')"), 0);
    DataSet table;
    TQVTSQL bundle{&connection, &table};
    ASSERT_EQ(executor->SQLDataX("SELECT t, '" + kAcute + "' AS a FROM gw_direct", bundle), 0);
    EXPECT_EQ(bundle.Row, 1);
    EXPECT_EQ(table.field(0).asString(), "x&acute;");
    EXPECT_EQ(table.field(1).asString(), kAcute);
}

TEST_F(ShopDbTest, IdleDirectConnectionsCloseAfterTheirInterval) {
    useDirect();
    ASSERT_EQ(executor->SQLExec("SET @a = 1"), 0);
    runEvents(1500);
    ASSERT_EQ(executor->SQLExec("SET @a = 2"), 0);
    EXPECT_EQ(executor->SQLConnection1.openings(), 1);
    runEvents(2500);
    EXPECT_FALSE(executor->SQLConnection1.isConnected());
    ASSERT_EQ(executor->SQLExec("SET @a = 3"), 0);
    EXPECT_EQ(executor->SQLConnection1.openings(), 2);

    DataSet table;
    TQVTSQL bundle{&connection, &table};
    ASSERT_EQ(executor->SQLDataX("SELECT 1", bundle), 0);
    runEvents(1500);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(executor->xSQLConnection, nullptr);
}

TEST_F(ShopDbTest, SwitchingTheConnectionKindTakesEffectAtTheNextCall) {
    ASSERT_EQ(executor->SQLExec("DROP TABLE IF EXISTS gw_switch"), 0);
    ASSERT_EQ(executor->SQLExec("CREATE TABLE gw_switch (id INT PRIMARY KEY, t VARCHAR(20))"), 0);
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_switch VALUES (1, '" + kAcute + "')"), 0);
    useDirect();
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_switch VALUES (2, 'd')"), 0);
    EXPECT_EQ(executor->SQLExec("INSERT INTO gw_switch VALUES (2, 'd')"), -10);
    useGateway();
    EXPECT_EQ(executor->SQLExec("INSERT INTO gw_switch VALUES (2, 'd')"), 1062);
    EXPECT_EQ(ctx->errorList.lines(),
              (QStringList{"INSERT INTO gw_switch VALUES (2, 'd')",
                           "Fehlernr:1062 INSERT INTO gw_switch VALUES (2, 'd')"}));
    EXPECT_EQ(directValue("SELECT t FROM gw_switch WHERE id=1"), "&acute;");
}

TEST_F(ShopDbTest, RequestCounterAndWebStatus) {
    struct Recorder : ShopDbObserver {
        QStringList shown;
        int busy = 0;
        void showWebStatus(const QString& text) override { shown.append(text); }
        void setBusyCursor(bool on) override { busy += on ? 1 : -1; }
    } recorder;
    ShopGateway observed(*ctx, &recorder);
    int rows = 0;
    ASSERT_EQ(observed.ISQL("SELECT 1 AS x", rows), 0);
    EXPECT_EQ(observed.GatewayRequestCounter, 1);
    observed.webStatusVisible = true;
    ASSERT_EQ(observed.ISQL("SELECT 1 AS x", rows), 0);
    EXPECT_EQ(observed.GatewayRequestCounter, 3);
    ASSERT_EQ(recorder.shown.size(), 1);
    EXPECT_TRUE(recorder.shown[0].contains("debug=1"));
    EXPECT_FALSE(recorder.shown[0].contains(servers().dbPassword));
    EXPECT_EQ(recorder.busy, 0);
    EXPECT_EQ(observed.gatewayResult.names, QStringList{"x"});
}

TEST_F(ShopDbTest, ExternalTransferProgramGetsTheAddressAsOneArgument) {
    const QString answer = ctx->folders.TempDir + "test.htm";
    QFile script(ctx->folders.ProgramDir + "webtrans");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec curl -s -g -o \"$SHOPMOD_TEST_ANSWER\" \"$1\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("SHOPMOD_TEST_ANSWER", answer.toUtf8());
    gateway->GatewayTransport = ShopGateway::Transport::TransferProgram;
    ASSERT_EQ(executor->SQLExec("DROP TABLE IF EXISTS gw_prog"), 0);
    ASSERT_EQ(executor->SQLExec("CREATE TABLE gw_prog (t VARCHAR(40))"), 0);
    // Shell syntax in the SQL stays text: the program is never started through a shell.
    ASSERT_EQ(executor->SQLExec("INSERT INTO gw_prog VALUES ('$(touch x); `y` a&b')"), 0);
    EXPECT_EQ(directValue("SELECT t FROM gw_prog"), "$(touch x); `y` a&b");
    EXPECT_FALSE(QFile::exists(ctx->folders.ProgramDir + "x"));
    qunsetenv("SHOPMOD_TEST_ANSWER");
}

TEST_F(ShopDbTest, WaitsForASilentPeerEndOnStopOrTimeLimit) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held; // accepted and never answered
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (silent.hasPendingConnections())
            held.append(silent.nextPendingConnection());
    });
    ctx->settings.SQL_HTTP = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());

    StopAfter stop(*ctx, 10);
    ctx->pump = &stop;
    EXPECT_EQ(executor->SQLExec("DELETE FROM counter"), -10);
    EXPECT_TRUE(ctx->StopRequested);
    EXPECT_EQ(ctx->errorList.lines(), QStringList{"Fehlernr:-10 DELETE FROM counter"});

    ctx->pump = nullptr;
    ctx->StopRequested = false;
    ctx->errorList.clear();
    ctx->Unattended = true;
    ctx->settings.SQL_Wartezeit = 1;
    // The request went out: the shop may have run it.
    EXPECT_EQ(executor->SQLExec("DELETE FROM counter"), ShopResult::OutcomeUnknown);
    ASSERT_EQ(ctx->errorList.lines().size(), 2);
    EXPECT_TRUE(ctx->errorList.lines()[0].startsWith(
        "Der Shop hat nicht innerhalb von 1 Sekunden geantwortet: "));
    EXPECT_FALSE(ctx->errorList.lines()[0].contains(servers().dbPassword));
    EXPECT_EQ(ctx->errorList.lines()[1],
              "Ausgang unbekannt (keine Antwort rechtzeitig): DELETE FROM counter");
    qDeleteAll(held);
}

TEST_F(ShopDbTest, NavigatorTransportChecksTheOrderAnswer) {
    struct Recorder : ShopDbObserver {
        QList<bool> navigator;
        void showNavigator(bool shown) override { navigator.append(shown); }
    } recorder;
    {
        TestConnection shop = servers().connect(servers().shopDatabase);
        ASSERT_EQ(ShopScripts::run(
                      shop.db(), ShopScripts::schemaStatements(sourcePath("db/dbdelete.sql")) +
                                     ShopScripts::schemaStatements(sourcePath("db/dbschema.sql"))),
                  QStringList());
        shop.exec("INSERT INTO bestellungen (id, person, summe) VALUES (1, 7, 12.5)");
    }
    ShopGateway navigatorGateway(*ctx, &recorder);
    ctx->StopRequested = true; // this transport starts an operation of its own
    QStringList lines;
    EXPECT_TRUE(navigatorGateway.NavigatorWindowTransport(
        servers().httpUrl + "/order_send.php?email=bestellung@example.de", &lines, true));
    EXPECT_FALSE(ctx->StopRequested);
    EXPECT_TRUE(lines.join("\n").contains("###COUNT:1#"));
    EXPECT_FALSE(navigatorGateway.NavigatorWindowTransport(
        servers().httpUrl + "/order_send.php?email=kaputt", nullptr, true));
    EXPECT_EQ(recorder.navigator, (QList<bool>{true, false, true, false}));
    // Without the check any answer counts; the transport is also selectable for all SQL.
    navigatorGateway.GatewayTransport = ShopGateway::Transport::NavigatorWindow;
    int rows = 0;
    EXPECT_EQ(navigatorGateway.ISQL("SELECT 2 AS zwei", rows), 0);
    EXPECT_EQ(navigatorGateway.gatewayResult.columnTexts(0), QStringList{"2"});
}

// A large answer is held as the page and its cells, not as copies of its text: a query whose
// answer is some 50 MB runs through the real gateway into a table within a small multiple of
// that.
TEST_F(ShopDbTest, LargeAnswersAreReadInMemoryInProportion) {
    constexpr int kRows = 60000;
    const QString sql = QStringLiteral("SELECT seq AS nr, CONCAT('Artikel ', seq) AS name, "
                                       "REPEAT('Beschreibung ', 60) AS text FROM seq_1_to_%1")
                            .arg(kRows);
    EXPECT_TRUE(RunsWithinMemory(4 * 50, [&] {
        DataSet table;
        TQVTSQL bundle{nullptr, &table};
        if (executor->SQLDataX(sql, bundle) != 0 || table.recordCount() != kRows)
            return false;
        table.last();
        return table.fieldByName("name").asString() == QStringLiteral("Artikel %1").arg(kRows) &&
               table.fieldByName("text").asString().size() == 13 * 60;
    }));
    // The answer was as large as meant (the page stays in TempDir).
    EXPECT_GT(QFileInfo(gateway->answerFilePath()).size(), 45 * 1024 * 1024);
}

// Requests under way together buffer their answers within SQL_MaxAnswerMB beyond the one the
// caller takes first, however fast the server sends.
TEST_F(ShopDbTest, AnswersInFlightShareOneBudget) {
    constexpr qsizetype kAnswer = 3 * 1024 * 1024 / 2;
    CannedHttpServer big("###n:" + QByteArray(kAnswer, 'x') + "#<br>");
    ctx->settings.SQL_MaxAnswerMB = 2;
    HttpFetcher& fetcher = gateway->httpClient();
    std::vector<HttpFetcher::Id> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(
            fetcher.start(QUrl(big.url() + QStringLiteral("/?n=%1").arg(i)), nullptr, true));
    qint64 most = 0;
    size_t next = 0;
    QElapsedTimer waited;
    waited.start();
    // Answers are taken in order, as the executor takes them.
    while (next < ids.size() && waited.elapsed() < 20000) {
        fetcher.drive(5);
        most = qMax(most, fetcher.bufferedBytes());
        if (fetcher.finished(ids[next])) {
            const FetchOutcome outcome = fetcher.take(ids[next++]);
            EXPECT_EQ(outcome.status, FetchOutcome::Ok) << outcome.error.toStdString();
            EXPECT_EQ(outcome.body.size(), kAnswer + 10);
        }
    }
    EXPECT_EQ(next, ids.size());
    EXPECT_LE(most, 2 * 1024 * 1024 + kAnswer + 64 * 1024);
}

// Why the gateway could not run a statement, in the server's own words: the database refusing
// the login, an error page, a port nobody listens on. Never the password or the address's
// user info; the statement's own line stays as it is.
TEST_F(ShopDbTest, ConnectionFailuresCarryTheServersOwnText) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const QString wrongPassword = QStringLiteral("Falsch#Geheim&1");
    // A gateway that gives up with a page of its own, quoting what it was sent.
    CannedHttpServer dying("<html><head><title>db_check</title></head><body><p>Keine Verbindung "
                           "zur Datenbank: Anmeldung mit Falsch#Geheim&amp;1 "
                           "abgelehnt</p></body></html>");
    const struct {
        const char* name;
        QString http;
        QString password;
        int code;
        const char* says;
    } cases[] = {
        {"wrong password", servers().httpUrl, wrongPassword, 1045, "Access denied for user"},
        {"wrong path", servers().httpUrl + "/kein/shop", servers().dbPassword, -10,
         "HTTP 404 Not Found"},
        {"page without records", dying.url(), wrongPassword, -10,
         "antwortet: Keine Verbindung zur Datenbank: Anmeldung mit ***** abgelehnt"},
        {"refused port", QStringLiteral("http://shop:Geheim2@127.0.0.1:%1").arg(closedPort),
         wrongPassword, -10, "Connection refused"},
    };
    const QString sql = QStringLiteral("DELETE FROM gw_nirgends");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A shop that answered before would be asked again while it refuses.
        executor.reset();
        gateway = std::make_unique<ShopGateway>(*ctx);
        executor = std::make_unique<ShopSqlExecutor>(*ctx, *gateway);
        ctx->settings.SQL_HTTP = c.http;
        ctx->settings.SQL_Pass = c.password;
        ctx->errorList.clear();
        const QString failed = QStringLiteral("Fehlernr:%1 %2").arg(c.code).arg(sql);
        EXPECT_EQ(executor->SQLExec(sql), c.code);
        ASSERT_EQ(ctx->errorList.lines().size(), 2)
            << ctx->errorList.lines().join(u'\n').toStdString();
        EXPECT_TRUE(ctx->errorList.lines()[0].contains(QLatin1String(c.says)))
            << ctx->errorList.lines()[0].toStdString();
        EXPECT_EQ(ctx->errorList.lines()[1], failed);
        EXPECT_EQ(gateway->lastFailure(), ctx->errorList.lines()[0]);

        // Queued statements under way together: the same reason is not listed again.
        std::vector<int> codes;
        for (int lane = 1; lane <= 3; ++lane)
            executor->queueExec(sql, quint64(lane), [&](int code) { codes.push_back(code); });
        executor->flush();
        EXPECT_EQ(codes, std::vector<int>(3, c.code));
        EXPECT_EQ(ctx->errorList.lines().mid(2), (QStringList{failed, failed, failed}));

        // The settings window says it too.
        SilentPrompt prompt;
        ctx->setPrompt(&prompt);
        ShopDatabaseSetup setup(*ctx, *gateway, *executor);
        QStringList databases;
        EXPECT_FALSE(setup.listDatabases(setup.FormShow(), databases));
        ctx->setPrompt(nullptr);
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages[0].startsWith("Keine Verbindung zur Datenbank!\r"));
        EXPECT_TRUE(prompt.messages[0].contains(QLatin1String(c.says)));

        QStringList seen = ctx->errorList.lines();
        seen.append(prompt.messages);
        for (const QString& line : seen) {
            EXPECT_FALSE(line.contains(QLatin1String("Geheim"))) << line.toStdString();
            EXPECT_FALSE(line.contains(servers().dbPassword)) << line.toStdString();
        }
    }
}
