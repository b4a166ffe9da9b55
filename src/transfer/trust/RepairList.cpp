/*
 * Keeps, per step, the keys whose shop rows must be sent again or removed, stored as one JSON
 * object in Nacharbeit.json in the program folder with one entry per step name. During an
 * unattended run each StepRepairs reads its step's entry when it is built, gives the step the keys
 * to select again and the surplus keys to delete, collects the keys the step reports as failed,
 * and in finish() writes its entry back. After the run RecordRepairs adds the reconciliation's
 * missing, differing and surplus keys to the same file and decides whether every failure of the
 * run is accounted for by an entry. A file that cannot be read is moved aside before a new list
 * replaces it.
 */
#include "transfer/trust/RepairList.h"

#include "core/AppContext.h"
#include "core/PrivateFile.h"
#include "transfer/TransferContext.h"
#include "transfer/trust/Reconciliation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Source name under which every log message of this file appears.
const QString kRepairLogSource = QStringLiteral("Nacharbeit");
// Keeps milliseconds, so a stored run time can be matched exactly against the run's start in
// RecordRepairs.
const QString kFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// Sets iterate in no fixed order; sorting keeps the file, the report and the keys chosen for
// sending reproducible.
QList<qint64> sorted(const QSet<qint64>& keys) {
    QList<qint64> list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Keys are written as JSON numbers, that is as doubles, in ascending order.
QJsonArray toArray(const QSet<qint64>& keys) {
    QJsonArray array;
    for (const qint64 key : sorted(keys))
        array.append(double(key));
    return array;
}

// An absent member counts as an empty list and succeeds; anything but an array of numbers fails.
// Keys are added to what the set already holds.
bool fromArray(const QJsonValue& value, QSet<qint64>* keys) {
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isDouble())
            return false;
        keys->insert(qint64(item.toDouble()));
    }
    return true;
}

// Shows only the lowest 20 keys: with 25 keys the text is the first 20 numbers followed by "…".
QString keyText(const QSet<qint64>& keys) {
    const QList<qint64> list = sorted(keys);
    QStringList shown;
    for (int i = 0; i < list.size() && i < 20; ++i)
        shown.append(QString::number(list[i]));
    if (list.size() > 20)
        shown.append(QStringLiteral("…"));
    return shown.join(QStringLiteral(", "));
}

// The entry whose step accounts for a kind's failures; empty for kinds without one.
QString entryOf(TransferKind kind) {
    // Address kinds get an entry of their own through AddressRepairKind; kinds reaching default
    // yield an empty name, which RecordRepairs treats as not covered.
    switch (kind) {
    case TransferKind::Articles:
    case TransferKind::ArticleGroupLinks:
    case TransferKind::QuantityPrices:
    case TransferKind::Variants:
        return QStringLiteral("articles");
    case TransferKind::ProductGroups:
        return QStringLiteral("product_groups");
    case TransferKind::Customers:
    case TransferKind::Suppliers:
    case TransferKind::Prospects:
        return AddressRepairKind(kind);
    case TransferKind::SpecialPrices:
        return QStringLiteral("special_prices");
    default:
        return QString();
    }
}

// Reads the list at path; a file that cannot be read is moved aside (path + ".unlesbar"), so
// the list written next loses nothing of it. False when it could not be read.
bool loadOrSetAside(RepairList& list, const QString& path, LogSink& log) {
    QString error;
    if (list.load(path, &error))
        return true;
    // QFile::rename does not overwrite an existing file, so an older set-aside copy is removed
    // first.
    const QString aside = path + QStringLiteral(".unlesbar");
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    log.warning(
        kRepairLogSource,
        QStringLiteral("Liste %1 nicht lesbar (%2)%3")
            .arg(path, error, moved ? QStringLiteral(", beiseitegelegt als ") + aside : QString()));
    return false;
}

} // namespace

// Every kind other than suppliers and prospects maps to "customers", including kinds that are not
// addresses.
QString AddressRepairKind(TransferKind kind) {
    switch (kind) {
    case TransferKind::Suppliers:
        return QStringLiteral("suppliers");
    case TransferKind::Prospects:
        return QStringLiteral("prospects");
    default:
        return QStringLiteral("customers");
    }
}

QString RepairList::filePath(const AppContext& app) {
    return app.folders.ProgramDir + QStringLiteral("Nacharbeit.json");
}

// A missing file is an empty list and succeeds; every failure clears the entries, so a partly read
// list is never used.
bool RepairList::load(const QString& path, QString* error) {
    m_entries.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    const auto fail = [&](const QString& why) {
        m_entries.clear();
        if (error)
            *error = why;
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject())
        return fail(parse.error != QJsonParseError::NoError ? parse.errorString()
                                                            : QStringLiteral("kein JSON-Objekt"));
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject())
            return fail(QStringLiteral("Eintrag %1 ist kein Objekt").arg(it.key()));
        const QJsonObject o = it.value().toObject();
        RepairEntry entry;
        if (!fromArray(o.value(QStringLiteral("send")), &entry.send) ||
            !fromArray(o.value(QStringLiteral("remove")), &entry.remove))
            return fail(QStringLiteral("Eintrag %1 enthält keine Schlüsselliste").arg(it.key()));
        // An unreadable time gives an invalid QDateTime, which does not match a valid run start,
        // so that entry does not count as covered.
        entry.run = QDateTime::fromString(o.value(QStringLiteral("run")).toString(), kFormat);
        // A missing "covered" reads as false.
        entry.covered = o.value(QStringLiteral("covered")).toBool();
        m_entries.insert(it.key(), entry);
    }
    return true;
}

