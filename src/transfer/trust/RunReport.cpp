/*
 * Builds the report of a finished run from the run summary, plus an optional dry-run record,
 * deletion-guard check and reconciliation result. exitStatus() merges these sources into one
 * status, and toJson() and textLines() both call it, so the JSON file and the text show the same
 * number. toJson() lists every touched kind and every statement with an unknown outcome, while the
 * text is shortened for reading. The summary is held by reference and the dry-run record and
 * reconciliation by pointer, so all three must outlive the report. writeJson() passes the JSON
 * through WritePrivateFile.
 */
#include "transfer/trust/RunReport.h"

#include "core/PrivateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

int RunReport::exitStatus() const {
    // A guard that stopped the run outranks everything else: 2 comes back without looking at the
    // summary, any raised status or the reconciliation.
    if (m_guard && m_guard->stops())
        return 2;
    // The run's own status, lifted to whatever raiseStatus() asked for; e.g. a summary status of 0
    // and raiseStatus(1) give 1, and a summary status of 2 stays 2.
    int status = std::max(m_summary.exitStatus(), m_minStatus);
    // Differences count only when the reconciliation actually ran; they lift the status to at
    // least 1 and never lower a higher one.
    if (m_reconciliation && m_reconciliation->ran && m_reconciliation->differences())
        status = std::max(status, 1);
    return status;
}

QJsonObject RunReport::toJson() const {
    QJsonArray kinds;
    // One object per kind that saw any activity, so kinds the run never reached are left out and
    // the array may be empty.
    for (int i = 0; i < TransferKindCount; ++i) {
        const KindSummary& k = m_summary[TransferKind(i)];
        if (!k.touched())
            continue;
        kinds.append(QJsonObject{
            {QStringLiteral("kind"), TransferKindKey(TransferKind(i))},
            {QStringLiteral("read"), k.read},
            {QStringLiteral("inserted"), k.inserted},
            {QStringLiteral("updated"), k.updated},
            {QStringLiteral("removed"), k.removed},
            {QStringLiteral("sent_for_removal"), k.sentForRemoval},
            {QStringLiteral("skipped"), k.skipped},
            {QStringLiteral("statements"), k.statements},
            {QStringLiteral("queries"), k.queries},
            {QStringLiteral("failed"), k.failed},
            {QStringLiteral("step_errors"), k.stepErrors},
            {QStringLiteral("data_errors"), k.dataErrors},
            {QStringLiteral("unknown"), k.unknown},
            {QStringLiteral("cut"), k.cut},
            {QStringLiteral("first_errors"), QJsonArray::fromStringList(k.firstErrors)},
            {QStringLiteral("duration_ms"), k.durationMs},
        });
    }
    QJsonArray skipped;
    for (TransferKind kind : m_summary.skippedSteps)
        skipped.append(TransferKindKey(kind));
    // Stays 0 unless both timestamps are valid, e.g. for a run whose finish time was never set.
    const qint64 duration = m_summary.started.isValid() && m_summary.finished.isValid()
                                ? m_summary.started.msecsTo(m_summary.finished)
                                : 0;
    // dry_run is true exactly when a dry-run record was attached; failed_statements is the
    // summary's total over all kinds.
    QJsonObject report{
        {QStringLiteral("started"), m_summary.started.toString(Qt::ISODate)},
        {QStringLiteral("finished"), m_summary.finished.toString(Qt::ISODate)},
        {QStringLiteral("duration_ms"), duration},
        {QStringLiteral("exit_status"), exitStatus()},
        {QStringLiteral("dry_run"), m_dryRun != nullptr},
        {QStringLiteral("schema_checked"), m_summary.schemaChecked},
        {QStringLiteral("stopped"), m_summary.stopped},
        {QStringLiteral("aborted"), m_summary.aborted},
        {QStringLiteral("failed_statements"), m_summary.totalFailed()},
        {QStringLiteral("skipped_steps"), skipped},
        {QStringLiteral("unreachable"), m_summary.unreachable},
        {QStringLiteral("kinds"), kinds},
        {QStringLiteral("notes"), QJsonArray::fromStringList(m_notes)},
    };
    // Every statement with an unknown outcome goes into the JSON, while the text lines show at
    // most ten of them.
    QJsonArray unknown;
    for (const RunSummary::UnknownOutcome& u : m_summary.unknownOutcomes)
        unknown.append(QJsonObject{{QStringLiteral("kind"), TransferKindKey(u.kind)},
                                   {QStringLiteral("statement"), u.statement}});
    report.insert(QStringLiteral("outcome_unknown"), unknown);
    // Each optional section appears only when its source was attached; otherwise its key is absent
    // rather than holding an empty object.
    if (m_dryRun)
        report.insert(QStringLiteral("preview"), DryRunJson(m_summary, *m_dryRun));
    if (m_guard)
        report.insert(QStringLiteral("deletion_guard"), m_guard->toJson());
    if (m_reconciliation)
        report.insert(QStringLiteral("reconciliation"), m_reconciliation->toJson());
    return report;
}

