#pragma once

#include "transfer/RunSummary.h"
#include "transfer/trust/DeletionGuard.h"
#include "transfer/trust/DryRun.h"
#include "transfer/trust/Reconciliation.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// The report after a run: the run summary per kind (rows read, inserted, updated, removed,
// skipped, failed statements with their first error lines, time), what a dry run would have
// done, what the deletion guard found and the reconciliation of the shop after the run. Its exit
// status is the run's, raised to 1 by differences the reconciliation found and by what came
// after the run (raiseStatus), and to 2 by a guard that stopped the run.
class RunReport {
public:
    explicit RunReport(const RunSummary& summary) : m_summary(summary) {}

    void setDryRun(const DryRunRecord& record) { m_dryRun = &record; }
    void setDeletionCheck(const DeletionCheck& check) { m_guard = check; }
    void setReconciliation(const ReconciliationResult& result) { m_reconciliation = &result; }
    // Notes the report carries besides (a skipped upload, a watermark kept).
    void addNote(const QString& note) { m_notes.append(note); }
    // A status at least this high (a failed picture upload after the run).
    void raiseStatus(int status) { m_minStatus = std::max(m_minStatus, status); }

    int exitStatus() const;
    QJsonObject toJson() const;
    // The report as text lines, for the log, standard output and the report tab; a dry run's
    // statements only withStatements (they carry customers' data the log must not keep).
    QStringList textLines(bool withStatements = true) const;
    // Writes toJson() to path (readable by its owner only); false with the reason.
    bool writeJson(const QString& path, QString* error = nullptr) const;

private:
    const RunSummary& m_summary;
    const DryRunRecord* m_dryRun = nullptr;
    std::optional<DeletionCheck> m_guard;
    const ReconciliationResult* m_reconciliation = nullptr;
    int m_minStatus = 0;
    QStringList m_notes;
};
