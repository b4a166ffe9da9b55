/*
 * Checks after a run whether the shop tables hold what the run should have put there.
 * RunReconciliation tracks articles, product groups and addresses. prepare() reads column types
 * and the backslash mode, and must come before the run's statements reach record(). record()
 * keeps, for each written key, a digest of the normalized values and the set of columns they
 * cover. finish() compares this with the shop: selected keys the shop lacks are missing, shop keys
 * not selected are surplus, and written rows whose values now hash differently are differing.
 * KeyList keeps each list's count and lowest keys with names; ReconciliationResult renders lines
 * or JSON.
 */
#include "transfer/trust/Reconciliation.h"

#include "shopdb/ShopStatementText.h"
#include "shopdb/SqlText.h"
#include "transfer/ShopSelection.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

namespace {

constexpr int kKeyPage = 1000; // keys per query when the shop's keys are read
// The lowest number of keys per value query; the real batch is the larger of this and PageSize +
// 1.
constexpr int kMinValueBatch = 50;

// The marker a column takes in a shop row's digest when the shop table lacks it.
const QString kNoColumn = QStringLiteral("\x02");

// True when any name appears in both lists. It decides whether two writes to the same row, or a
// multi-row update and a row's earlier writes, touch the same columns.
bool intersects(const QStringList& a, const QStringList& b) {
    for (const QString& x : a) {
        if (b.contains(x))
            return true;
    }
    return false;
}

// Maps a column described by an answer to a comparison type. Booleans compare as integers, and Bcd
// keeps its size as scale. Strings take their size as length when it is positive and -1 otherwise.
// Other field types leave the type as default-constructed.
ShopColumnType typeOf(const FieldDef& def) {
    ShopColumnType t;
    t.name = def.name.toLower();
    if (IsIntegerType(def.type) || def.type == FieldType::Boolean) {
        t.type = ShopColumnType::Integer;
    } else if (def.type == FieldType::Bcd) {
        t.type = ShopColumnType::Decimal;
        t.scale = def.size;
    } else if (def.type == FieldType::Float || def.type == FieldType::Currency) {
        t.type = ShopColumnType::Double;
    } else if (def.type == FieldType::Date) {
        t.type = ShopColumnType::Date;
    } else if (def.type == FieldType::DateTime) {
        t.type = ShopColumnType::DateTime;
    } else if (IsTextType(def.type)) {
        t.type = ShopColumnType::Text;
        t.length = def.type == FieldType::String && def.size > 0 ? def.size : -1;
    }
    return t;
}

QString keyText(qint64 key) {
    return QString::number(key);
}

} // namespace

// count grows with each call, while all and first are replaced. keys is sorted in place but not
// emptied. first holds the lowest kept keys.
void KeyList::take(std::vector<qint64>& keys) {
    count += qint64(keys.size());
    std::sort(keys.begin(), keys.end());
    all = QList<qint64>(keys.begin(), keys.end());
    first = all.mid(0, kept);
}

// simplified() turns line breaks and runs of blanks into single spaces. Only keys in first get
// names, and a blank name is skipped.
void KeyList::nameFrom(const QHash<qint64, QString>& known) {
    for (const qint64 key : std::as_const(first)) {
        const auto name = known.constFind(key);
        // One line per list, whatever a name holds.
        if (name != known.constEnd() && !name->simplified().isEmpty())
            names.insert(key, name->simplified());
    }
}

// With first 3 and 7, a name "Tisch" for 7 and a count of 12 this gives "3, Tisch (7), …"; the
// ellipsis appears whenever count exceeds what first shows.
QString KeyList::text() const {
    QStringList texts;
    for (const qint64 key : first) {
        const QString name = names.value(key);
        texts.append(name.isEmpty() ? keyText(key)
                                    : name + QStringLiteral(" (") + keyText(key) + u')');
    }
    if (count > first.size())
        texts.append(QStringLiteral("…"));
    return texts.join(QStringLiteral(", "));
}

// names runs parallel to first and holds an empty string where a key has no name.
QJsonObject KeyList::toJson() const {
    QJsonArray keys;
    QJsonArray texts;
    for (qint64 key : first) {
        keys.append(key);
        texts.append(names.value(key));
    }
    return QJsonObject{{QStringLiteral("count"), count},
                       {QStringLiteral("first"), keys},
                       {QStringLiteral("names"), texts}};
}

