/*
 * Turns the shop statements a dry run recorded into a deletion-guard verdict, and keeps the
 * guard's own trial run out of the log. CheckDeletions sorts the statements by table, counts each
 * table's rows and the rows its DELETE conditions match with COUNT(*) queries on the shop, and
 * sets tripped when a table's net loss passes the percent. Whatever it cannot parse or count goes
 * to unreadable. The DeletionCheck members render that result as one log line, report lines or
 * JSON. TrialRunQuiet swaps in a bare log and an error-list hook when it is built, and end(),
 * which acts only once, puts both back.
 */
#include "transfer/trust/DeletionGuard.h"

#include "core/AppContext.h"
#include "core/DataSet.h"
#include "shopdb/ShopSqlExecutor.h"
#include "shopdb/SqlText.h"

#include <QJsonArray>
#include <QMap>

namespace {

// A batch closes once the counted length reaches this, so a batch can run past it by its last
// condition. Each condition counts its own length plus 6 for its brackets and the joining " OR ".
// A single condition longer than the limit forms a batch of its own.
constexpr int kBatchLength = 6000; // characters of OR-ed conditions per count query

// COUNT(*) of a query; -1 when it failed.
qint64 countOf(ShopSqlExecutor& shop, AppContext& app, const QString& sql) {
    // A fresh data set for each count, so the answer never mixes with the rows of an earlier
    // query; the traffic label is set for just this one query and cleared right after it.
    DataSet table(app.locale);
    TQVTSQL bundle{&shop.SQLConnection1, &table};
    shop.trafficLabel = QStringLiteral("guard query");
    const int code = shop.SQLDataX(sql, bundle);
    shop.trafficLabel.clear();
    // A non-zero code, an inactive set and an answer without rows all give -1, which callers treat
    // as a removal that cannot be measured.
    if (code != 0 || !table.isActive() || table.isEmpty())
        return -1;
    table.first();
    // Anything but a count (a page in place of the answer) is no measurement.
    bool ok = false;
    const qint64 n = table.field(0).asString().trimmed().toLongLong(&ok);
    // A negative number parses but is refused too: "-3" gives -1.
    return ok && n >= 0 ? n : -1;
}

// What the recorded statements do to one table. all is set by a DELETE without a condition.
// conditions holds the WHERE text of the other DELETEs as it would be sent. The counts tally
// INSERT and UPDATE statements. statements keeps the masked text of each DELETE for the report.
struct TablePlan {
    bool all = false;
    QStringList conditions;
    qint64 inserted = 0;
    qint64 updated = 0;
    QStringList statements;
};

} // namespace

