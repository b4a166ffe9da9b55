#pragma once

#include "transfer/RunSummary.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ShopSqlExecutor;
class SqlBackend;
class TQVTConnection;

// What a dry run ("Probelauf") held back: every shop statement with the kind of data and the
// action it belongs to, and every merchandise-management statement, in order.
struct DryRunRecord {
    struct Item {
        QString kind;   // TransferKindKey, "schema" for what no kind sent
        QString action; // "insert", "update", "remove", "other" or "query"
        QString sql;    // as it may be shown: passwords masked
        QString sent;   // as it would have been sent (never shown, never written)
    };
    QList<Item> shop;
    QStringList wawi; // as they may be shown: passwords masked

    void clear() {
        shop.clear();
        wawi.clear();
    }
};

// While it lives, nothing the run sends can change the shop or the merchandise-management
// database: the executor answers statements without sending them and the connection's
// backend holds writes back; both are recorded. Reads go through as usual.
class DryRunScope {
public:
    DryRunScope(ShopSqlExecutor& shop, TQVTConnection& wawi, DryRunRecord& record);
    ~DryRunScope();
    DryRunScope(const DryRunScope&) = delete;
    DryRunScope& operator=(const DryRunScope&) = delete;

private:
    ShopSqlExecutor& m_shop;
    TQVTConnection& m_wawi;
    std::unique_ptr<SqlBackend> m_original;
};

// The preview of a dry run: per kind (by its German caption) what would be inserted, updated
// and sent for removal (the run's own counts) with the statements that would be sent, then the
// held-back merchandise-management statements. withStatements false gives the counts only.
QStringList DryRunPreview(const RunSummary& summary, const DryRunRecord& record,
                          bool withStatements = true);
// The same as JSON: {"kinds":[{"kind","inserted","updated","removed","sent_for_removal",
// "statements":[...]}],
// "wawi_statements":[...]}.
QJsonObject DryRunJson(const RunSummary& summary, const DryRunRecord& record);
