#include "app/UnattendedRun.h"

#include "app/ProgramCore.h"
#include "core/IniFile.h"
#include "core/Settings.h"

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

int RunUnattended(ProgramCore& core, TransferObserver* observer) {
    AppContext& ctx = core.ctx;
    const bool wasUnattended = std::exchange(ctx.Unattended, true);
    const auto restore = qScopeGuard([&] { ctx.Unattended = wasUnattended; });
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
    core.run.deletePictures();
    const QDateTime started = QDateTime::currentDateTime();
    if (core.run.start(options) == WaWiShopRun::StartResult::Busy) {
        ctx.log.error(kLogSource, QStringLiteral("Eine Übertragung läuft bereits"));
        return 2;
    }
    int status = core.run.summary().exitStatus();

    if (status < 2 && !ctx.settings.FTP_Host.trimmed().isEmpty()) {
        if (!core.uploadPictures) {
            ctx.log.error(kLogSource, QStringLiteral("Keine FTP-Bilderübertragung vorhanden"));
            status = std::max(status, 1);
        } else if (!core.uploadPictures()) {
            ctx.log.error(kLogSource, QStringLiteral("FTP-Bilderübertragung fehlgeschlagen"));
            status = std::max(status, 1);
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
    return status;
}
