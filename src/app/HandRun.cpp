/*
 * Runs a transfer started by hand. When the guard percentage in the run-safety settings is above
 * zero, a copy of the options tagged as unattended first runs through GuardTransfer with a silent
 * prompt, and a check that stops ends the start there with a written report. Otherwise the engine
 * runs, and its summary and reconciliation are kept. The stored summary, optional deletion check
 * and reconciliation are rebuilt into a RunReport on demand for the exit status, the text lines
 * and the JSON file. The report file name and the guard percentage are read from the settings, or
 * written back to them, on each call.
 */
#include "app/HandRun.h"

#include "app/LastRun.h"
#include "app/ProgramCore.h"
#include "app/UnattendedChecks.h"
#include "core/UserPrompt.h"
#include "transfer/trust/RunReport.h"
#include "transfer/trust/RunSafety.h"

#include <QDir>

#include <algorithm>

namespace {

const QString kHandRunLogSource = QStringLiteral("Transfer");

} // namespace

HandRun::Outcome HandRun::start(const TransferOptions& options, TransferObserver* observer) {
    if (m_core.run.running())
        return Outcome::Busy;
    const RunSafetySettings safety = ReadRunSafetySettings(m_core.ctx);
    // These are cleared only after the busy check, so that a guarded stop reports no stale
    // reconciliation and an unguarded run reports no stale deletion check.
    m_guard.reset();
    m_reconciliation = ReconciliationResult();
    if (safety.guardByHand > 0) {
        // The dry run before is nobody's business but the guard's: no closing message, no
        // settings window (the run itself says when the shop does not answer).
        TransferOptions preview = options;
        // Only the preview is tagged unattended; the real run below keeps the caller's tag and
        // observer.
        preview.tag = TransferOptions::UnattendedTag;
        UserPrompt& prompt = m_core.ctx.prompt();
        // The context's prompt points at this local SilentPrompt only while GuardTransfer runs,
        // and it must be set back to the saved prompt before silent goes out of scope.
        SilentPrompt silent;
        m_core.ctx.setPrompt(&silent);
        const DeletionCheck check = GuardTransfer(m_core, preview, safety.guardByHand, observer);
        m_core.ctx.setPrompt(&prompt);
        // Kept for the report whatever it found.
        m_guard = check;
        // A stopping check keeps the engine's current summary, logs each guard line as a warning
        // and writes the report, so exitStatus and headline reflect the guard.
        if (check.stops()) {
            m_summary = m_core.run.summary();
            m_hasReport = true;
            for (const QString& line : check.reportLines())
                m_core.ctx.log.warning(kHandRunLogSource, line);
            writeReport();
            return Outcome::Guarded;
        }
    }
    // A passing or disabled guard falls through to the real run with the original options.
    if (m_core.run.start(options) == WaWiShopRun::StartResult::Busy)
        return Outcome::Busy;
    m_summary = m_core.run.summary();
    m_reconciliation = m_core.run.reconciliation();
    m_hasReport = true;
    writeReport();
    return Outcome::Finished;
}

// This is empty unless a deletion check exists and it stopped the run; the guard's lines are
// joined with newlines into one text.
QString HandRun::guardMessage() const {
    if (!m_guard || !m_guard->stops())
        return QString();
    return m_guard->reportLines().join(u'\n');
}

// The report is rebuilt from the stored results on every call; before any run it reports on a
// default summary.
int HandRun::exitStatus() const {
    RunReport report(m_summary);
    if (m_guard)
        report.setDeletionCheck(*m_guard);
    report.setReconciliation(m_reconciliation);
    return report.exitStatus();
}

// The duration is 0 when either timestamp is invalid; for example, 12345 ms gives "Dauer 12.3 s",
// because QString::number always uses a dot here.
QString HandRun::headline() const {
    if (!m_hasReport)
        return QString();
    const qint64 ms = m_summary.started.isValid() && m_summary.finished.isValid()
                          ? m_summary.started.msecsTo(m_summary.finished)
                          : 0;
    QString text = QStringLiteral("Status %1, Dauer %2 s")
                       .arg(exitStatus())
                       .arg(QString::number(double(ms) / 1000.0, 'f', 1));
    if (m_guard && m_guard->stops())
        text += QStringLiteral(" – vom Löschschutz angehalten");
    return text;
}

