#pragma once

// The address, payment-type and special-price transfers on the servers: a fresh shop database
// and a fresh copy of the demo merchandise-management data of their own, client 1 active.

#include "CatalogueTestSupport.h"

class WaWiTransferTest : public CatalogueTest {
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
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        useDemoWawi();
        ctx->client.MainCurrency = QStringLiteral("DM");
        ctx->client.EuroCurrency = QStringLiteral("EUR");
        ctx->client.EuroSwitch = true;
        ctx->folders.PageSize = 2; // pages of three rows
        ctx->folders.LimitKeyword = QStringLiteral("LIMIT");
    }

    // Path 0: the gateway on the databases of the set-up; path 1: the direct connection on a
    // fresh shop database and a fresh copy of the demo data.
    void usePath(int path) {
        if (path == 0) {
            useGateway();
            return;
        }
        switchShopDatabase("direct");
        useDemoWawi();
        useDirect();
    }

    TestConnection shopDb() { return servers().connect(ctx->settings.SQL_Data); }
    TestConnection wawiDb() { return servers().connect(wawiDatabase); }
};