// True as soon as any one table reports differences.
bool ReconciliationResult::differences() const {
    return std::any_of(tables.begin(), tables.end(),
                       [](const TableReconciliation& t) { return t.differences(); });
}

QJsonObject ReconciliationResult::toJson() const {
    QJsonArray list;
    for (const TableReconciliation& t : tables)
        list.append(QJsonObject{{QStringLiteral("kind"), t.kind},
                                {QStringLiteral("table"), t.table},
                                {QStringLiteral("complete"), t.complete},
                                {QStringLiteral("selected"), t.selected},
                                {QStringLiteral("in_shop"), t.inShop},
                                {QStringLiteral("written"), t.written},
                                {QStringLiteral("checked"), t.checked},
                                {QStringLiteral("unverified"), t.unverified},
                                {QStringLiteral("missing"), t.missing.toJson()},
                                {QStringLiteral("surplus"), t.surplus.toJson()},
                                {QStringLiteral("differing"), t.differing.toJson()},
                                {QStringLiteral("notes"), QJsonArray::fromStringList(t.notes)}});
    return QJsonObject{{QStringLiteral("ran"), ran},
                       {QStringLiteral("skipped"), skipped},
                       {QStringLiteral("differences"), differences()},
                       {QStringLiteral("duration_ms"), durationMs},
                       {QStringLiteral("tables"), list}};
}

// A run that did not take place gives at most one line, with the reason.
QStringList ReconciliationResult::reportLines() const {
    QStringList lines;
    if (!ran) {
        if (!skipped.isEmpty())
            lines.append(QStringLiteral("Abgleich nicht durchgeführt: ") + skipped);
        return lines;
    }
    for (const TableReconciliation& t : tables) {
        lines.append(
            QStringLiteral("Abgleich %1 (Tabelle %2): %3 sollen in den Shop, %4 im Shop, %5 "
                           "geschrieben, %6 verglichen")
                .arg(TransferKindCaptionOfKey(t.kind), t.table)
                .arg(t.selected)
                .arg(t.inShop)
                .arg(t.written)
                .arg(t.checked));
        if (t.missing.count)
            lines.append(QStringLiteral("  fehlen im Shop (%1): ").arg(t.missing.count) +
                         t.missing.text());
        if (t.surplus.count)
            lines.append(
                QStringLiteral("  sollten nicht im Shop sein (%1): ").arg(t.surplus.count) +
                t.surplus.text());
        if (t.differing.count)
            lines.append(QStringLiteral("  weichen ab (%1): ").arg(t.differing.count) +
                         t.differing.text());
        if (t.unverified)
            lines.append(QStringLiteral("  nicht prüfbar (später für viele Zeilen geändert): %1")
                             .arg(t.unverified));
        if (!t.complete)
            lines.append(QStringLiteral("  unvollständig"));
        for (const QString& note : t.notes)
            lines.append(QStringLiteral("  ") + note);
    }
    return lines;
}

// dateMode is changed on the member copy the context was given, not on the caller's options.
RunReconciliation::RunReconciliation(AppContext& app, ShopSqlExecutor& shop, TQVTConnection& wawi,
                                     const TransferOptions& options, TransferObserver& observer)
    : m_options(options), m_ctx(app, shop, wawi, m_options, observer, m_summary) {
    // Only the rows' keys decide what belongs in the shop, whatever the run's date.
    m_options.dateMode = DateMode::Complete;
    // wanted decides whether a table is typed in prepare(), recorded and reconciled.
    const auto track = [](Tracked& t, TransferKind kind, const char* name, const char* table,
                          const char* key, const char* nameColumn, bool wanted) {
        t.kind = kind;
        t.name = QLatin1String(name);
        t.table = QLatin1String(table);
        t.key = QLatin1String(key);
        t.nameColumn = QLatin1String(nameColumn);
        t.wanted = wanted;
    };
    track(m_tables[0], TransferKind::Articles, "articles", "artikel", "zaehler", "artikelnummer",
          options.articles);
    track(m_tables[1], TransferKind::ProductGroups, "product_groups", "wgruppen", "zaehler",
          "bezeichnung", options.productGroups);
    // Addresses are tracked when any of the three address kinds is transferred.
    track(m_tables[2], TransferKind::Customers, "addresses", "adressen", "adresse", "nummer",
          options.customers || options.suppliers || options.prospects);
    // The address step points the payment types at the shop's own ones once every address is
    // written, by one statement per payment type.
    m_tables[2].derived = QStringList{QStringLiteral("zahlart")};
}

