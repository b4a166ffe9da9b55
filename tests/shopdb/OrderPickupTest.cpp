// The order pickup against the shop's order script and against answers it does not give.

#include "shopdb/OrderPickup.h"
#include "support/ShopDbTest.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

// Each test starts from a freshly built shop schema holding two unsent orders, ids 1 and 2, and
// collects every prompt text in prompt.messages.
class OrderPickupTest : public ShopDbTest {
protected:
    void SetUp() override {
        ShopDbTest::SetUp();
        // Returning early leaves ctx possibly unset, which is why TearDown checks it before
        // clearing the prompt.
        if (IsSkipped() || HasFatalFailure())
            return;
        ctx->setPrompt(&prompt);
        TestConnection shop = servers().connect(servers().shopDatabase);
        // Comparing with an empty list requires the schema scripts, delete first and then create,
        // to run without a single reported failure.
        ASSERT_EQ(ShopScripts::run(
                      shop.db(), ShopScripts::schemaStatements(sourcePath("db/dbdelete.sql")) +
                                     ShopScripts::schemaStatements(sourcePath("db/dbschema.sql"))),
                  QStringList());
        // These rows have versandt_am NULL, so pending() lists them until a pickup marks them
        // sent.
        shop.exec("INSERT INTO bestellungen (id, person, summe) VALUES (1, 7, 12.5), (2, 8, 3)");
    }
    void TearDown() override {
        // answerFolder stays empty unless a test called shopAnswering and did not clear it itself.
        if (!answerFolder.isEmpty())
            QDir(servers().shopDir + u'/' + answerFolder).removeRecursively();
        if (ctx)
            ctx->setPrompt(nullptr);
        ShopDbTest::TearDown();
    }

    // A shop folder of its own whose order script answers with page.
    QString shopAnswering(const QByteArray& page) {
        // A new UUID per call gives each case its own folder.
        answerFolder = "orders-" + QUuid::createUuid().toString(QUuid::Id128);
        const QString folder = servers().shopDir + u'/' + answerFolder;
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile script(folder + "/order_send.php");
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The page is placed inside a PHP single-quoted string, so a page given here must contain
        // no single quote.
        script.write("<?php echo '" + page + "';\n");
        return servers().httpUrl + u'/' + answerFolder;
    }

    // Returns the ids of orders not yet sent, ascending, as strings.
    QStringList pending() {
        return servers()
            .connect(servers().shopDatabase)
            .column("SELECT id FROM bestellungen WHERE versandt_am IS NULL ORDER BY id");
    }

    SilentPrompt prompt;
    QString answerFolder;
};

} // namespace

// The shop's real order script is used here, so the count of 2 comes from the two orders inserted
// in SetUp, and afterwards each of them carries the typed address in versandt_an.
TEST_F(OrderPickupTest, TheShopMailsItsOrdersToTheAddressAsTyped) {
    // "&" and "#" are allowed in a mail address and must not change the request.
    const QString mail = "best&ell#ung+1@example.de";
    ctx->settings.OrderMail = mail;
    const OrderPickupResult result = Action_GetOrdersExecute(*ctx, *gateway, true);
    EXPECT_EQ(result.status, OrderPickupResult::Sent);
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(prompt.messages,
              QStringList({"Es wurden 2 Bestellungen wurden an " + mail + " versendet"}));
    EXPECT_EQ(pending(), QStringList());
    EXPECT_EQ(servers()
                  .connect(servers().shopDatabase)
                  .column("SELECT DISTINCT versandt_an FROM bestellungen"),
              QStringList({mail}));
    // Nothing pending any more: the shop confirms with a count of 0.
    prompt.messages.clear();
    // With nothing pending the run still succeeds with exit status 0, reports only to the log and
    // shows no prompt.
    EXPECT_EQ(RunOrderPickup(*ctx, *gateway), 0);
    EXPECT_EQ(prompt.messages, QStringList());
    EXPECT_TRUE(ctx->log.entries().last().text.startsWith("Es wurden 0 Bestellungen"));
}

TEST_F(OrderPickupTest, AnswersDecideTheOutcome) {
    struct Case {
        const char* name;
        QByteArray page;
        OrderPickupResult::Status status;
        int count;
        int exitStatus;
    };
    // Only the OK marker makes a pickup Sent; a count alone is Failed with count 0, and a count
    // after OK is taken as 12. Exit status is 0 for Sent and 1 for Failed.
    const Case cases[] = {
        {"OK without a count", "<p>fertig</p>###OK#<br>", OrderPickupResult::Sent, 0, 0},
        {"count without OK", "###COUNT:4#<br>Fehler", OrderPickupResult::Failed, 0, 1},
        {"count after OK", "###OK#<br>\n###COUNT:12#", OrderPickupResult::Sent, 12, 0},
    };
    ctx->settings.OrderMail = "bestellung@example.de";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->settings.SQL_HTTP = shopAnswering(c.page);
        prompt.messages.clear();
        const OrderPickupResult result = Action_GetOrdersExecute(*ctx, *gateway, true);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.count, c.count);
        ASSERT_EQ(prompt.messages.size(), 1);
        if (c.status == OrderPickupResult::Failed) {
            // The message names the shop address and then the full request, in which "@" travels
            // as %40.
            EXPECT_EQ(prompt.messages[0],
                      "Es ist ein Einstellungsfehler aufgetreten, prüfen Sie den Shoppoition im "
                      "Netz\r" +
                          ctx->settings.SQL_HTTP + "\r" + ctx->settings.SQL_HTTP +
                          "/order_send.php?email=bestellung%40example.de");
        }
        prompt.messages.clear();
        EXPECT_EQ(RunOrderPickup(*ctx, *gateway), c.exitStatus);
        EXPECT_EQ(prompt.messages, QStringList());
        // The folder is removed here so the next case's call writes a fresh one.
        QDir(servers().shopDir + u'/' + answerFolder).removeRecursively();
    }
    answerFolder.clear();
    // The fake scripts never touch the database, so both orders are still pending after all cases.
    EXPECT_EQ(pending(), QStringList({"1", "2"}));
}

TEST_F(OrderPickupTest, ABlankAddressSendsNothing) {
    // An address of only spaces counts as none: no request leaves, the request counter stays put
    // and the exit status is 2.
    ctx->settings.OrderMail = "   ";
    const int requests = gateway->GatewayRequestCounter;
    EXPECT_EQ(Action_GetOrdersExecute(*ctx, *gateway, true).status, OrderPickupResult::NoAddress);
    EXPECT_EQ(prompt.messages, QStringList({"Bitte geben Sie die Ordermail ein"}));
    prompt.messages.clear();
    EXPECT_EQ(RunOrderPickup(*ctx, *gateway), 2);
    EXPECT_EQ(prompt.messages, QStringList());
    EXPECT_EQ(gateway->GatewayRequestCounter, requests);
    EXPECT_EQ(pending(), QStringList({"1", "2"}));
}

TEST_F(OrderPickupTest, AShopThatDoesNotAnswerFails) {
    ctx->settings.OrderMail = "bestellung@example.de";
    // A path with no order script yields exit status 1 and an error-level log entry, and leaves
    // the orders pending.
    ctx->settings.SQL_HTTP = servers().httpUrl + "/kein-shop";
    EXPECT_EQ(RunOrderPickup(*ctx, *gateway), 1);
    EXPECT_EQ(ctx->log.entries().last().level, LogLevel::Error);
    EXPECT_EQ(pending(), QStringList({"1", "2"}));
}
