/*
 * Drives the unattended transfer and keeps its watermark, the start of the last good run, in the
 * settings file. RunUnattended builds the options from the watermark, runs either the deletion
 * guard or a dry run, deletes earlier pictures, transfers, uploads pictures over FTP and writes
 * the report. The watermark advances only after a run good enough that nothing needs resending.
 * The context flag, the run deadline and the observer are set for the run and restored by scope
 * guards on every return.
 */
#include "app/UnattendedRun.h"

#include "app/LastRun.h"
#include "app/ProgramCore.h"
#include "app/UnattendedChecks.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "transfer/trust/RepairList.h"
#include "transfer/trust/RunReport.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace {

const QString kSection = QStringLiteral("Automatik");
const QString kKey = QStringLiteral("LetzterErfolgreicherLauf");
// The format has second resolution, so a stored watermark reads back without milliseconds.
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kLogSource = QStringLiteral("Automatik");
const QString kMarginKey = QStringLiteral("Vorlauf_Sekunden");
constexpr int kDefaultMargin = 10;

} // namespace

QDateTime ReadAutoWatermark(const AppContext& ctx) {
    IniFile ini;
    // An unreadable file or a value that does not parse yields an invalid time, which
    // UnattendedOptions treats as no watermark.
    if (!ini.load(SettingsFilePath(ctx)))
        return {};
    return QDateTime::fromString(ini.value(kSection, kKey).trimmed(), kFormat);
}

