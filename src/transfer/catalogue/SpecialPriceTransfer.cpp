/*
 * Transfers special prices from the merchandise-management discount table into the shop table
 * "sonderpreise". Addresses are first mapped to their client. The discount rows are then read: all
 * of them on a complete run or outside Since mode, otherwise those updated since the effective
 * date plus the keys StepRepairs has queued again. Rows of the active client become one inserted
 * shop row each, with shop columns mapped to table fields by fieldFor. On an incremental run the
 * matching shop row is deleted before each insert, and failures are charged to the price's key so
 * a later run resends it.
 */
#include "transfer/catalogue/SpecialPriceTransfer.h"

#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/addresses/AddressTransfer.h"
#include "transfer/catalogue/SideDataTransfer.h"
#include "transfer/trust/RepairList.h"
#include "wawi/QVTQuery.h"

#include <QHash>
#include <QScopeGuard>

#include <limits>

namespace {

const QString kSpecialPriceTable = QStringLiteral("sonderpreise");
const TransferKind kSpecialPriceKind = TransferKind::SpecialPrices;

// The discount-table field a shop column takes its value from.
QString fieldFor(const QString& column) {
    static const QHash<QString, QString> mapped = {
        {QStringLiteral("kfmadr"), QStringLiteral("Adresse")},
        {QStringLiteral("kfmart"), QStringLiteral("Art")},
        {QStringLiteral("kfmwg"), QStringLiteral("Warengruppe")},
        {QStringLiteral("kunde"), QStringLiteral("Adresse")},
        {QStringLiteral("wgruppe"), QStringLiteral("Warengruppe")},
    };
    // The lookup is case-insensitive on the column; unmapped names pass through as they are.
    // "KUNDE" reads "Adresse", and "artikel" reads "artikel".
    return mapped.value(column.toLower(), column);
}

// The client of every address, by its key.
QHash<qint64, qint64> addressClients(TransferContext& ctx) {
    QHash<qint64, qint64> clients;
    TQVTTable addresses(&ctx.wawi, QStringLiteral("TBL_Kunden"));
    addresses.SetTableName(QStringLiteral("Adressen.DB"));
    ClearTableConditions(addresses);
    addresses.xMaxRecords = -1;
    addresses.xForwardOnly = true; // read once from front to back
    addresses.Open();
    const Field& client = addresses.fieldByName(QStringLiteral("Mandant"));
    for (addresses.first(); !addresses.eof(); addresses.next())
        clients.insert(addresses.field(0).asInteger(), client.asInteger());
    addresses.Close();
    return clients;
}

QString wholeNumber(const TQVTTable& table, const char* name) {
    // Integer text lets the DELETE compare numbers without quotes.
    return QString::number(table.fieldByName(QString::fromLatin1(name)).asInteger());
}

} // namespace

