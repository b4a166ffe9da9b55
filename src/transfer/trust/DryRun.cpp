/*
 * Makes a run unable to change either database and records what it would have written, then
 * renders that record. DryRunScope installs a callback on the shop executor that turns each
 * statement into a DryRunRecord::Item. It also swaps the merchandise-management connection's
 * backend for HoldBackBackend, which passes reads and SET statements through and records every
 * other statement. The destructor restores both. DryRunPreview and DryRunJson then walk the
 * transfer kinds in enum order and pair each kind's counts from the run summary with the items
 * recorded for it.
 */
#include "transfer/trust/DryRun.h"

#include "shopdb/ShopSqlExecutor.h"
#include "wawi/QVTConnection.h"
#include "wawi/SqlBackend.h"

#include <QJsonArray>

namespace {

// Reads go to the real backend; statements are recorded and reported as done for one row,
// masked as they are recorded: the values hidden then (a customer's password) are revealed
// again before anyone reads the record.
class HoldBackBackend : public SqlBackend {
public:
    // inner is the backend DryRunScope keeps in m_original while this wrapper is installed. The
    // mask is held by reference, so each statement is masked with whatever the mask holds at the
    // moment it is recorded.
    HoldBackBackend(SqlBackend& inner, DryRunRecord& record, const SecretMask& mask)
        : m_inner(inner), m_record(record), m_mask(mask) {}

    bool open(const DriverSettings& settings, QString* error) override {
        return m_inner.open(settings, error);
    }
    void close() override { m_inner.close(); }
    bool isOpen() const override { return m_inner.isOpen(); }
    bool select(const QString& sql, const RowReceiver& receiver, QString* error) override {
        return m_inner.select(sql, receiver, error);
    }
    // Leading blanks and case are ignored, so " set names ..." goes through. Anything else sent by
    // execute, even a query, is only recorded.
    bool execute(const QString& sql, int* rowsAffected, QString* error) override {
        // Session settings change no data and the reads after them may need them.
        if (sql.trimmed().startsWith(QLatin1String("SET "), Qt::CaseInsensitive))
            return m_inner.execute(sql, rowsAffected, error);
        m_record.wawi.append(m_mask.apply(sql));
        if (rowsAffected)
            *rowsAffected = 1;
        return true;
    }
    bool executeBound(const QString& sql, const QVariantList& values, int* rowsAffected,
                      QString*) override {
        // Bound values are appended in order after " -- ", with NULL for null values, so each
        // statement stays one line; the mask runs over statement and values together.
        QStringList shown;
        for (const QVariant& value : values)
            shown.append(value.isNull() ? QStringLiteral("NULL") : value.toString());
        m_record.wawi.append(
            m_mask.apply(sql + QStringLiteral(" -- ") + shown.join(QStringLiteral(", "))));
        if (rowsAffected)
            *rowsAffected = 1;
        return true;
    }
    bool fieldDefinitions(const QString& table, FieldDefs* fields, QString* error) override {
        return m_inner.fieldDefinitions(table, fields, error);
    }
    bool indexDefinitions(const QString& table, ServerType serverType, IndexDefs* indexes,
                          QString* error) override {
        return m_inner.indexDefinitions(table, serverType, indexes, error);
    }
    bool tableNames(QStringList* names, QString* error) override {
        return m_inner.tableNames(names, error);
    }
    bool restoreSession(QString* error) override { return m_inner.restoreSession(error); }

private:
    SqlBackend& m_inner;
    DryRunRecord& m_record;
    const SecretMask& m_mask;
};

// The label is split at its first blank: "k insert" gives kind "k" and action "insert". An empty
// label goes under the schema kind with action "other". A label without a blank keeps the whole
// label as its kind, since left(-1) returns everything, and its action is "other".
DryRunRecord::Item itemOf(const QString& label, const QString& sql, const QString& shown) {
    DryRunRecord::Item item;
    const qsizetype blank = label.indexOf(u' ');
    item.kind = label.isEmpty() ? TransferKindKey(TransferKind::Schema) : label.left(blank);
    item.action = blank < 0 ? QStringLiteral("other") : label.mid(blank + 1);
    item.sql = shown;
    item.sent = sql;
    return item;
}

// The pointers point into record.shop and stay valid only while the record is not changed.
QList<const DryRunRecord::Item*> itemsOf(const DryRunRecord& record, const QString& kind) {
    QList<const DryRunRecord::Item*> items;
    for (const DryRunRecord::Item& item : record.shop)
        if (item.kind == kind)
            items.append(&item);
    return items;
}

// Calls fn for every kind the run touched or that has held-back statements.
template <typename Fn>
void forEachShownKind(const RunSummary& summary, const DryRunRecord& record, Fn fn) {
    // Kinds are walked by index up to TransferKindCount, so an item whose kind matches no
    // TransferKindKey appears in neither preview nor JSON.
    for (int i = 0; i < TransferKindCount; ++i) {
        const TransferKind kind = TransferKind(i);
        const QList<const DryRunRecord::Item*> items = itemsOf(record, TransferKindKey(kind));
        // A kind is shown if the summary says it was touched or if statements were recorded for
        // it, so a kind with only held-back statements still appears.
        if (summary[kind].touched() || !items.isEmpty())
            fn(kind, summary[kind], items);
    }
}

} // namespace

