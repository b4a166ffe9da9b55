#pragma once

#include "transfer/RunSummary.h"
#include "transfer/TransferOptions.h"
#include "transfer/trust/DeletionGuard.h"
#include "transfer/trust/Reconciliation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ProgramCore;
class TransferObserver;

// A run started by hand in the transfer window: the deletion guard of runs by hand
// ("Loeschschutz_Hand", 0 switches it off) as a dry run before it, which stops before the first
// removal when a shop table would lose more than that share or a removal cannot be measured;
// then the run and its report, which holds what the guard found. The
// report stays for the window's report tab and is written as JSON to the report file the
// settings name ("Bericht").
class HandRun {
public:
    explicit HandRun(ProgramCore& core) : m_core(core) {}

    enum class Outcome { Finished, Busy, Guarded };
    // observer is the window; the guard's dry run goes without it.
    Outcome start(const TransferOptions& options, TransferObserver* observer);

    bool hasReport() const { return m_hasReport; }
    // The message the window shows when the guard stopped the run.
    QString guardMessage() const;
    // "Status 1, 12.3 s" and the like.
    QString headline() const;
    // Per kind touched: German caption, read, inserted, updated, removed (with the keys sent for
    // removal where the shop did not say how many went), skipped, failed, milliseconds.
    static QStringList kindColumns();
    QList<QStringList> kindRows() const;
    // The whole report as text: counts, failed statements with their first error lines, the
    // deletion guard, the reconciliation's lists.
    QStringList reportLines() const;
    int exitStatus() const;

    // The report file of the settings ("Bericht"); empty for none.
    QString reportFile() const;
    bool setReportFile(const QString& name, QString* error = nullptr);
    // The deletion guard of runs by hand in percent ("Loeschschutz_Hand", 0: off).
    int guardPercent() const;
    bool setGuardPercent(int percent, QString* error = nullptr);
    // Where the last report went, or why it could not be written.
    QString reportNote() const { return m_reportNote; }

private:
    void writeReport();

    ProgramCore& m_core;
    bool m_hasReport = false;
    RunSummary m_summary;
    ReconciliationResult m_reconciliation;
    std::optional<DeletionCheck> m_guard;
    QString m_reportNote;
};