void Sonderpreise_Transfer(TransferContext& ctx) {
    KindTimer timer(ctx.summary, kSpecialPriceKind);
    ctx.status(QStringLiteral("Sonderpreise"));
    const QHash<qint64, qint64> clients = addressClients(ctx);
    const qint64 activeClient = ctx.app.settings.ActiveClient;

    TQVTTable prices(&ctx.wawi, QStringLiteral("Tbl_Rabatt"));
    prices.SetTableName(QStringLiteral("Rabatt.DB"));
    ClearTableConditions(prices);
    StepRepairs repairs(ctx, QStringLiteral("special_prices"), {kSpecialPriceKind});
    if (!ctx.complete() && ctx.options.dateMode == DateMode::Since) {
        // A MySQL server gets the ISO date; other servers get the table's own date text.
        const QString date = prices.GetSERVER_TYPE() == ServerType::MySql
                                 ? ctx.effectiveDate.toString(QStringLiteral("yyyy-MM-dd"))
                                 : DateToTableText(&prices, ctx.effectiveDate, ctx.app.locale);
        prices.SQL_WHERE = QStringLiteral("([Update]>='") + date + QStringLiteral("')");
        // Special prices earlier runs could not bring into the shop go again, by their key (the
        // first field); without the table's definitions they wait for a later run.
        const DefinitionTable* definitions = nullptr;
        // The table's definitions are created only when repairs are pending, since they are needed
        // only for the repair condition.
        if (!repairs.sendNow().isEmpty()) {
            prices.XADOTable_Create();
            definitions = prices.XADOTable();
        }
        const QString repair =
            definitions && !definitions->fieldDefs.isEmpty()
                ? repairs.keyCondition(u'[' + definitions->fieldDefs.first().name + u']')
                : QString();
        // Both conditions are combined with OR, so a queued key is read even when its date is
        // older.
        if (!repair.isEmpty())
            prices.SQL_WHERE = u'(' + prices.SQL_WHERE + QStringLiteral(" OR ") + repair + u')';
    } else {
        // Every special price is read.
        repairs.sendNow(std::numeric_limits<int>::max());
    }
    prices.xMaxRecords = -1;
    prices.xForwardOnly = true; // read once from front to back
    prices.Open();
    // The condition is cleared once the table is open, so it does not stay on the table object.
    prices.SQL_WHERE.clear();

    // A complete run removes only rows whose kunde is greater than -1.
    if (ctx.complete())
        ctx.exec(kSpecialPriceKind, Statement::Remove,
                 QStringLiteral("DELETE FROM sonderpreise where kunde>-1"), 0);
    const ShopColumns shop = ctx.readColumns(kSpecialPriceKind, kSpecialPriceTable, ctx.QVTSQL);
    if (!shop.ok)
        throw DataSetError(QStringLiteral("Die Spalten der Tabelle sonderpreise sind nicht "
                                          "lesbar"));
    const BackslashMode mode = ctx.backslashMode();
    const Field* ownClient = prices.findField(QStringLiteral("Mandant"));
    const int total = prices.recordCount();
    int counted = 0;
    for (prices.first(); !prices.eof() && !ctx.stopRequested(); prices.next()) {
        // A special price whose statements fail, wholly or in part, goes again next time.
        const qint64 key = prices.field(0).asInteger();
        const int failures = repairs.failuresSoFar();
        // The guard runs on every exit from the iteration, including continue. Only failures
        // counted during this price are charged to its key.
        const auto note = qScopeGuard([&] {
            const int own = repairs.failuresSoFar() - failures;
            if (own > 0)
                repairs.failed(key, own);
        });
        ctx.countRead(kSpecialPriceKind);
        const qint64 address = prices.fieldByName(QStringLiteral("Adresse")).asInteger();
        const bool category = prices.fieldByName(QStringLiteral("Art")).asInteger() > 0;
        const auto client = clients.constFind(address);
        // A price of -1 with a discount of 0 counts as unpriced and is skipped.
        const bool priced = prices.fieldByName(QStringLiteral("Preis")).asFloat() >= 0 ||
                            prices.fieldByName(QStringLiteral("Rabatt")).asFloat() != 0;
        // An address without a known client is skipped unless the row is a category price.
        if ((client == clients.constEnd() && !category) || !priced) {
            ctx.countSkipped(kSpecialPriceKind);
            continue;
        }
        // Only the active client's customers; a category price of another client (where the
        // table names the client) is not this shop's either.
        const bool ours =
            category ? !ownClient || ownClient->isNull() || ownClient->asInteger() == activeClient
                     : client.value() == activeClient;
        if (!ours) {
            ctx.countSkipped(kSpecialPriceKind);
            ctx.progress(++counted, total);
            continue;
        }
        if (!ctx.complete()) {
            const double quantity = prices.fieldByName(QStringLiteral("Menge")).asFloat();
            // The old row is matched by customer, article, group and quantity; a quantity of 2.5
            // is written as "2.5".
            ctx.exec(kSpecialPriceKind, Statement::Remove,
                     QStringLiteral("DELETE FROM sonderpreise WHERE kunde=") +
                         wholeNumber(prices, "Adresse") + QStringLiteral(" and artikel=") +
                         wholeNumber(prices, "Artikel") + QStringLiteral(" and wgruppe=") +
                         wholeNumber(prices, "Warengruppe") + QStringLiteral(" and menge=") +
                         QString::number(quantity, 'g', 6),
                     0);
        }
        StatementBuilder row(mode);
        // The loop starts at 1, so the shop's first column is never written.
        for (int c = 1; c < shop.columns.size(); ++c) {
            const FieldDef& column = shop.columns[c];
            const Field* field = prices.findField(fieldFor(column.name));
            // A column without a matching field is left to the shop's default.
            if (!field)
                continue;
            const bool numeric = IsNumericShopColumn(column.type);
            const QString value = ShopFieldText(*field, numeric);
            // An empty number is 0 here, never NULL.
            if (numeric)
                row.addLiteral(column.name, value.trimmed().isEmpty()
                                                ? QStringLiteral("0")
                                                : ShopNumberLiteral(value, mode));
            else if (value.isEmpty())
                row.addLiteral(column.name, QStringLiteral("NULL"));
            else
                row.addQuoted(column.name, value);
        }
        // The insert's result is not examined here; the scope guard sees any failure that repairs
        // counted.
        ctx.exec(kSpecialPriceKind, Statement::Insert, row.insertStatement(kSpecialPriceTable));
        ctx.progress(++counted, total);
    }
    prices.Close();
    // These clean-ups run on every run, after the loop, and remove rows with neither customer nor
    // category, and rows with neither group nor article.
    ctx.exec(kSpecialPriceKind, Statement::Remove,
             QStringLiteral("DELETE FROM sonderpreise WHERE kunde=0 and kfmart=0"), 0);
    ctx.exec(kSpecialPriceKind, Statement::Remove,
             QStringLiteral("DELETE FROM sonderpreise WHERE wgruppe=0 and artikel=0"), 0);
    // A failure of the clean-up has no special price to list: the entry then does not cover it.
    repairs.finish();
}