// Two passes: the first files every recorded statement under its table, and the second measures
// each table that has at least one DELETE.
DeletionCheck CheckDeletions(ShopSqlExecutor& shop, AppContext& app, const DryRunRecord& record,
                             int percent) {
    DeletionCheck check;
    check.percent = percent;
    QMap<QString, TablePlan> plans;
    for (const DryRunRecord::Item& item : record.shop) {
        QString table;
        QString condition;
        // Conditions are measured as they would be sent; only the shown text is kept.
        if (SqlText::parseDelete(item.sent, &table, &condition)) {
            TablePlan& plan = plans[table];
            plan.statements.append(item.sql);
            if (condition.isEmpty())
                plan.all = true;
            else
                plan.conditions.append(condition);
        } else if (SqlText::parseInsert(item.sent, &table)) {
            // plans[table] creates the entry; a table with only inserts or updates has no
            // statements and is skipped in the second pass.
            ++plans[table].inserted;
        } else if (SqlText::parseUpdate(item.sent, &table)) {
            ++plans[table].updated;
        } else if (SqlText::firstKeyword(item.sql) == QLatin1String("DELETE")) {
            check.unreadable.append(item.sql);
        }
    }
    for (auto it = plans.begin(); it != plans.end(); ++it) {
        const TablePlan& plan = it.value();
        if (plan.statements.isEmpty())
            continue;
        TableLoss loss;
        loss.table = it.key();
        loss.inserted = plan.inserted;
        loss.updated = plan.updated;
        loss.emptied = plan.all;
        loss.statements = plan.statements;
        // The whole table is counted first: this count caps removed and is the base of the
        // percentage.
        loss.rows = countOf(shop, app, QStringLiteral("SELECT COUNT(*) FROM ") + loss.table);
        if (loss.rows < 0) {
            check.unreadable += plan.statements;
            continue;
        }
        bool measured = true;
        if (plan.all) {
            loss.removed = loss.rows;
        } else {
            // Conditions OR-ed together count every row once, however many statements hit it.
            qsizetype i = 0;
            // The loop ends early once earlier batches account for every row, since removed can
            // never pass rows.
            while (i < plan.conditions.size() && loss.removed < loss.rows) {
                QStringList batch;
                int length = 0;
                while (i < plan.conditions.size() && (batch.isEmpty() || length < kBatchLength)) {
                    // The brackets keep each condition's own OR and AND from binding with its
                    // neighbours in the joined WHERE.
                    batch.append(u'(' + plan.conditions[i] + u')');
                    length += int(plan.conditions[i].size()) + 6;
                    ++i;
                }
                const qint64 n =
                    countOf(shop, app,
                            QStringLiteral("SELECT COUNT(*) FROM ") + loss.table +
                                QStringLiteral(" WHERE ") + batch.join(QStringLiteral(" OR ")));
                if (n < 0) {
                    measured = false;
                    break;
                }
                // Separate batches can match the same rows, so their sum is capped: with 100 rows
                // and batches matching 70 and 50, removed is 100, not 120.
                loss.removed = std::min(loss.rows, loss.removed + n);
            }
        }
        // A single failed batch discards the whole table's measurement; its DELETEs become
        // unreadable instead of leaving a partial count.
        if (!measured) {
            check.unreadable += plan.statements;
            continue;
        }
        // Compared without division. With percent 10 and 200 rows, a loss of 21 gives 2100 > 2000
        // and trips, while 20 does not. A percent of 0 never trips, but unreadable removals still
        // stop the run.
        if (percent > 0 && loss.rows > 0 && loss.lost() * 100 > qint64(percent) * loss.rows)
            check.tripped = true;
        check.tables.append(loss);
    }
    check.checked = check.unreadable.isEmpty();
    return check;
}

// Counts statements, not rows: every unmeasurable statement plus every DELETE of a measured table.
int DeletionCheck::removals() const {
    qsizetype n = unreadable.size();
    for (const TableLoss& t : tables)
        n += t.statements.size();
    return int(n);
}

// Unmeasured removals are part of n but not of the table count, which covers measured tables only.
QString DeletionCheck::trialLine() const {
    const int n = removals();
    QString line = QStringLiteral("Löschschutz (%1 %): der Probelauf fand ").arg(percent);
    if (n == 0)
        return line + QStringLiteral("keine Löschungen");
    line += QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("Löschung")
                                                      : QStringLiteral("Löschungen"));
    if (!tables.isEmpty())
        line +=
            QStringLiteral(" in %1 %2")
                .arg(tables.size())
                .arg(tables.size() == 1 ? QStringLiteral("Tabelle") : QStringLiteral("Tabellen"));
    if (!unreadable.isEmpty())
        line += QStringLiteral(", davon %1 nicht messbar").arg(unreadable.size());
    return line;
}

