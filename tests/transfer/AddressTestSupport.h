#pragma once

// The address, payment-type and special-price transfers on the servers: a fresh shop database
// and a fresh copy of the demo merchandise-management data of their own, client 1 active.

#include "TransferTestSupport.h"

class WaWiTransferTest : public TransferServerTest {
public:
    // Nothing ticked but what the test ticks; all rows, whatever their date.
    static TransferOptions Nothing() {
        TransferOptions o;
        o.addressChanges = false;
        o.pictures = false;
        o.dateMode = DateMode::AllData;
        return o;
    }

protected:
    void SetUp() override {
        TransferServerTest::SetUp();
        if (IsSkipped())
            return;
        wawiDatabase = freshWawiDatabase(QStringLiteral("wawi"));
        wawi->SetConnectionString(
            QStringLiteral("Driver={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;"
                           "PWD=%5;OPTION=3;")
                .arg(servers().dbHost)
                .arg(servers().dbPort)
                .arg(wawiDatabase, servers().dbUser, servers().dbPassword));
        QString error;
        ASSERT_TRUE(wawi->Open(&error)) << error.toStdString();
        ctx->settings.ActiveClient = 1;
        ctx->client.MainCurrency = QStringLiteral("DM");
        ctx->client.EuroCurrency = QStringLiteral("EUR");
        ctx->client.EuroSwitch = true;
        ctx->folders.PageSize = 2; // pages of three rows
        ctx->folders.LimitKeyword = QStringLiteral("LIMIT");
    }

    TestConnection shopDb() { return servers().connect(ctx->settings.SQL_Data); }
    TestConnection wawiDb() { return servers().connect(wawiDatabase); }

    void runOnce(const TransferOptions& options) {
        ASSERT_EQ(run->start(options), WaWiShopRun::StartResult::Finished);
    }

    QString wawiDatabase;
};
