#pragma once

// Tables and queries against the real MariaDB of the test servers: a connection of the layer
// whose backend notes what it is asked to run.

#include "WaWiTestSupport.h"
#include "support/TestServers.h"
#include "wawi/QtSqlBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The real backend, noting every statement; it can also fail the next bound writes (as a
// driver whose own write fails) and run something right after a bound write succeeded.
class ObservedBackend : public QtSqlBackend {
public:
    bool select(const QString& sql, const RowReceiver& receiver, QString* error) override {
        statements.append(sql);
        return QtSqlBackend::select(sql, receiver, error);
    }
    bool execute(const QString& sql, int* rowsAffected, QString* error) override {
        statements.append(sql);
        return QtSqlBackend::execute(sql, rowsAffected, error);
    }
    bool executeBound(const QString& sql, const QVariantList& values, int* rowsAffected,
                      QString* error) override {
        statements.append(sql);
        if (failBound > 0) {
            --failBound;
            *error = QStringLiteral("Der Treiber konnte die Zeile nicht schreiben");
            return false;
        }
        const bool ok = QtSqlBackend::executeBound(sql, values, rowsAffected, error);
        if (ok && afterBound)
            std::exchange(afterBound, nullptr)();
        return ok;
    }

    QStringList statements;
    int failBound = 0;
    std::function<void()> afterBound; // runs once
};

class MySqlTest : public ServerTest {
protected:
    void connectTo(const QString& database) {
        auto backend = std::make_unique<ObservedBackend>();
        observed = backend.get();
        conn = std::make_unique<TQVTConnection>(test.ctx, std::move(backend));
        conn->setClock(&clock);
        conn->SetConnectionString(connectionString(database));
        QString error;
        ASSERT_TRUE(conn->Open(&error)) << error.toStdString();
    }

    // The ADO connection string the merchandise-management program stores for database.
    QString connectionString(const QString& database) const {
        return QStringLiteral("Driver={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;"
                              "UID=%4;PWD=%5;OPTION=3;")
            .arg(servers().dbHost)
            .arg(servers().dbPort)
            .arg(database, servers().dbUser, servers().dbPassword);
    }

    TestContext test;
    FakeClock clock;
    ObservedBackend* observed = nullptr;
    std::unique_ptr<TQVTConnection> conn;
};

// Each test on a database of its own, named after the test: a copy of the demo
// merchandise-management data, or an empty one.
template <bool DemoData> class FreshDatabaseTest : public MySqlTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        const QString tag =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        database = DemoData ? freshWawiDatabase(tag) : freshDatabase(tag);
        connectTo(database);
    }

    TestConnection db() { return servers().connect(database); }

    QString database;
};
