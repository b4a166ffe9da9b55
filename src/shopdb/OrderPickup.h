#pragma once

#include "core/AppContext.h"

#include <QString>

class ShopGateway;

// Asking the shop to mail its pending orders to the order mail address ("order_send.php" in
// the shop folder, through the navigator window's transport).
struct OrderPickupResult {
    enum Status {
        NoAddress, // no order mail address: nothing was sent
        Sent,      // the shop answered "###OK#"
        Failed     // no answer, aborted, or no "###OK#"
    };
    Status status = NoAddress;
    int count = 0;   // orders the shop reports as sent
    QString request; // the request text (the address is percent-encoded)
};

namespace OrderMessages {
QString noAddress();
QString sent(int count, const QString& mail);
QString failed(const QString& shopAddress, const QString& request);
} // namespace OrderMessages

// The request text for the order script.
QString OrderRequest(const QString& shopAddress, const QString& orderMail);
// The number after the first "###COUNT:" of an answer; 0 without one.
int OrderCount(const QString& answer);

// Action_GetOrdersExecute. With messages (a user's click) the outcome is shown; without (the
// silent call) it is only logged.
OrderPickupResult Action_GetOrdersExecute(AppContext& ctx, ShopGateway& gateway, bool withMessages);

// "-ORDER": the silent order pickup. The exit status: 0 the orders were sent, 1 the shop did
// not confirm, 2 nothing could run (no order mail address).
int RunOrderPickup(AppContext& ctx, ShopGateway& gateway);
