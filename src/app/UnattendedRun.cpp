#include "app/UnattendedRun.h"

#include "app/ProgramCore.h"
#include "app/UnattendedChecks.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "transfer/RunReport.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Automatik");
const QString kKey = QStringLiteral("LetzterErfolgreicherLauf");
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kLogSource = QStringLiteral("Automatik");

} // namespace

QDateTime ReadAutoWatermark(const AppContext& ctx) {
    IniFile ini;
    if (!ini.load(SettingsFilePath(ctx)))
        return {};
    return QDateTime::fromString(ini.value(kSection, kKey).trimmed(), kFormat);
}

bool WriteAutoWatermark(const AppContext& ctx, const QDateTime& start, QString* error) {
    const QString path = SettingsFilePath(ctx);
    IniFile ini;
    if (!ini.load(path, error))
        return false;
    ini.setValue(kSection, kKey, start.toString(kFormat));
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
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
        options.pickedDate = watermark.date();
        options.timeOfDay = watermark.time();
    } else {
        options.pickedDate = QDate::currentDate();
        options.timeOfDay = QTime(0, 0);
    }
    return options;
}

namespace {

void writeReport(AppContext& ctx, const RunReport& report, const QString& path) {
    for (const QString& line : report.textLines())
        ctx.log.info(QStringLiteral("Bericht"), line);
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

    const int percent = core.commandLine.force ? 0 : safety.guardUnattended;
    if (core.commandLine.force)
        ctx.log.warning(kLogSource, QStringLiteral("Löschschutz für diesen Lauf aufgehoben"));
    if (percent > 0) {
        const DeletionCheck check = GuardTransfer(core, options, percent, observer);
        if (check.tripped || core.run.summary().exitStatus() == 2) {
            const RunSummary preview = core.run.summary();
            RunReport report(preview);
            report.setDeletionCheck(check);
            for (const QString& line : check.reportLines())
                ctx.log.error(kLogSource, line);
            writeReport(ctx, report, reportPath);
            return 2;
        }
    }

    core.run.deletePictures();
    const QDateTime started = QDateTime::currentDateTime();
    if (core.run.start(options) == WaWiShopRun::StartResult::Busy) {
        ctx.log.error(kLogSource, QStringLiteral("Eine Übertragung läuft bereits"));
        return 2;
    }
    RunReport report(core.run.summary());
    report.setReconciliation(core.run.reconciliation());
    // A run stopped on the way left kinds out: the next one must send them again.
    if (core.run.summary().stopped)
        report.raiseStatus(1);
    int status = report.exitStatus();

    if (status < 2 && !ctx.settings.FTP_Host.trimmed().isEmpty()) {
        if (!core.uploadPictures) {
            ctx.log.error(kLogSource, QStringLiteral("Keine FTP-Bilderübertragung vorhanden"));
            status = std::max(status, 1);
        } else if (!core.uploadPictures()) {
            ctx.log.error(kLogSource, QStringLiteral("FTP-Bilderübertragung fehlgeschlagen"));
            status = std::max(status, 1);
        }
        if (status > report.exitStatus()) {
            report.raiseStatus(status);
            report.addNote(QStringLiteral("FTP-Bilderübertragung unvollständig"));
        }
    }

    if (status == 0) {
        QString error;
        if (WriteAutoWatermark(ctx, started, &error))
            ctx.log.info(kLogSource, QStringLiteral("Nächster Lauf überträgt Änderungen seit %1")
                                         .arg(started.toString(kFormat)));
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
