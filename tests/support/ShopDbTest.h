#pragma once

#include "core/DataSet.h"
#include "core/Settings.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopSqlExecutor.h"
#include "support/TestServers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A program context pointed at the test servers' shop database, with its own program and
// temporary folders, and the gateway and executor on top.
class ShopDbTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(home.isValid());
        qputenv("SHOPMOD_HOME", home.path().toUtf8());
        ctx = std::make_unique<AppContext>(home.filePath("registry.ini"));
        InitFolders(*ctx);
        qunsetenv("SHOPMOD_HOME");
        // Each test gets its own scratch folder: tests of several programs run at once.
        ctx->folders.TempDir = home.path() + "/tmp/";
        ForceFolder(ctx->folders.TempDir);
        ShopSettings& s = ctx->settings;
        s.SQL_Server = "HTML-Verbindung";
        s.SQL_HTTP = servers().httpUrl;
        s.SQL_Host = servers().dbHostPort();
        s.SQL_User = servers().dbUser;
        s.SQL_Pass = servers().dbPassword;
        s.SQL_Data = freshDatabase("gateway");
        gateway = std::make_unique<ShopGateway>(*ctx);
        executor = std::make_unique<ShopSqlExecutor>(*ctx, *gateway);
    }

    void useDirect() { ctx->settings.SQL_Server = "MySQL"; }
    void useGateway() { ctx->settings.SQL_Server = "HTML-Verbindung"; }

    // Runs a query directly and gives the first column of the first row.
    QString directValue(const QString& sql) {
        DataSet table;
        TQVTSQL bundle{&connection, &table};
        const QString kind = ctx->settings.SQL_Server;
        useDirect();
        const int result = executor->SQLDataX(sql, bundle);
        ctx->settings.SQL_Server = kind;
        EXPECT_EQ(result, 0) << sql.toStdString();
        if (result != 0 || table.isEmpty())
            return QString();
        table.first();
        return table.field(0).asString();
    }

    QTemporaryDir home;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<ShopGateway> gateway;
    std::unique_ptr<ShopSqlExecutor> executor;
    ShopConnection connection;
};