QStringList RunReport::textLines(bool withStatements) const {
    QStringList lines;
    lines.append(
        QStringLiteral("Laufbericht %1 bis %2, Status %3%4")
            .arg(m_summary.started.toString(Qt::ISODate), m_summary.finished.toString(Qt::ISODate))
            .arg(exitStatus())
            .arg(m_dryRun ? QStringLiteral(" (Probelauf)") : QString()));
    if (!m_summary.schemaChecked)
        lines.append(
            QStringLiteral("Der Shop hat nicht geantwortet oder sein Schema passt nicht."));
    // A message about an unreachable shop takes precedence over the plain stopped flag, so at most
    // one of these two lines appears.
    if (!m_summary.unreachable.isEmpty())
        lines.append(QStringLiteral("Der Lauf wurde beendet: ") + m_summary.unreachable);
    else if (m_summary.stopped)
        lines.append(QStringLiteral("Der Lauf wurde angehalten."));
    for (TransferKind kind : m_summary.skippedSteps)
        lines.append(QStringLiteral("Schritt ohne Übertragung: ") + TransferKindCaption(kind));
    // A dry run shows its preview in place of the per-kind counts and the unknown outcomes;
    // withStatements decides whether the statements themselves appear.
    if (m_dryRun) {
        lines += DryRunPreview(m_summary, *m_dryRun, withStatements);
    } else {
        for (int i = 0; i < TransferKindCount; ++i) {
            const KindSummary& k = m_summary[TransferKind(i)];
            if (!k.touched())
                continue;
            // The failed figure in the text adds failed statements and step errors, so it can be
            // higher than the JSON's "failed" field for the same kind.
            lines.append(QStringLiteral("%1: gelesen %2, eingefügt %3, geändert %4, gelöscht %5, "
                                        "übersprungen %6, fehlgeschlagen %7, %8 ms")
                             .arg(TransferKindCaption(TransferKind(i)))
                             .arg(k.read)
                             .arg(k.inserted)
                             .arg(k.updated)
                             .arg(k.removed)
                             .arg(k.skipped)
                             .arg(k.failed + k.stepErrors)
                             .arg(k.durationMs));
            // Where the shop does not say how many rows went, only what was sent is known.
            if (k.sentForRemoval)
                lines.last() += QStringLiteral(", zum Löschen gesendet %1").arg(k.sentForRemoval);
            if (k.dataErrors)
                lines.last() += QStringLiteral(", davon Datenfehler %1").arg(k.dataErrors);
            if (k.unknown)
                lines.last() += QStringLiteral(", Ausgang unbekannt %1").arg(k.unknown);
            if (k.cut)
                lines.last() += QStringLiteral(", Texte gekürzt %1").arg(k.cut);
            for (const QString& error : k.firstErrors)
                lines.append(QStringLiteral("  ") + error);
        }
        // The shop may or may not hold these: the JSON report lists every one.
        const qsizetype shown = std::min<qsizetype>(m_summary.unknownOutcomes.size(), 10);
        // Shows at most ten statements, each cut to 200 characters; e.g. 14 unknown outcomes give
        // ten lines plus "... und 4 weitere ohne Antwort".
        for (qsizetype i = 0; i < shown; ++i)
            lines.append(QStringLiteral("  Ausgang unbekannt: ") +
                         m_summary.unknownOutcomes[i].statement.left(200));
        if (m_summary.unknownOutcomes.size() > shown)
            lines.append(QStringLiteral("  ... und %1 weitere ohne Antwort")
                             .arg(m_summary.unknownOutcomes.size() - shown));
    }
    // Guard findings, the reconciliation and the notes follow after either branch and in this
    // order, so a dry run carries them as well.
    if (m_guard)
        lines += m_guard->reportLines();
    if (m_reconciliation)
        lines += m_reconciliation->reportLines();
    lines += m_notes;
    return lines;
}

bool RunReport::writeJson(const QString& path, QString* error) const {
    // The report names customers: private from the start, and never written through a link.
    return WritePrivateFile(path, QJsonDocument(toJson()).toJson(QJsonDocument::Indented), error);
}
