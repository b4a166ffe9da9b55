/*
 * Helpers for the unattended run: resolving files named on the command line, opening the statement
 * log, running a transfer as a dry run, and guarding a real run by measuring a dry run's
 * deletions. GuardTransfer builds on DryRunTransfer. In OpenStatementLog and ReportPath, a name
 * from the command line takes precedence over the settings.
 */
#include "app/UnattendedChecks.h"

#include "app/ProgramCore.h"

#include <QDir>

#include <cstdio>

namespace {

const QString kChecksLogSource = QStringLiteral("Automatik");

} // namespace

QString CommandLineFilePath(const QString& name) {
    // No name means no file, not the current directory. A relative name such as "out.json"
    // resolves under the working directory, and an absolute name is kept as it is.
    if (name.isEmpty())
        return QString();
    return QDir::current().absoluteFilePath(name);
}

void OpenStatementLog(ProgramCore& core) {
    AppContext& ctx = core.ctx;
    const QString path = core.commandLine.sqlLogFile.isEmpty()
                             ? RunFilePath(ctx, ReadRunSafetySettings(ctx).statementLogFile)
                             : CommandLineFilePath(core.commandLine.sqlLogFile);
    // The executor is detached and the old file closed first, so a reopen or a failed open never
    // leaves the executor writing to a closed log.
    core.executor.setStatementLog(nullptr);
    core.statementLog.close();
    if (path.isEmpty())
        return;
    QString error;
    if (!core.statementLog.open(path, &error)) {
        ctx.log.error(kChecksLogSource, QStringLiteral("Anweisungsprotokoll %1 nicht geöffnet: %2")
                                            .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    core.executor.setStatementLog(&core.statementLog);
    ctx.log.info(kChecksLogSource,
                 QStringLiteral("Anweisungsprotokoll: ") + QDir::toNativeSeparators(path));
}

DryRunRecord DryRunTransfer(ProgramCore& core, const TransferOptions& options) {
    DryRunRecord record;
    DryRunScope scope(core.executor, core.QVTConnection1, record);
    core.run.start(options);
    return record;
}

DeletionCheck GuardTransfer(ProgramCore& core, const TransferOptions& options, int percent,
                            TransferObserver* observer) {
    // The real run repeats the trial run's warnings and summary: only a run the guard stops
    // needs them.
    TrialRunQuiet quiet(core.ctx);
    // The window must neither close nor count this run.
    core.run.setObserver(nullptr);
    const DryRunRecord record = DryRunTransfer(core, options);
    core.run.setObserver(observer);
    DeletionCheck check;
    check.percent = percent;
    // Status 2 means the trial run did not get through. In that case no deletions are measured,
    // and check keeps only its percent.
    const bool failed = core.run.summary().exitStatus() == 2;
    if (!failed)
        check = CheckDeletions(core.executor, core.ctx, record, percent);
    if (failed || check.stops())
        quiet.passOn();
    else
        quiet.drop();
    core.ctx.log.info(
        kChecksLogSource,
        failed ? QStringLiteral("Löschschutz (%1 %): der Probelauf kam nicht durch").arg(percent)
               : check.trialLine());
    return check;
}

QString ReportPath(const ProgramCore& core, const RunSafetySettings& safety) {
    return core.commandLine.reportFile.isEmpty() ? RunFilePath(core.ctx, safety.reportFile)
                                                 : CommandLineFilePath(core.commandLine.reportFile);
}

void WriteStandardOutput(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    // Flushing at once keeps the lines in order and visible even when standard output is a pipe.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