// The backslash mode is read once here and used by record() to parse every statement.
void RunReconciliation::prepare() {
    m_mode = m_ctx.shop.backslashMode();
    for (Tracked& t : m_tables) {
        if (t.wanted)
            readTypes(t);
    }
}

// SHOW COLUMNS is preferred when its answer has at least two fields, read as name and type.
// typesKnown is then set only if at least one column parsed.
void RunReconciliation::readTypes(Tracked& t) {
    if (m_ctx.query(t.kind, QStringLiteral("SHOW COLUMNS FROM ") + t.table, m_ctx.QVTSQL) == 0 &&
        m_ctx.ClientDataSet_SQL.isActive() && m_ctx.ClientDataSet_SQL.fieldCount() >= 2) {
        DataSet& rows = m_ctx.ClientDataSet_SQL;
        for (rows.first(); !rows.eof(); rows.next()) {
            const ShopColumnType type =
                ShopColumnType::parse(rows.field(0).asString(), rows.field(1).asString());
            t.types.insert(type.name, type);
        }
        t.typesKnown = !t.types.isEmpty();
        return;
    }
    // Servers that refuse SHOW still describe the columns of an answer.
    const ShopColumns columns = m_ctx.readColumns(t.kind, t.table, m_ctx.QVTSQL);
    for (const FieldDef& def : columns.columns) {
        const ShopColumnType type = typeOf(def);
        t.types.insert(type.name, type);
    }
    // In the fallback, typesKnown follows whether the column read succeeded, even when no column
    // came back.
    t.typesKnown = columns.ok;
}

// Only wanted tables match; a null result makes record() ignore the statement.
RunReconciliation::Tracked* RunReconciliation::tracked(const QString& table) {
    for (Tracked& t : m_tables) {
        if (t.wanted && t.table == table)
            return &t;
    }
    return nullptr;
}

// Sorting makes the order of columns irrelevant: {b,a} and {a,b} both become "a,b" and share one
// index. Indices are positions in columnSets, which only grows, so they stay valid.
quint32 RunReconciliation::columnSet(Tracked& t, QStringList columns) {
    columns.sort();
    const QString id = columns.join(u',');
    const auto found = t.setIds.constFind(id);
    if (found != t.setIds.constEnd())
        return *found;
    const quint32 index = quint32(t.columnSets.size());
    t.columnSets.append(columns);
    t.setIds.insert(id, index);
    return index;
}

// The cheap SqlText parse only finds the table; the full parse runs only for tracked tables.
void RunReconciliation::record(const QString& sql) {
    // Most statements go to other tables: their table is read before anything else.
    QString table;
    QString condition;
    if (!SqlText::parseInsert(sql, &table) && !SqlText::parseUpdate(sql, &table) &&
        !SqlText::parseDelete(sql, &table, &condition))
        return;
    Tracked* t = tracked(table);
    if (!t)
        return;
    // The shop holds what the statement carries once sent, not as it was built.
    recordWrite(*t, ShopWrite::parse(ShopStatementText(sql), m_mode));
}

