#pragma once

#include "transfer/RunSummary.h"
#include "transfer/TransferContext.h"
#include "transfer/TransferOptions.h"
#include "transfer/trust/ShopRowDigest.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class TransferObserver;

// Keys of one list of a reconciliation: how many, every one of them (the repair list takes them
// all), and the lowest few with what a merchant knows them by, for the report.
struct KeyList {
    qint64 count = 0;
    QList<qint64> all;            // every key, ascending
    QList<qint64> first;          // the lowest kept of them
    QHash<qint64, QString> names; // article number, group name or address number of keys in first
    static constexpr int kept = 50;

    // Takes every key of keys (in any order): counts and sorts them and keeps the lowest apart.
    void take(std::vector<qint64>& keys);
    // The names of the keys in first, as far as names holds them.
    void nameFrom(const QHash<qint64, QString>& names);
    // "T-00151 (151), 353, …": the kept keys, each with its name where one is known.
    QString text() const;
    QJsonObject toJson() const;
};

// One shop table against what should be in it.
struct TableReconciliation {
    QString kind;          // "articles", "product_groups", "addresses"
    QString table;         // the shop table
    bool complete = true;  // every query answered and every row was read
    qint64 selected = 0;   // rows the merchandise-management data puts into the shop
    qint64 inShop = 0;     // rows of the shop table that were compared
    qint64 written = 0;    // rows the run wrote or tried to write
    qint64 checked = 0;    // of them, found in the shop and compared value by value
    qint64 unverified = 0; // rows rewritten after the run's own statement by one for many rows
    KeyList missing;       // should be in the shop, are not
    KeyList surplus;       // are in the shop, should be gone
    KeyList differing;     // hold other values than the run wrote
    // "adressen": the kind (1 suppliers, 2 prospects) of listed keys that are not customers'.
    QHash<qint64, int> addressKinds;
    QStringList notes;

    bool differences() const {
        return !complete || missing.count || surplus.count || differing.count;
    }
};

// The reconciliation after a run.
struct ReconciliationResult {
    bool ran = false;
    QString skipped; // why it did not run
    QList<TableReconciliation> tables;
    qint64 durationMs = 0;

    // Something missing, too much, different, or not read completely.
    bool differences() const;
    QJsonObject toJson() const;
    QStringList reportLines() const;
};

// The reconciliation of a run: before the run it reads the column types of the shop tables
// `artikel`, `wgruppen` and `adressen`; while the run works, record() sees every statement as it
// is sent and keeps, per row written, only its key and a 64-bit digest of the values its
// statements carried (normalized by the shop column's type); after the run finish() compares
// the keys the merchandise-management data puts into the shop with the shop table's keys (read
// in pages), and the digests with what the shop now holds. It only reads: the run sends
// exactly the statements it would send without it.
class RunReconciliation {
public:
    RunReconciliation(AppContext& app, ShopSqlExecutor& shop, TQVTConnection& wawi,
                      const TransferOptions& options, TransferObserver& observer);
    RunReconciliation(const RunReconciliation&) = delete;
    RunReconciliation& operator=(const RunReconciliation&) = delete;

    // Before the run's first statement.
    void prepare();
    // A statement of the run, before it is sent.
    void record(const QString& sql);
    // After the run; skipped for a stopped or aborted run.
    ReconciliationResult finish(const RunSummary& run);

private:
    struct Entry {
        quint64 digest = 0;
        quint32 columns = 0; // index of the column set
        bool unverified = false;
    };
    struct Tracked {
        TransferKind kind;
        QString name;        // report name
        QString table;       // shop table
        QString key;         // its key column
        QString nameColumn;  // the shop column a merchant knows its rows by
        QStringList derived; // columns the run rewrites for many rows at once afterwards
        bool wanted = false;
        bool typesKnown = false;
        QHash<QString, ShopColumnType> types;
        QHash<qint64, Entry> entries;
        QList<QStringList> columnSets;
        QHash<QString, quint32> setIds;
        qint64 unreadable = 0; // statements on a row whose values could not be read
    };

    Tracked* tracked(const QString& table);
    void readTypes(Tracked& t);
    quint32 columnSet(Tracked& t, QStringList columns);
    void recordWrite(Tracked& t, const ShopWrite& w);
    TableReconciliation reconcile(Tracked& t);
    bool readShopKeys(Tracked& t, QSet<qint64>& keys, QHash<qint64, int>& kinds,
                      TableReconciliation& r);
    void readSelection(Tracked& t, QSet<qint64>& shopKeys, QHash<qint64, int>& kinds,
                       TableReconciliation& r);
    void compareWritten(Tracked& t, TableReconciliation& r);
    void readShopNames(Tracked& t, TableReconciliation& r);
    QString lastError(TransferKind kind) const;

    TransferOptions m_options;
    RunSummary m_summary; // the reconciliation's own queries
    TransferContext m_ctx;
    BackslashMode m_mode = BackslashMode::Escapes;
    std::array<Tracked, 3> m_tables;
};