QStringList HandRun::kindColumns() {
    return {QStringLiteral("Daten"),          QStringLiteral("gelesen"),
            QStringLiteral("eingefügt"),      QStringLiteral("geändert"),
            QStringLiteral("gelöscht"),       QStringLiteral("übersprungen"),
            QStringLiteral("fehlgeschlagen"), QStringLiteral("ms")};
}

// There is one row per touched kind, in TransferKind order, matching the eight kindColumns
// entries; the failure column adds failed and stepErrors, so 2 and 1 give 3.
QList<QStringList> HandRun::kindRows() const {
    QList<QStringList> rows;
    if (!m_hasReport)
        return rows;
    for (int i = 0; i < TransferKindCount; ++i) {
        const KindSummary& k = m_summary[TransferKind(i)];
        if (!k.touched())
            continue;
        // Where the shop does not say how many rows went, the keys sent are shown as such.
        QString removed = QString::number(k.removed);
        // For example, removed 0 with sentForRemoval 5 shows "0 (5 zum Löschen gesendet)".
        if (k.sentForRemoval)
            removed += QStringLiteral(" (%1 zum Löschen gesendet)").arg(k.sentForRemoval);
        rows.append({TransferKindCaption(TransferKind(i)), QString::number(k.read),
                     QString::number(k.inserted), QString::number(k.updated), removed,
                     QString::number(k.skipped), QString::number(k.failed + k.stepErrors),
                     QString::number(k.durationMs)});
    }
    return rows;
}

QStringList HandRun::reportLines() const {
    if (!m_hasReport)
        return {};
    RunReport report(m_summary);
    if (m_guard)
        report.setDeletionCheck(*m_guard);
    report.setReconciliation(m_reconciliation);
    QStringList lines = report.textLines();
    // The note on where the report file went comes last, after the report's own lines.
    if (!m_reportNote.isEmpty())
        lines.append(m_reportNote);
    return lines;
}

QString HandRun::reportFile() const {
    return ReadRunSafetySettings(m_core.ctx).reportFile;
}

// The name is trimmed before saving; the other safety settings are read and written back
// unchanged.
bool HandRun::setReportFile(const QString& name, QString* error) {
    RunSafetySettings safety = ReadRunSafetySettings(m_core.ctx);
    safety.reportFile = name.trimmed();
    return WriteRunSafetySettings(m_core.ctx, safety, error);
}

int HandRun::guardPercent() const {
    return ReadRunSafetySettings(m_core.ctx).guardByHand;
}

bool HandRun::setGuardPercent(int percent, QString* error) {
    RunSafetySettings safety = ReadRunSafetySettings(m_core.ctx);
    // For example, 150 is stored as 100 and -5 as 0, which turns the guard off.
    safety.guardByHand = std::clamp(percent, 0, 100);
    return WriteRunSafetySettings(m_core.ctx, safety, error);
}

// The last run is remembered whether or not a report file is set. An empty path from RunFilePath
// leaves the note empty, and a failed write becomes the note and is also logged as an error.
void HandRun::writeReport() {
    m_reportNote.clear();
    RunReport report(m_summary);
    if (m_guard)
        report.setDeletionCheck(*m_guard);
    report.setReconciliation(m_reconciliation);
    RememberLastRun(m_core.ctx, report);
    const QString path = RunFilePath(m_core.ctx, reportFile());
    if (path.isEmpty())
        return;
    QString error;
    if (report.writeJson(path, &error)) {
        m_reportNote = QStringLiteral("Bericht geschrieben: ") + QDir::toNativeSeparators(path);
        return;
    }
    m_reportNote = QStringLiteral("Bericht %1 nicht geschrieben: %2")
                       .arg(QDir::toNativeSeparators(path), error);
    m_core.ctx.log.error(kHandRunLogSource, m_reportNote);
}