void RunReconciliation::recordWrite(Tracked& t, const ShopWrite& w) {
    if (w.kind == ShopWrite::Delete) {
        // A DELETE without a condition drops every expectation for the table; one whose condition
        // names a key drops that key's only.
        if (w.condition.isEmpty())
            t.entries.clear();
        else if (const auto key = w.conditionKey(t.key))
            t.entries.remove(*key);
        // Rows removed by other conditions are found missing or gone by the key comparison.
        return;
    }
    if (w.kind == ShopWrite::None)
        return;
    // where is the key an UPDATE's condition names. key prefers a key value the statement itself
    // sets. An UPDATE whose condition names 5 and that sets the key column to 8 gives where 5 and
    // key 8. A key value that does not parse leaves key at where.
    std::optional<qint64> where;
    if (w.kind == ShopWrite::Update)
        where = w.conditionKey(t.key);
    std::optional<qint64> key = where;
    if (const ShopValue* given = w.value(t.key); given && *given) {
        bool ok = false;
        const qint64 k = given->value().trimmed().toLongLong(&ok);
        if (ok)
            key = k;
    }
    QStringList columns;
    quint64 digest = 0;
    // The digest is a sum of per-column digests, so column order does not matter and two entries'
    // digests can simply be added (as below).
    for (const auto& [column, value] : w.values) {
        if (t.derived.contains(column))
            continue;
        columns.append(column);
        const auto type = t.types.constFind(column);
        // A column with no read type is normalized by a type that carries only its name.
        const ShopColumnType plain{column};
        digest +=
            ColumnDigest(column, (type != t.types.constEnd() ? *type : plain).normalized(value));
    }
    // An UPDATE without a key condition may hit any row. Each existing entry whose column set
    // shares a column with it is marked unverified rather than dropped, so compareWritten counts
    // it as unverified instead of comparing it.
    if (w.kind == ShopWrite::Update && !where) {
        // One statement for many rows: the rows written before lose the check of its columns.
        QList<quint32> hit;
        for (quint32 i = 0; i < quint32(t.columnSets.size()); ++i) {
            if (intersects(t.columnSets[int(i)], columns))
                hit.append(i);
        }
        if (hit.isEmpty())
            return;
        for (Entry& e : t.entries) {
            if (hit.contains(e.columns))
                e.unverified = true;
        }
        return;
    }
    // An INSERT without a parsable key value leaves no expectation.
    if (!key)
        return;
    // Both the new key and the old one lose their entry, so the row is neither compared nor
    // reported as differing.
    if (!w.readable) {
        // What this statement wrote is unknown: the row keeps no expectation.
        ++t.unreadable;
        t.entries.remove(*key);
        if (where)
            t.entries.remove(*where);
        return;
    }
    Entry entry;
    if (w.kind == ShopWrite::Update) {
        // A row that takes a new key carries what was written to it before.
        std::optional<Entry> before;
        // An entry under the old key is taken away, since the row moves to the new key; one
        // already under the new key is copied.
        if (where && t.entries.contains(*where))
            before = t.entries.take(*where);
        else if (t.entries.contains(*key))
            before = t.entries.value(*key);
        // An earlier entry with columns {a,b} and a new write of {c} give an entry of {a,b,c} with
        // both digests summed. A new write of {b,c} keeps only {b,c} and its own digest. An
        // unverified earlier entry is not merged, so the new entry starts verified with only this
        // statement's columns.
        if (before && !before->unverified) {
            const QStringList& old = t.columnSets[int(before->columns)];
            if (!intersects(old, columns)) {
                // Other columns of the same row: both expectations hold.
                digest += before->digest;
                columns += old;
            }
            // Otherwise the later values win; columns only the earlier statement set are no
            // longer compared.
        }
    }
    // Any previous entry under the key is replaced, so an INSERT after earlier writes resets the
    // expectation.
    entry.digest = digest;
    entry.columns = columnSet(t, columns);
    t.entries.insert(*key, entry);
}