// The callback captures record by reference; the destructor removes it, so the record must outlive
// the scope.
DryRunScope::DryRunScope(ShopSqlExecutor& shop, TQVTConnection& wawi, DryRunRecord& record)
    : m_shop(shop), m_wawi(wawi) {
    m_shop.setDryRun([&record](const QString& label, const QString& sql, const QString& shown) {
        record.shop.append(itemOf(label, sql, shown));
    });
    SqlBackend& inner = wawi.backend();
    // inner is taken before the swap, because afterwards backend() would return the wrapper
    // itself.
    m_original = m_wawi.replaceBackend(
        std::make_unique<HoldBackBackend>(inner, record, wawi.context().errorList.mask));
}

DryRunScope::~DryRunScope() {
    // Restoring the original backend destroys the wrapper before the shop callback is cleared.
    m_wawi.replaceBackend(std::move(m_original));
    m_shop.setDryRun({});
}

QStringList DryRunPreview(const RunSummary& summary, const DryRunRecord& record,
                          bool withStatements) {
    QStringList lines;
    // This line comes first even when nothing at all was recorded.
    lines.append(QStringLiteral("Probelauf: nichts wurde geschrieben."));
    forEachShownKind(
        summary, record,
        [&](TransferKind kind, const KindSummary& k,
            const QList<const DryRunRecord::Item*>& items) {
            // Nothing is removed in a dry run: what would go is what would be sent for removal.
            lines.append(QStringLiteral("%1: würde einfügen %2, ändern %3, zum Löschen senden %4 "
                                        "(%5 Anweisungen)")
                             .arg(TransferKindCaption(kind))
                             .arg(k.inserted)
                             .arg(k.updated)
                             .arg(k.removed + k.sentForRemoval)
                             .arg(items.size()));
            if (withStatements)
                for (const DryRunRecord::Item* item : items)
                    lines.append(QStringLiteral("  [%1] %2").arg(item->action, item->sql));
        });
    // The merchandise-management section appears only when at least one statement was held back
    // there.
    if (!record.wawi.isEmpty()) {
        lines.append(QStringLiteral("Warenwirtschaft: %1 Anweisungen zurückgehalten")
                         .arg(record.wawi.size()));
        if (withStatements)
            for (const QString& sql : record.wawi)
                lines.append(QStringLiteral("  ") + sql);
    }
    return lines;
}

// Unlike the preview, removed and sent_for_removal stay apart, and statements are always included.
QJsonObject DryRunJson(const RunSummary& summary, const DryRunRecord& record) {
    QJsonArray kinds;
    forEachShownKind(summary, record,
                     [&](TransferKind kind, const KindSummary& k,
                         const QList<const DryRunRecord::Item*>& items) {
                         QJsonArray statements;
                         for (const DryRunRecord::Item* item : items)
                             statements.append(QJsonObject{{QStringLiteral("action"), item->action},
                                                           {QStringLiteral("sql"), item->sql}});
                         kinds.append(
                             QJsonObject{{QStringLiteral("kind"), TransferKindKey(kind)},
                                         {QStringLiteral("inserted"), k.inserted},
                                         {QStringLiteral("updated"), k.updated},
                                         {QStringLiteral("removed"), k.removed},
                                         {QStringLiteral("sent_for_removal"), k.sentForRemoval},
                                         {QStringLiteral("statements"), statements}});
                     });
    // The merchandise-management statements are the masked texts, in the order they were held
    // back.
    return QJsonObject{
        {QStringLiteral("kinds"), kinds},
        {QStringLiteral("wawi_statements"), QJsonArray::fromStringList(record.wawi)}};
}
