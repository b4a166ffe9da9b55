#pragma once

#include "transfer/trust/DryRun.h"

#include "core/LogSink.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class ShopSqlExecutor;

// What the removals of a dry run would take from one shop table as it is now.
struct TableLoss {
    QString table;
    qint64 rows = 0;      // rows the table holds
    qint64 removed = 0;   // rows the removals match (at most rows)
    qint64 inserted = 0;  // rows the run would insert into it again
    qint64 updated = 0;   // rows it would update
    bool emptied = false; // a removal without condition: the table is written anew
    QStringList statements;
    // Rows gone after the run, as far as the statements tell. A table written anew keeps what
    // the run writes into it; the dry run still sees the old rows there and updates them.
    qint64 lost() const {
        return std::max<qint64>(0, removed - inserted - (emptied ? updated : 0));
    }
    int percentLost() const { return rows > 0 ? int(lost() * 100 / rows) : 0; }
};

// The deletion guard: a run may remove at most percent of a shop table's rows. A removal it
// could not measure counts as one beyond the limit: the guard fails closed.
struct DeletionCheck {
    int percent = 0;
    bool checked = false; // the shop could be asked about every table
    bool tripped = false; // a table would lose more than percent
    QList<TableLoss> tables;
    QStringList unreadable; // removals the guard could not measure (kept in the report)

    // The run must stop before its first removal: a table over the limit or a removal that
    // could not be measured.
    bool stops() const { return tripped || !unreadable.isEmpty(); }
    // Removals the trial run recorded, measured or not.
    int removals() const;
    // The one line the guard's trial run leaves in the log: how many removals it found where.
    QString trialLine() const;
    QStringList reportLines() const;
    QJsonObject toJson() const;
};

// Measures the removals a dry run recorded against the shop as it is now: the rows each
// table's DELETE conditions match together (asked in batches), less the rows the run would
// insert into that table again (and, for a table emptied first, update). A table whose count
// fails (a time-out page instead of an answer) lands with its removals in unreadable. Reads
// only.
DeletionCheck CheckDeletions(ShopSqlExecutor& shop, AppContext& app, const DryRunRecord& record,
                             int percent);

// Keeps the guard's trial run quiet: while it lives, log entries and error-list lines are held
// back, since the real run after it reports the same ones. A run the guard stops never comes:
// then passOn() gives the held warnings, errors and error-list lines to the log, each marked as
// the trial run's; drop() (or the end of its life) lets them go. The log's listeners are set
// aside meanwhile (none is added or removed during a run), entries() shows the held ones.
class TrialRunQuiet {
public:
    explicit TrialRunQuiet(AppContext& app);
    ~TrialRunQuiet();
    TrialRunQuiet(const TrialRunQuiet&) = delete;
    TrialRunQuiet& operator=(const TrialRunQuiet&) = delete;

    void passOn();
    void drop() { end(); }

    // What marks a line passed on.
    static QString label() { return QStringLiteral("Probelauf des Löschschutzes: "); }

private:
    void end();

    AppContext& m_app;
    LogSink m_log; // the log with its listeners, while the trial run writes to a bare one
    QList<LogEntry> m_held;
    QStringList m_errorLines;
    std::function<void(const QString&)> m_previousOnAppend;
    bool m_active = true;
};