// A stopped or aborted run yields ran false and no tables, with the reason in skipped.
ReconciliationResult RunReconciliation::finish(const RunSummary& run) {
    ReconciliationResult result;
    if (run.stopped || m_ctx.stopRequested()) {
        result.skipped = QStringLiteral("der Lauf wurde angehalten");
        return result;
    }
    if (run.aborted) {
        result.skipped = QStringLiteral("der Lauf wurde durch einen Fehler beendet");
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    // A connection lost during the run must not cut the reconciliation short as well.
    m_ctx.shop.SQLConnection1.disconnect();
    result.ran = true;
    for (Tracked& t : m_tables) {
        if (t.wanted)
            result.tables.append(reconcile(t));
    }
    result.durationMs = timer.elapsed();
    return result;
}

// The last of the kind's first errors; empty when the kind recorded none.
QString RunReconciliation::lastError(TransferKind kind) const {
    const QStringList& errors = m_summary[kind].firstErrors;
    return errors.isEmpty() ? QString() : errors.last();
}

// Order matters. Shop keys are read first, and the selection removes each selected key from them,
// so what remains is surplus. The key set is freed before the value comparison, and names are read
// once the lists are filled. written counts unverified entries too.
TableReconciliation RunReconciliation::reconcile(Tracked& t) {
    TableReconciliation r;
    r.kind = t.name;
    r.table = t.table;
    r.written = t.entries.size();
    m_ctx.status(QStringLiteral("Abgleich ") + t.table);
    m_ctx.processMessages();
    if (!t.typesKnown)
        r.notes.append(QStringLiteral("Spaltentypen nicht lesbar; Werte als Text verglichen"));
    if (t.unreadable)
        r.notes.append(
            QStringLiteral("%1 Anweisungen mit nicht lesbaren Werten").arg(t.unreadable));
    QSet<qint64> shopKeys;
    QHash<qint64, int> kinds;
    // On a failed key read, the partial result with complete false and its note is returned.
    if (!readShopKeys(t, shopKeys, kinds, r))
        return r;
    r.inShop = shopKeys.size();
    readSelection(t, shopKeys, kinds, r);
    std::vector<qint64> surplus(shopKeys.begin(), shopKeys.end());
    shopKeys = QSet<qint64>();
    r.surplus.take(surplus);
    compareWritten(t, r);
    readShopNames(t, r);
    // kinds is filled only for addresses, so for other tables this step does nothing.
    if (!kinds.isEmpty()) {
        for (const KeyList* list : {&r.missing, &r.surplus, &r.differing}) {
            for (const qint64 key : list->all) {
                const auto kind = kinds.constFind(key);
                if (kind != kinds.constEnd())
                    r.addressKinds.insert(key, *kind);
            }
        }
    }
    if (m_ctx.stopRequested()) {
        r.complete = false;
        r.notes.append(QStringLiteral("angehalten"));
    }
    return r;
}

// Keys are read page by page, each page asking for keys above the highest seen so far, in order
// and limited to kKeyPage. With 2500 keys the pages hold 1000, 1000 and 500. With exactly 2000, a
// third, empty page ends the loop.
bool RunReconciliation::readShopKeys(Tracked& t, QSet<qint64>& keys, QHash<qint64, int>& kinds,
                                     TableReconciliation& r) {
    QString filter;
    // Other tables start below every possible key. For addresses, the condition key > -1 admits 0
    // and above only.
    qint64 last = std::numeric_limits<qint64>::min();
    const bool addresses = t.table == QLatin1String("adressen");
    if (addresses) {
        // Rows the shop created itself (negative keys) wait for the address changes; rows of
        // kinds this run did not send are not compared.
        last = -1;
        QStringList others;
        // The array order maps art 0, 1 and 2 to customers, suppliers and prospects. With only
        // customers wanted the filter is "art NOT IN (1,2) AND ".
        const bool kinds[] = {m_options.customers, m_options.suppliers, m_options.prospects};
        for (int k = 0; k < 3; ++k) {
            if (!kinds[k])
                others.append(QString::number(k));
        }
        if (!others.isEmpty())
            filter = QStringLiteral("art NOT IN (") + others.join(u',') + QStringLiteral(") AND ");
    }
    DataSet& rows = m_ctx.ClientDataSet_SQL;
    while (!m_ctx.stopRequested()) {
        // The kind of an address says which step repairs it.
        const QString sql = QStringLiteral("SELECT ") + t.key +
                            (addresses ? QStringLiteral(",art") : QString()) +
                            QStringLiteral(" FROM ") + t.table + QStringLiteral(" WHERE ") +
                            filter + t.key + u'>' + keyText(last) + QStringLiteral(" ORDER BY ") +
                            t.key + u' ' + m_ctx.limitText(0, kKeyPage);
        if (m_ctx.query(t.kind, sql, m_ctx.QVTSQL) != 0 || !rows.isActive()) {
            r.complete = false;
            r.notes.append(QStringLiteral("Schlüssel des Shops nicht lesbar: ") +
                           lastError(t.kind));
            return false;
        }
        int n = 0;
        for (rows.first(); !rows.eof(); rows.next(), ++n) {
            bool ok = false;
            const qint64 key = rows.field(0).asString().trimmed().toLongLong(&ok);
            // A key that does not parse is skipped and does not move last, but it still counts in
            // n, so paging goes on.
            if (!ok)
                continue;
            keys.insert(key);
            last = std::max(last, key);
            if (addresses) {
                const int kind = rows.field(1).asString().trimmed().toInt();
                // Art 0 is not stored, matching readSelection, where addressKind 0 adds no entry.
                if (kind == 1 || kind == 2)
                    kinds.insert(key, kind);
            }
        }
        // A stop ends the loop between pages, and true is still returned; reconcile then marks the
        // table incomplete.
        if (n < kKeyPage)
            break;
    }
    return true;
}

void RunReconciliation::readSelection(Tracked& t, QSet<qint64>& shopKeys, QHash<qint64, int>& kinds,
                                      TableReconciliation& r) {
    std::vector<qint64> missing;
    // The names of the lowest missing keys, the only ones the report shows.
    std::map<qint64, QString> names;
    int addressKind = 0;
    // Called once for each key the merchandise management selects for the shop. A key the shop has
    // is taken out of shopKeys, and any other key becomes missing.
    const auto each = [&](qint64 key, const QString& name) {
        ++r.selected;
        if (shopKeys.remove(key))
            return;
        missing.push_back(key);
        if (addressKind != 0)
            kinds.insert(key, addressKind);
        // A map bounded to kept entries: while it is full, a key below its highest enters and the
        // highest drops out, leaving the names of the lowest missing keys, the same keys KeyList
        // keeps in first.
        if (names.size() < size_t(KeyList::kept) || key < names.rbegin()->first) {
            names[key] = name;
            if (names.size() > size_t(KeyList::kept))
                names.erase(std::prev(names.end()));
        }
    };
    try {
        if (t.kind == TransferKind::Articles) {
            ForEachArticleForShop(m_ctx, each);
        } else if (t.kind == TransferKind::ProductGroups) {
            ForEachGroupForShop(m_ctx, each);
        } else {
            const bool wanted[] = {m_options.customers, m_options.suppliers, m_options.prospects};
            for (int k = 0; k < 3; ++k) {
                // addressKind is set before the wanted check; it only matters while
                // ForEachAddressForShop for that kind runs.
                addressKind = k;
                if (wanted[k])
                    ForEachAddressForShop(m_ctx, k, each);
            }
        }
    } catch (const DataSetError& e) {
        r.complete = false;
        r.notes.append(QStringLiteral("Warenwirtschaft nicht lesbar: ") + e.message());
    } catch (const std::exception& e) {
        r.complete = false;
        r.notes.append(QStringLiteral("Warenwirtschaft nicht lesbar: ") +
                       QString::fromLocal8Bit(e.what()));
    }
    r.missing.take(missing);
    r.missing.nameFrom(QHash<qint64, QString>(names.begin(), names.end()));
}

// Written keys are read back in sorted batches. For each row, the digest is rebuilt from the
// shop's values over the columns of its entry and compared with the recorded one.
void RunReconciliation::compareWritten(Tracked& t, TableReconciliation& r) {
    std::vector<qint64> keys;
    keys.reserve(size_t(t.entries.size()));
    QSet<quint32> usedSets;
    for (auto it = t.entries.cbegin(); it != t.entries.cend(); ++it) {
        keys.push_back(it.key());
        usedSets.insert(it->columns);
    }
    std::sort(keys.begin(), keys.end());
    // The columns to read: every column some written row carries that the shop table has.
    QStringList columns;
    // With known types, a column the table lacks is not read and hashes as kNoColumn, so a row
    // written with such a column shows as differing. Without known types every written column is
    // asked for.
    for (quint32 set : usedSets) {
        for (const QString& column : t.columnSets[int(set)]) {
            if (!columns.contains(column) && (!t.typesKnown || t.types.contains(column)))
                columns.append(column);
        }
    }
    QString select = QStringLiteral("SELECT ") + t.key;
    // Every value as the hex digits of its UTF-8 text behind an "x": the gateway's answers
    // change line breaks, "<br>" and "#" in texts, and an empty text must be told from NULL.
    // Numbered names, since a column may also be the key and names must not repeat.
    for (int i = 0; i < columns.size(); ++i)
        select +=
            QStringLiteral(", CONCAT('x', HEX(CAST(`%1` AS CHAR CHARACTER SET utf8mb4))) AS c%2")
                .arg(columns[i])
                .arg(i);
    select += QStringLiteral(" FROM ") + t.table + QStringLiteral(" WHERE ") + t.key +
              QStringLiteral(" IN (");
    // With PageSize 20 the batch is 50; with PageSize 99 it is 100.
    const int batch = std::max(m_ctx.app.folders.PageSize + 1, kMinValueBatch);
    std::vector<qint64> differing;
    DataSet& rows = m_ctx.ClientDataSet_SQL;
    // A stop ends the loop between batches, and the remaining keys stay unchecked.
    for (size_t i = 0; i < keys.size() && !m_ctx.stopRequested(); i += size_t(batch)) {
        QStringList list;
        for (size_t j = i; j < std::min(keys.size(), i + size_t(batch)); ++j)
            list.append(keyText(keys[j]));
        m_ctx.progress(int(i), int(keys.size()));
        if (m_ctx.query(t.kind, select + list.join(u',') + u')', m_ctx.QVTSQL) != 0 ||
            !rows.isActive()) {
            r.complete = false;
            r.notes.append(QStringLiteral("Werte des Shops nicht lesbar: ") + lastError(t.kind));
            break;
        }
        for (rows.first(); !rows.eof(); rows.next()) {
            bool ok = false;
            const qint64 key = rows.field(0).asString().trimmed().toLongLong(&ok);
            const auto entry = t.entries.constFind(key);
            // A key that is not a written entry is skipped, and so is a written key the shop does
            // not return: it is neither checked nor differing.
            if (!ok || entry == t.entries.constEnd())
                continue;
            if (entry->unverified) {
                ++r.unverified;
                continue;
            }
            quint64 digest = 0;
            for (const QString& column : t.columnSets[int(entry->columns)]) {
                const int index = int(columns.indexOf(column));
                if (index < 0) {
                    digest += ColumnDigest(column, kNoColumn);
                    continue;
                }
                // Field 0 is the key, so column i sits at i + 1. The leading "x" is stripped and
                // the hex decoded: NULL stays a null value, while a bare "x" gives empty text.
                const Field& field = rows.field(index + 1);
                const ShopValue value =
                    field.isNull() ? ShopValue()
                                   : ShopValue(QString::fromUtf8(
                                         QByteArray::fromHex(field.asString().mid(1).toLatin1())));
                const ShopColumnType plain{column};
                digest += ColumnDigest(column, t.types.value(column, plain).normalized(value));
            }
            ++r.checked;
            // A differing key lands in differing, whose lowest keys later get their shop names.
            if (digest != entry->digest)
                differing.push_back(key);
        }
    }
    r.differing.take(differing);
}

void RunReconciliation::readShopNames(Tracked& t, TableReconciliation& r) {
    // Only the shown surplus and differing keys need names from the shop; missing keys took theirs
    // from the merchandise management.
    const QList<qint64> keys = r.surplus.first + r.differing.first;
    // Skipped when the name column is known to be absent from the table.
    if (keys.isEmpty() || m_ctx.stopRequested() ||
        (t.typesKnown && !t.types.contains(t.nameColumn)))
        return;
    QStringList list;
    for (const qint64 key : keys)
        list.append(keyText(key));
    // As hex digits, like the values compared above: the gateway changes some texts.
    const QString sql =
        QStringLiteral("SELECT %1, CONCAT('x', HEX(CAST(`%2` AS CHAR CHARACTER SET utf8mb4))) "
                       "FROM %3 WHERE %1 IN (%4)")
            .arg(t.key, t.nameColumn, t.table, list.join(u','));
    DataSet& rows = m_ctx.ClientDataSet_SQL;
    if (m_ctx.query(t.kind, sql, m_ctx.QVTSQL) != 0 || !rows.isActive()) {
        r.notes.append(QStringLiteral("Namen des Shops nicht lesbar: ") + lastError(t.kind));
        return;
    }
    QHash<qint64, QString> names;
    for (rows.first(); !rows.eof(); rows.next()) {
        bool ok = false;
        const qint64 key = rows.field(0).asString().trimmed().toLongLong(&ok);
        // NULL names and keys that do not parse are left out.
        if (ok && !rows.field(1).isNull())
            names.insert(key, QString::fromUtf8(
                                  QByteArray::fromHex(rows.field(1).asString().mid(1).toLatin1())));
    }
    // Each list picks only the names of its own keys from the shared map.
    r.surplus.nameFrom(names);
    r.differing.nameFrom(names);
}