bool RepairList::save(const QString& path, QString* error) const {
    QJsonObject root;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        root.insert(it.key(), QJsonObject{
                                  {QStringLiteral("send"), toArray(it->send)},
                                  {QStringLiteral("remove"), toArray(it->remove)},
                                  {QStringLiteral("run"), it->run.toString(kFormat)},
                                  {QStringLiteral("covered"), it->covered},
                              });
    }
    return WritePrivateFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented), error);
}

// A list whose entries are all empty counts as empty.
bool RepairList::isEmpty() const {
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const RepairEntry& e) { return e.isEmpty(); });
}

QStringList RepairList::reportLines() const {
    QStringList lines;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->isEmpty())
            continue;
        // One line per non-empty entry, naming the step by its caption.
        QString line = QStringLiteral("Nacharbeit %1:").arg(TransferKindCaptionOfKey(it.key()));
        if (!it->send.isEmpty())
            line += QStringLiteral(" erneut senden %1 (%2)")
                        .arg(it->send.size())
                        .arg(keyText(it->send));
        if (!it->remove.isEmpty())
            line += QStringLiteral(" entfernen %1 (%2)")
                        .arg(it->remove.size())
                        .arg(keyText(it->remove));
        lines.append(line);
    }
    return lines;
}

StepRepairs::StepRepairs(TransferContext& ctx, const QString& kind,
                         QList<TransferKind> failureKinds)
    : m_ctx(ctx), m_kind(kind), m_failureKinds(std::move(failureKinds)) {
    // In an attended run m_start stays empty, so no keys are sent again or removed, and finish()
    // writes nothing.
    m_active = ctx.options.unattended();
    if (!m_active)
        return;
    // Baseline, so that finish() counts only the failures that arise while this step works.
    m_failuresAtStart = failuresSoFar();
    RepairList list;
    QString error;
    // With an unreadable list the step works from an empty entry and is marked unaccounted, so its
    // new entry is not covered.
    if (!list.load(RepairList::filePath(ctx.app), &error)) {
        // The next real run sets the file aside; a dry run changes no file.
        ctx.app.log.warning(
            kRepairLogSource,
            QStringLiteral("Liste %1 nicht lesbar: %2").arg(RepairList::filePath(ctx.app), error));
        m_unaccounted = true;
    }
    m_start = list.value(kind);
}

QList<qint64> StepRepairs::sendNow(int limit) {
    if (!m_sendChosen) {
        m_sendChosen = true;
        // Chosen once: later calls return the same keys whatever limit they pass. With send {9, 3,
        // 7} and limit 2 the keys are 3 and 7; a negative limit gives none.
        m_sendNow = sorted(m_start.send).mid(0, std::max(0, limit));
    }
    return m_sendNow;
}

QList<qint64> StepRepairs::removeNow() const {
    QList<qint64> keys;
    // Keys the run wrote this time are in the shop on purpose again and are not deleted.
    for (const qint64 key : sorted(m_start.remove)) {
        if (!m_written.contains(key))
            keys.append(key);
    }
    return keys;
}

QString StepRepairs::keyCondition(const QString& field, int limit) {
    const QList<qint64> keys = sendNow(limit);
    if (keys.isEmpty())
        return QString();
    QStringList numbers;
    for (const qint64 key : keys)
        numbers.append(QString::number(key));
    // For field "nr" and keys 3 and 7 this gives "(nr IN (3,7))"; no keys give an empty string.
    return u'(' + field + QStringLiteral(" IN (") + numbers.join(u',') + QStringLiteral("))");
}

int StepRepairs::failuresSoFar() const {
    int n = 0;
    for (const TransferKind kind : m_failureKinds)
        // A statement without an answer may not have reached the shop: its row goes again too.
        n += m_ctx.summary[kind].failed + m_ctx.summary[kind].stepErrors +
             m_ctx.summary[kind].unknown;
    return n;
}

// events is how many of the counted failures this key explains.
void StepRepairs::failed(qint64 key, int events) {
    m_failed.insert(key);
    m_accounted += events;
}

void StepRepairs::removalFailed(const QList<qint64>& keys, int events) {
    for (const qint64 key : keys)
        m_removeFailed.insert(key);
    m_accounted += events;
}

