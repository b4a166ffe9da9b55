#include "app/ui/WindowState.h"

#include "core/AppContext.h"
#include "core/IniFile.h"
#include "core/Settings.h"

#include <QByteArray>
#include <QWidget>

namespace {
const QString kSection = QStringLiteral("Fenster");
}

void RestoreWindowState(const AppContext& ctx, QWidget* window) {
    IniFile ini;
    if (!ini.load(SettingsFilePath(ctx)))
        return;
    const QByteArray state =
        QByteArray::fromBase64(ini.value(kSection, window->objectName()).toLatin1());
    if (!state.isEmpty())
        window->restoreGeometry(state);
}

void SaveWindowState(const AppContext& ctx, const QWidget* window) {
    const QString path = SettingsFilePath(ctx);
    IniFile ini;
    if (!ini.load(path))
        return;
    ini.setValue(kSection, window->objectName(),
                 QString::fromLatin1(window->saveGeometry().toBase64()));
    ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
