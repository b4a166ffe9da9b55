// The direct connection to the shop's MySQL server, refused by the real server: the reason is
// the server's own, told once, never with the password.

#include "core/ConnectFailure.h"
#include "support/ShopDbTest.h"

namespace {

class ShopConnectionTest : public ShopDbTest {};

} // namespace

TEST(ConnectFailureTest, SystemNumbersGetTheirText) {
    const struct {
        QString text;
        int code;
        QString password, expected;
    } cases[] = {
        {"Can't connect to server on '127.0.0.1' (111)", 2002, "",
         "Fehlernr:2002 Can't connect to server on '127.0.0.1' (111 Connection refused)"},
        {"Can't connect to server on '127.0.0.1' (115)", 2002, "",
         "Fehlernr:2002 Can't connect to server on '127.0.0.1' (115: Verbindung abgewiesen oder "
         "keine Antwort)"},
        {"Unknown server host 'x.invalid' (-2)", 2005, "",
         "Fehlernr:2005 Unknown server host 'x.invalid' (-2 Name or service not known)"},
        {"Access denied for user 'u'@'h' (using password: YES)", 1045, "",
         "Fehlernr:1045 Access denied for user 'u'@'h' (using password: YES)"},
        {"Login failed: PWD=geheim7", 0, "geheim7", "Login failed: PWD=*****"},
        {"", 0, "", "ohne Angabe des Grundes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectFailureText(c.text, c.code, c.password), c.expected);
}

TEST_F(ShopConnectionTest, RefusedConnectionSaysWhyOnce) {
    useDirect();
    const ShopSettings good = ctx->settings;
    const struct {
        const char* what;
        std::function<void(ShopSettings&)> change;
        QString says;
    } cases[] = {
        {"wrong password", [](ShopSettings& s) { s.SQL_Pass = "falsch-geheim-4711"; },
         "Fehlernr:1045 Access denied for user"},
        {"unknown database", [](ShopSettings& s) { s.SQL_Data = "gibtsnicht_shop"; },
         "Fehlernr:1049 Unknown database 'gibtsnicht_shop'"},
        {"nobody listens", [](ShopSettings& s) { s.SQL_Host = "127.0.0.1:1"; }, "Can't connect"},
        {"host not found", [](ShopSettings& s) { s.SQL_Host = "shopdb.invalid"; },
         "Unknown server host 'shopdb.invalid'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx->settings = good;
        c.change(ctx->settings);
        ctx->log.clear();
        ShopSqlExecutor executor(*ctx, *gateway);
        EXPECT_NE(executor.SQLExec("UPDATE version SET version=version"), 0);
        EXPECT_NE(executor.SQLExec("UPDATE version SET version=version"), 0);
        QStringList told;
        for (const LogEntry& entry : ctx->log.entries())
            if (entry.text.startsWith("Keine Verbindung zur Shop-Datenbank"))
                told.append(entry.text);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told.first().contains(c.says)) << told.first().toStdString();
        EXPECT_FALSE(told.first().contains(good.SQL_Pass));
        EXPECT_FALSE(told.first().contains("falsch-geheim-4711"));
    }
    // The settings window's connection test gets the same text.
    ShopConnection direct;
    ShopSettings wrong = good;
    wrong.SQL_Pass = "falsch-geheim-4711";
    QString error;
    EXPECT_FALSE(direct.connect(wrong, &error));
    EXPECT_TRUE(error.contains("Access denied")) << error.toStdString();
    EXPECT_FALSE(error.contains("falsch-geheim-4711"));
    EXPECT_TRUE(direct.connect(good, &error)) << error.toStdString();
}