bool StepRepairs::removeSurplus(TransferKind kind, const QString& table, const QString& key) {
    const QList<qint64> keys = removeNow();
    bool removed = false;
    // Deletes in batches of 500 keys, so 1200 keys take three statements (500, 500, 200); a stop
    // is checked before each batch.
    for (qsizetype first = 0; first < keys.size() && !m_ctx.stopRequested(); first += 500) {
        const QList<qint64> batch = keys.mid(first, 500);
        QStringList numbers;
        for (const qint64 key : batch)
            numbers.append(QString::number(key));
        // A non-zero result counts as failure; the batch's keys stay on the list for the next run.
        if (m_ctx.exec(kind, Statement::Remove,
                       QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                           .arg(table, key, numbers.join(u',')),
                       int(batch.size())) != 0)
            removalFailed(batch);
        else
            removed = true;
    }
    return removed;
}

void StepRepairs::finish() {
    // A dry run changes no file.
    if (!m_active || m_ctx.shop.dryRun())
        return;
    RepairEntry entry;
    entry.send = m_failed;
    // Keys not asked for in this run wait; keys asked for but not read are no longer in the
    // data the step selects, unless a stop cut the step short.
    const QSet<qint64> asked(m_sendNow.begin(), m_sendNow.end());
    // With send {3, 7, 9} and only 3 and 7 asked, 9 waits; after a stop all three stay.
    for (const qint64 key : m_start.send) {
        if (!asked.contains(key) || m_ctx.stopRequested())
            entry.send.insert(key);
    }
    entry.remove = m_removeFailed;
    // After a stop the removals not yet done remain listed.
    if (m_ctx.stopRequested()) {
        for (const qint64 key : m_start.remove) {
            if (!m_written.contains(key))
                entry.remove.insert(key);
        }
    }
    entry.run = m_ctx.summary.started;
    // Covered when each failure counted since the start was reported through failed() or
    // removalFailed(): failures rising from 3 to 5 with 2 events accounted gives true.
    entry.covered = !m_unaccounted && failuresSoFar() - m_failuresAtStart == m_accounted;

    const QString path = RepairList::filePath(m_ctx.app);
    RepairList list;
    QString error;
    // The result is not needed here: a readable list keeps the other steps' entries, an unreadable
    // one is set aside and the list starts empty.
    loadOrSetAside(list, path, m_ctx.app.log);
    // Replaces only this step's entry.
    list[m_kind] = entry;
    if (!list.save(path, &error))
        m_ctx.app.log.error(kRepairLogSource,
                            QStringLiteral("Liste %1 nicht gespeichert: %2").arg(path, error));
}

RepairOutcome RecordRepairs(AppContext& app, const RunSummary& summary,
                            const ReconciliationResult& reconciliation) {
    RepairOutcome outcome;
    const QString path = RepairList::filePath(app);
    RepairList list;
    QString error;
    // A list that could not be read leaves the run not covered.
    bool covered = loadOrSetAside(list, path, app.log);
    if (!summary.schemaChecked || summary.stopped || summary.aborted ||
        !summary.skippedSteps.isEmpty())
        covered = false;
    for (int i = 0; i < TransferKindCount; ++i) {
        const TransferKind kind = TransferKind(i);
        // Kinds without failures need no entry.
        if (summary[kind].failed + summary[kind].stepErrors + summary[kind].unknown == 0)
            continue;
        const QString name = entryOf(kind);
        const RepairEntry entry = list.value(name);
        // The step's entry must stem from this run and account for all its failures.
        if (name.isEmpty() || entry.run != summary.started || !entry.covered)
            covered = false;
    }
    if (reconciliation.ran) {
        for (const TableReconciliation& table : reconciliation.tables) {
            if (!table.differences())
                continue;
            const bool addresses = table.kind == QLatin1String("addresses");
            const bool known = addresses || table.kind == QLatin1String("articles") ||
                               table.kind == QLatin1String("product_groups");
            // Unknown kinds have no step to repair them; an incomplete table may hide keys, though
            // the keys found are still listed.
            if (!known || !table.complete) {
                covered = false;
                if (!known)
                    continue;
            }
            // Each address kind has a step of its own, which repairs the rows of its kind.
            const auto entry = [&](qint64 key) -> RepairEntry& {
                if (!addresses)
                    return list[table.kind];
                static const TransferKind kinds[] = {
                    TransferKind::Customers, TransferKind::Suppliers, TransferKind::Prospects};
                // Kinds not listed default to 0 and go to customers; a key of kind 2 lands in the
                // "prospects" entry.
                return list[AddressRepairKind(kinds[table.addressKinds.value(key) % 3])];
            };
            for (const KeyList* keys : {&table.missing, &table.differing}) {
                for (const qint64 key : keys->all)
                    entry(key).send.insert(key);
            }
            for (const qint64 key : table.surplus.all)
                entry(key).remove.insert(key);
            // A list that lost keys on the way cannot be repaired whole.
            for (const KeyList* keys : {&table.missing, &table.differing, &table.surplus}) {
                // A count above the stored keys means keys were lost.
                if (keys->count > keys->all.size())
                    covered = false;
            }
        }
    }
    // A list that was not saved cannot be relied on in the next run.
    if (!list.save(path, &error)) {
        app.log.error(kRepairLogSource,
                      QStringLiteral("Liste %1 nicht gespeichert: %2").arg(path, error));
        covered = false;
    }
    outcome.covered = covered;
    // The report covers the entries of every step, not only those added by this run.
    outcome.lines = list.reportLines();
    return outcome;
}
