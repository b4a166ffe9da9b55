/*
 * Reads and writes the run-safety settings (statement log, report file and the two deletion-guard
 * percentages) in the "Protokoll" section of the settings file, and makes configured file names
 * absolute. Reading falls back to the struct's defaults when the file is missing or a value is
 * unusable. Writing loads the existing file first and changes only these four keys before saving
 * it readable by its owner only.
 */
#include "transfer/trust/RunSafety.h"

#include "core/AppContext.h"
#include "core/IniFile.h"
#include "core/Settings.h"

#include <QDir>

namespace {

const QString kSection = QStringLiteral("Protokoll");
const QString kLog = QStringLiteral("SQL_Protokoll");
const QString kReport = QStringLiteral("Bericht");
const QString kGuardAuto = QStringLiteral("Loeschschutz_Automatik");
const QString kGuardHand = QStringLiteral("Loeschschutz_Hand");

// A percentage from 0 to 100; anything else keeps the default.
void readPercent(const IniFile& ini, const QString& key, int& var) {
    // Surrounding blanks are trimmed, so " 30 " gives 30, while "150" or "abc" leave var at its
    // previous value.
    bool ok = false;
    const int value = ini.value(kSection, key).trimmed().toInt(&ok);
    if (ok && value >= 0 && value <= 100)
        var = value;
}

} // namespace

RunSafetySettings ReadRunSafetySettings(const AppContext& ctx) {
    RunSafetySettings settings;
    IniFile ini;
    // A missing or unreadable file gives all defaults: guard at 50 percent for unattended runs and
    // off for runs by hand, no log, no report.
    if (!ini.load(SettingsFilePath(ctx)))
        return settings;
    settings.statementLogFile = ini.value(kSection, kLog).trimmed();
    settings.reportFile = ini.value(kSection, kReport).trimmed();
    readPercent(ini, kGuardAuto, settings.guardUnattended);
    readPercent(ini, kGuardHand, settings.guardByHand);
    return settings;
}

bool WriteRunSafetySettings(const AppContext& ctx, const RunSafetySettings& settings,
                            QString* error) {
    const QString path = SettingsFilePath(ctx);
    IniFile ini;
    // Unlike reading, a failed load stops the write with its reason, so the file is not replaced
    // by one holding only this section.
    if (!ini.load(path, error))
        return false;
    ini.setValue(kSection, kLog, settings.statementLogFile);
    ini.setValue(kSection, kReport, settings.reportFile);
    ini.setValue(kSection, kGuardAuto, QString::number(settings.guardUnattended));
    ini.setValue(kSection, kGuardHand, QString::number(settings.guardByHand));
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

QString RunFilePath(const AppContext& ctx, const QString& name) {
    // An empty name means the file is switched off, so it stays empty instead of turning into the
    // program folder itself.
    if (name.isEmpty())
        return QString();
    // A name that is already absolute comes back unchanged from absoluteFilePath.
    return QDir(ctx.folders.ProgramDir).absoluteFilePath(name);
}