// The headline follows stops() first. The last branch is reached only when checked is false and
// nothing is unreadable, as in a check that was never filled in.
QStringList DeletionCheck::reportLines() const {
    QStringList lines;
    if (stops())
        lines.append(QStringLiteral("Löschschutz: der Lauf wurde vor der ersten Löschung "
                                    "angehalten; nichts wurde geschrieben."));
    else if (checked)
        lines.append(QStringLiteral("Löschschutz (%1 %): alle Löschungen gemessen, keine Tabelle "
                                    "über der Grenze")
                         .arg(percent));
    else
        lines.append(QStringLiteral("Löschschutz (%1 %): nicht geprüft, der Shop hat nicht "
                                    "geantwortet")
                         .arg(percent));
    for (const TableLoss& t : tables) {
        // The same test as in CheckDeletions; only tables over the limit list their DELETE
        // statements under their line.
        const bool over = percent > 0 && t.rows > 0 && t.lost() * 100 > qint64(percent) * t.rows;
        lines.append(QStringLiteral("%1: %2 von %3 Zeilen würden entfernt (%4 %, erlaubt %5 %)%6")
                         .arg(t.table)
                         .arg(t.lost())
                         .arg(t.rows)
                         .arg(t.percentLost())
                         .arg(percent)
                         .arg(over ? QStringLiteral(" – angehalten") : QString()));
        if (over)
            for (const QString& sql : t.statements)
                lines.append(QStringLiteral("  ") + sql);
    }
    for (const QString& sql : unreadable)
        lines.append(QStringLiteral("Löschschutz: nicht messbar: ") + sql);
    return lines;
}

// TableLoss::inserted goes out as "inserted_again"; updated and emptied are not exported, though
// lost already reflects them.
QJsonObject DeletionCheck::toJson() const {
    QJsonArray list;
    for (const TableLoss& t : tables)
        list.append(
            QJsonObject{{QStringLiteral("table"), t.table},
                        {QStringLiteral("rows"), t.rows},
                        {QStringLiteral("removed"), t.removed},
                        {QStringLiteral("inserted_again"), t.inserted},
                        {QStringLiteral("lost"), t.lost()},
                        {QStringLiteral("percent"), t.percentLost()},
                        {QStringLiteral("statements"), QJsonArray::fromStringList(t.statements)}});
    return QJsonObject{{QStringLiteral("percent"), percent},
                       {QStringLiteral("checked"), checked},
                       {QStringLiteral("tripped"), tripped},
                       {QStringLiteral("stopped"), stops()},
                       {QStringLiteral("tables"), list},
                       {QStringLiteral("unmeasured"), QJsonArray::fromStringList(unreadable)}};
}

// The real log and its listeners are moved aside. The app writes to a fresh sink that takes over
// the current mask, so values hidden before stay hidden in the held entries. The error list's hook
// is replaced by one that collects lines, and the previous hook is kept for end().
TrialRunQuiet::TrialRunQuiet(AppContext& app) : m_app(app), m_log(std::move(app.log)) {
    app.log = LogSink();
    app.log.mask = m_log.mask;
    m_previousOnAppend = std::exchange(app.errorList.onAppend,
                                       [this](const QString& line) { m_errorLines.append(line); });
}

TrialRunQuiet::~TrialRunQuiet() {
    end();
}

void TrialRunQuiet::end() {
    // std::exchange lets end() act only once: after drop() or passOn(), the destructor finds
    // m_active false and returns.
    if (!std::exchange(m_active, false))
        return;
    // The held entries are copied before the bare sink is overwritten by the real log moving back.
    m_held = m_app.log.entries();
    // Secrets hidden meanwhile stay hidden.
    m_log.mask = m_app.log.mask;
    m_app.log = std::move(m_log);
    m_app.errorList.onAppend = m_previousOnAppend;
}

void TrialRunQuiet::passOn() {
    end();
    // Info entries are dropped. Both held lists are emptied as they are read, so a second passOn()
    // writes nothing again.
    for (const LogEntry& entry : std::exchange(m_held, {}))
        if (entry.level != LogLevel::Info)
            m_app.log.write(entry.level, entry.source, label() + entry.text);
    // Error-list lines go out as warnings under the source "Fehlerliste", with the same trial-run
    // label.
    for (const QString& line : std::exchange(m_errorLines, {}))
        m_app.log.warning(QStringLiteral("Fehlerliste"), label() + line);
}
