// The shop's order script and its small pages, over plain HTTP. The order script works on the
// shop database that the served config.php names, so these tests own that database.

#include "HttpClient.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

namespace {

class OrderScriptTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        // The delete script runs before the schema script, so each test starts from an empty
        // schema. An empty list from run is expected.
        TestConnection db = servers().connect(servers().shopDatabase);
        EXPECT_EQ(ShopScripts::run(
                      db.db(), ShopScripts::schemaStatements(sourcePath("db/dbdelete.sql")) +
                                   ShopScripts::schemaStatements(sourcePath("db/dbschema.sql"))),
                  QStringList());
        // Orders 1 and 2 have no shipping fields and count as pending. Order 3 was already sent to
        // another address.
        db.exec("INSERT INTO bestellungen (id, person, datum, summe) VALUES "
                "(1, 4711, '2025-05-01 10:00:00', 19.90), (2, -3, '2025-05-02 11:00:00', 5.00)");
        db.exec("INSERT INTO bestellungen (id, person, summe, versandt_am, versandt_an) VALUES "
                "(3, 4711, 7.50, '2025-04-01 09:00:00', 'alt@example.com')");
    }

    HttpReply order(const QString& query) {
        return httpGet(servers().httpUrl + "/order_send.php?" + query);
    }

    QStringList sentTo() {
        // One line per order, "id:address:sent", with "-" for no address and 1 or 0 for a set
        // date. For example, "1:-:0" is order 1 untouched.
        return servers()
            .connect(servers().shopDatabase)
            .column(
                "SELECT CONCAT(id, ':', IFNULL(versandt_an, '-'), ':', versandt_am IS NOT NULL) "
                "FROM bestellungen ORDER BY id");
    }
};

TEST_F(OrderScriptTest, MarksThePendingOrdersAsSentToTheAddress) {
    // The address travels unencoded: its "+" stays a plus sign.
    const HttpReply first = order("email=bestellung+wawi@example.com&xxl=7");
    EXPECT_EQ(first.status, 200) << first.error.toStdString();
    EXPECT_TRUE(first.text().contains("###COUNT:2#")) << first.text().toStdString();
    EXPECT_TRUE(first.text().contains("###OK#"));
    // Only the two pending orders take the new address. Order 3 keeps its earlier address and
    // date.
    EXPECT_EQ(sentTo(), QStringList({"1:bestellung+wawi@example.com:1",
                                     "2:bestellung+wawi@example.com:1", "3:alt@example.com:1"}));

    // All orders are now marked, so a second run counts 0 and still answers OK.
    const HttpReply second = order("email=bestellung+wawi@example.com&xxl=8");
    EXPECT_TRUE(second.text().contains("###COUNT:0#")) << second.text().toStdString();
    EXPECT_TRUE(second.text().contains("###OK#"));
}

TEST_F(OrderScriptTest, WithoutAValidAddressNothingIsSent) {
    // The queries send, in turn: no address, an empty one, a lone encoded space, one without "@",
    // one with two, and one with markup.
    const QStringList queries = {"xxl=1",
                                 "email=&xxl=2",
                                 "email=%20&xxl=3",
                                 "email=keine-adresse&xxl=4",
                                 "email=a@b@example.com&xxl=5",
                                 "email=<b>x</b>@example.com&xxl=6"};
    for (const QString& query : queries) {
        const HttpReply reply = order(query);
        EXPECT_EQ(reply.status, 200) << query.toStdString();
        EXPECT_FALSE(reply.text().contains("###OK#")) << query.toStdString();
        EXPECT_FALSE(reply.text().contains("<b>x</b>")) << "shown escaped";
    }
    // Nothing was marked: both pending orders still show no address and no date.
    EXPECT_EQ(sentTo(), QStringList({"1:-:0", "2:-:0", "3:alt@example.com:1"}));
}

TEST_F(OrderScriptTest, AShopWithoutOrdersTableAnswersNoOk) {
    // The table is dropped after setup has filled it, so the script meets a shop database without
    // orders.
    servers().connect(servers().shopDatabase).exec("DROP TABLE bestellungen");
    const HttpReply reply = order("email=bestellung@example.com&xxl=1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.text().contains("###OK#")) << reply.text().toStdString();
    EXPECT_FALSE(reply.text().contains("###COUNT:")) << reply.text().toStdString();
}

class ShopPagesTest : public ServerTest {};

TEST_F(ShopPagesTest, AdminPageShowsTheShopAndItsDatabase) {
    const HttpReply reply = httpGet(servers().httpUrl + "/admin/index.php");
    EXPECT_EQ(reply.status, 200) << reply.error.toStdString();
    const QString page = reply.text();
    EXPECT_TRUE(page.contains("Verwaltung")) << page.toStdString();
    EXPECT_TRUE(page.contains("<th>Verbindung</th><td>OK")) << page.toStdString();
    EXPECT_TRUE(page.contains("<th>Datenbank</th><td>" + servers().shopDatabase + "</td>"))
        << page.toStdString();
    // The page names the database but must not show its password.
    EXPECT_FALSE(page.contains(servers().dbPassword));
}

TEST_F(ShopPagesTest, PhpInfoPageShowsPhpWithoutSecrets) {
    const HttpReply reply = httpGet(servers().httpUrl + "/module/phpinfo/phpinfo.php");
    EXPECT_EQ(reply.status, 200) << reply.error.toStdString();
    const QString page = reply.text();
    EXPECT_TRUE(page.contains("PHP Version")) << page.left(500).toStdString();
    EXPECT_TRUE(page.contains("mysqli"));
    EXPECT_FALSE(page.contains(servers().dbPassword));
    // Neither the database nor the FTP password may appear on the PHP information page.
    EXPECT_FALSE(page.contains(servers().ftpPassword));
}

} // namespace