bool WriteAutoWatermark(const AppContext& ctx, const QDateTime& start, QString* error) {
    const QString path = SettingsFilePath(ctx);
    IniFile ini;
    // Loading first keeps every other setting in the file; a failed load stops before anything is
    // written.
    if (!ini.load(path, error))
        return false;
    ini.setValue(kSection, kKey, start.toString(kFormat));
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

int WatermarkMarginSeconds(const AppContext& ctx) {
    IniFile ini;
    if (!ini.load(SettingsFilePath(ctx)))
        return kDefaultMargin;
    bool ok = false;
    const int seconds = ini.value(kSection, kMarginKey).trimmed().toInt(&ok);
    // A missing, non-numeric or out-of-range value such as "-5" or "90000" falls back to 10; "30"
    // gives 30.
    return ok && seconds >= 0 && seconds <= 86400 ? seconds : kDefaultMargin;
}

TransferOptions UnattendedOptions(const AppContext& ctx) {
    TransferOptions options;
    options.setAllKinds(true);
    options.pictures = true;
    options.rtfToHtml = false;
    options.dateMode = DateMode::Since;
    options.tag = TransferOptions::UnattendedTag;
    const QDateTime watermark = ReadAutoWatermark(ctx);
    if (watermark.isValid()) {
        // The watermark is split into day and time, so one stored as day D at 14:03:20 sends the
        // changes since D at 14:03:20.
        options.pickedDate = watermark.date();
        options.timeOfDay = watermark.time();
    } else {
        options.pickedDate = QDate::currentDate();
        options.timeOfDay = QTime(0, 0);
    }
    return options;
}

namespace {

// The report's lines go to the log (a dry run's without its statements), its JSON to path.
void writeReport(AppContext& ctx, const RunReport& report, const QString& path) {
    for (const QString& line : report.textLines(false))
        ctx.log.info(QStringLiteral("Bericht"), line);
    RememberLastRun(ctx, report);
    if (path.isEmpty())
        return;
    QString error;
    if (!report.writeJson(path, &error))
        ctx.log.error(kLogSource, QStringLiteral("Bericht %1 nicht geschrieben: %2")
                                      .arg(QDir::toNativeSeparators(path), error));
}

} // namespace

int RunUnattended(ProgramCore& core, TransferObserver* observer,
                  const std::function<void(const QString&)>& print) {
    AppContext& ctx = core.ctx;
    const bool wasUnattended = std::exchange(ctx.Unattended, true);
    const auto restore = qScopeGuard([&] { ctx.Unattended = wasUnattended; });
    // A cron job must end: past its deadline every wait gives up and the run ends (status 2).
    ctx.armRunDeadline(qint64(ctx.settings.Auto_MaxMinuten * 60 * 1000));
    const auto disarm = qScopeGuard([&] { ctx.disarmRunDeadline(); });
    if (observer)
        core.run.setObserver(observer);
    const auto detach = qScopeGuard([&] {
        if (observer)
            core.run.setObserver(nullptr);
    });

    const TransferOptions options = UnattendedOptions(ctx);
    ctx.log.info(
        kLogSource,
        QStringLiteral("Änderungen seit %1").arg(options.effectiveDateTime().toString(kFormat)));
    // This is checked before the guard so a busy runner costs no dry run.
    if (core.run.running()) {
        ctx.log.error(kLogSource, QStringLiteral("Eine Übertragung läuft bereits"));
        return 2;
    }
    const RunSafetySettings safety = ReadRunSafetySettings(ctx);
    const QString reportPath = ReportPath(core, safety);

    if (core.commandLine.dryRun) {
        const DryRunRecord record = DryRunTransfer(core, options);
        RunReport report(core.run.summary());
        report.setDryRun(record);
        report.addNote(QStringLiteral("Probelauf: keine Bilder gelöscht oder hochgeladen; der "
                                      "nächste Lauf überträgt weiter die Änderungen seit %1")
                           .arg(options.effectiveDateTime().toString(kFormat)));
        const auto out = print ? print : std::function<void(const QString&)>(WriteStandardOutput);
        for (const QString& line : report.textLines())
            out(line);
        writeReport(ctx, report, reportPath);
        return report.exitStatus();
    }

    // --force sets the percent to 0, which skips the guard below. A percent of 0 from the settings
    // only adds a note to the report, with no log line.
    const int percent = core.commandLine.force ? 0 : safety.guardUnattended;
    std::optional<DeletionCheck> guard;
    QString guardNote;
    if (core.commandLine.force) {
        guardNote = QStringLiteral("Löschschutz für diesen Lauf aufgehoben (--force)");
        ctx.log.warning(kLogSource, guardNote);
    } else if (percent == 0) {
        guardNote = QStringLiteral("Löschschutz ausgeschaltet (Loeschschutz_Automatik=0)");
    }
    if (percent > 0) {
        const DeletionCheck check = GuardTransfer(core, options, percent, observer);
        guard = check;
        // A failed trial run stops the run just like an over-limit check: nothing is deleted or
        // transferred, and the report carries the preview's summary.
        if (check.stops() || core.run.summary().exitStatus() == 2) {
            const RunSummary preview = core.run.summary();
            RunReport report(preview);
            report.setDeletionCheck(check);
            for (const QString& line : check.reportLines())
                ctx.log.error(kLogSource, line);
            writeReport(ctx, report, reportPath);
            return 2;
        }
    }

    // Earlier pictures are deleted only after the guard has passed.
    core.run.deletePictures();
    // The time is taken before the transfer starts, so changes made while it runs fall after the
    // next watermark.
    const QDateTime started = QDateTime::currentDateTime();
    if (core.run.start(options) == WaWiShopRun::StartResult::Busy) {
        ctx.log.error(kLogSource, QStringLiteral("Eine Übertragung läuft bereits"));
        return 2;
    }
    RunReport report(core.run.summary());
    report.setReconciliation(core.run.reconciliation());
    if (guard)
        report.setDeletionCheck(*guard);
    if (!guardNote.isEmpty())
        report.addNote(guardNote);
    // A run stopped on the way left kinds out: the next one must send them again.
    if (core.run.summary().stopped)
        report.raiseStatus(1);
    int status = report.exitStatus();
    // Rows that failed or differ stay listed for the next runs, which send them beside the
    // changes: then they need not hold the watermark back.
    const RepairOutcome repairs = RecordRepairs(ctx, core.run.summary(), core.run.reconciliation());
    for (const QString& line : repairs.lines)
        report.addNote(line);
    bool uploaded = true;

    // The upload runs only when the transfer did not end with status 2 and an FTP host is set.
    if (status < 2 && !ctx.settings.FTP_Host.trimmed().isEmpty()) {
        if (!core.uploadPictures) {
            ctx.log.error(kLogSource, QStringLiteral("Keine FTP-Bilderübertragung vorhanden"));
            status = std::max(status, 1);
            uploaded = false;
        } else if (!core.uploadPictures()) {
            ctx.log.error(kLogSource, QStringLiteral("FTP-Bilderübertragung fehlgeschlagen"));
            status = std::max(status, 1);
            uploaded = false;
        }
        // The report is raised, with a note, only when the upload pushed the status above it. A
        // report at 0 whose upload fails becomes 1; one already at 1 gets no note.
        if (status > report.exitStatus()) {
            report.raiseStatus(status);
            report.addNote(QStringLiteral("FTP-Bilderübertragung unvollständig"));
        }
    }

    // Status 1 still advances the watermark when the repair list covers every failed and differing
    // row and the pictures were uploaded. A failed upload or uncovered rows keep the old
    // watermark.
    if (status == 0 || (status == 1 && repairs.covered && uploaded)) {
        // For a start at 14:00:00 and the default margin of 10, the stored watermark is 13:59:50.
        const QDateTime mark = started.addSecs(-WatermarkMarginSeconds(ctx));
        QString error;
        // A failed write is logged but leaves the returned status unchanged.
        if (WriteAutoWatermark(ctx, mark, &error))
            ctx.log.info(kLogSource, QStringLiteral("Nächster Lauf überträgt Änderungen seit %1")
                                         .arg(mark.toString(kFormat)));
        else
            ctx.log.error(kLogSource,
                          QStringLiteral("Zeitpunkt des Laufs nicht gespeichert: ") + error);
    } else {
        ctx.log.warning(kLogSource,
                        QStringLiteral("Der nächste Lauf überträgt wieder die Änderungen seit %1")
                            .arg(options.effectiveDateTime().toString(kFormat)));
    }
    writeReport(ctx, report, reportPath);
    return status;
}
