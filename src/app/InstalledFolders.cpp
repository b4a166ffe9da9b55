/*
 * Decides where the program keeps its data. An executable in a "bin" folder whose
 * "../share/shopmod" contains a "db" folder counts as installed, and its data then lives in the
 * user's data folder, seeded with the shared db scripts. ProgramFileFor falls back to the
 * executable itself when SHOPMOD_HOME is set, when the program is not installed, or when the
 * folder cannot be prepared.
 */
#include "app/InstalledFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString InstalledShareDir(const QString& executable) {
    const QDir bin = QFileInfo(executable).absoluteDir();
    const QString share = QDir::cleanPath(bin.filePath(QStringLiteral("../share/shopmod")));
    // Both tests must hold: for example, "/usr/bin/x" yields "/usr/share/shopmod" only if that
    // folder has a "db" subfolder.
    if (bin.dirName() != QLatin1String("bin") || !QFileInfo(share + QStringLiteral("/db")).isDir())
        return QString();
    return share;
}

QString UserDataDir() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of the home default.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/ShopMod");
}

bool PrepareUserDataDir(const QString& folder, const QString& share, QString* error) {
    const QDir target(folder);
    if (!QDir().mkpath(folder + QStringLiteral("/db"))) {
        if (error)
            *error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(folder);
        return false;
    }
    // Scripts the user has are kept; new ones of an update arrive.
    const QDir scripts(share + QStringLiteral("/db"));
    for (const QString& name : scripts.entryList(QDir::Files)) {
        const QString to = target.filePath(QStringLiteral("db/") + name);
        // Existing files are never overwritten, and a failed copy does not make the function
        // return false.
        if (!QFileInfo::exists(to) && QFile::copy(scripts.filePath(name), to))
            QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

QString ProgramFileFor(const QString& executable, QString* error) {
    if (!qEnvironmentVariableIsEmpty("SHOPMOD_HOME"))
        return executable;
    const QString share = InstalledShareDir(executable);
    if (share.isEmpty())
        return executable;
    const QString folder = UserDataDir();
    if (!PrepareUserDataDir(folder, share, error))
        return executable;
    // This names a file inside the data folder, so that its folder becomes ProgramDir.
    return folder + QStringLiteral("/shopmod");
}
