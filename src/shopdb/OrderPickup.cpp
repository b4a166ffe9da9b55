/*
 * Asks the shop, through the gateway's navigator-window transport, to mail its pending orders to
 * the configured order mail address, and reports the outcome on screen or only in the log.
 * Action_GetOrdersExecute builds the request with OrderRequest, reads the reported order count
 * from the answer with OrderCount and takes its wording from OrderMessages. RunOrderPickup runs
 * the silent variant and turns the resulting status into an exit code.
 */
#include "shopdb/OrderPickup.h"

#include "core/TextUtils.h"
#include "shopdb/ShopGateway.h"

#include <QUrl>

namespace {

const QString kPickupLogSource = QStringLiteral("Bestellungen abholen");
const QString kCountRecord = QStringLiteral("###COUNT:");

} // namespace

QString OrderMessages::noAddress() {
    return QStringLiteral("Bitte geben Sie die Ordermail ein");
}

QString OrderMessages::sent(int count, const QString& mail) {
    return QStringLiteral("Es wurden %1 Bestellungen wurden an %2 versendet").arg(count).arg(mail);
}

QString OrderMessages::failed(const QString& shopAddress, const QString& request) {
    return QStringLiteral("Es ist ein Einstellungsfehler aufgetreten, prüfen Sie den Shoppoition "
                          "im Netz\r") +
           shopAddress + u'\r' + request;
}

QString OrderRequest(const QString& shopAddress, const QString& orderMail) {
    // Encoded whole: an "&" or "#" in the address must not end the parameter.
    return shopAddress + QStringLiteral("/order_send.php?email=") +
           QString::fromLatin1(QUrl::toPercentEncoding(orderMail.trimmed()));
}

int OrderCount(const QString& answer) {
    const qsizetype at = answer.indexOf(kCountRecord);
    if (at < 0)
        return 0;
    // Everything after the first marker, following lines included, is handed to TextToInt, so the
    // count is whatever that function reads from the start of this remainder.
    return static_cast<int>(TextToInt(answer.mid(at + kCountRecord.size())));
}

OrderPickupResult Action_GetOrdersExecute(AppContext& ctx, ShopGateway& gateway,
                                          bool withMessages) {
    OrderPickupResult result;
    const ShopSettings& s = ctx.settings;
    // A blank or whitespace-only address ends here with the default status NoAddress and an empty
    // request, before anything is sent to the shop.
    if (s.OrderMail.trimmed().isEmpty()) {
        if (withMessages)
            ctx.prompt().showMessage(OrderMessages::noAddress());
        else
            ctx.log.warning(kPickupLogSource, OrderMessages::noAddress());
        return result;
    }
    result.request = OrderRequest(s.SQL_HTTP, s.OrderMail);
    QStringList memo;
    // memo receives the answer lines; they are joined with CR LF below so that OrderCount searches
    // the whole answer, whichever line carries the count.
    if (gateway.NavigatorWindowTransport(result.request, &memo, true)) {
        result.status = OrderPickupResult::Sent;
        result.count = OrderCount(memo.join(QLatin1String("\r\n")));
        const QString text = OrderMessages::sent(result.count, s.OrderMail);
        if (withMessages)
            ctx.prompt().showMessage(text);
        else
            ctx.log.info(kPickupLogSource, text);
    } else {
        result.status = OrderPickupResult::Failed;
        const QString text = OrderMessages::failed(s.SQL_HTTP, result.request);
        if (withMessages)
            ctx.prompt().showMessage(text);
        else
            ctx.log.error(kPickupLogSource, QString(text).replace(u'\r', u' '));
    }
    return result;
}

int RunOrderPickup(AppContext& ctx, ShopGateway& gateway) {
    switch (Action_GetOrdersExecute(ctx, gateway, false).status) {
    case OrderPickupResult::Sent:
        return 0;
    case OrderPickupResult::Failed:
        return 1;
    // NoAddress falls through to exit status 2, as does any status value not listed here.
    case OrderPickupResult::NoAddress:
        break;
    }
    return 2;
}
