#pragma once

#include "transfer/trust/DryRun.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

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
