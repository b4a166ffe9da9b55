#include "transfer/PictureFiles.h"

#include "core/AppContext.h"
#include "core/TextUtils.h"
#include "transfer/ValueConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

QString EnsurePictureDir(AppContext& app) {
    if (app.folders.PictureDir.trimmed().isEmpty())
        app.folders.PictureDir = app.folders.ShopDir + QStringLiteral("abilder/");
    return app.folders.PictureDir;
}

bool CopyPictureFile(const QString& source, const QString& target) {
    if (!QFileInfo(source).isFile())
        return false;
    const QFileInfo existing(target);
    // Overwrite a file, never what a link points to, and never a folder of that name.
    if (existing.exists() || existing.isSymLink()) {
        if (existing.isDir() && !existing.isSymLink())
            return false;
        if (!QFile::remove(target))
            return false;
    }
    return QFile::copy(source, target);
}

namespace {

bool kept(const QString& name, const QStringList& keep) {
    for (const QString& k : keep) {
        if (name.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void deleteTree(const QString& folder, const QStringList& keep) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            // The link itself lives in the folder; what it points to is left alone.
            if (!kept(entry.fileName(), keep))
                QFile::remove(entry.filePath());
        } else if (entry.isDir()) {
            deleteTree(entry.filePath(), keep);
            QDir().rmdir(entry.filePath());
        } else if (!kept(entry.fileName(), keep)) {
            QFile file(entry.filePath());
            if (!file.remove()) {
                // A read-only file: make it writable once, as clearing its attributes would.
                file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
                file.remove();
            }
        }
    }
}

} // namespace

void DeleteFilesExcept(const QString& folder, const QStringList& keep) {
    const QString root = StripTrailingSlash(folder);
    if (root.isEmpty())
        return;
    const QFileInfo info(root);
    if (info.isSymLink() || !info.isDir())
        return;
    deleteTree(root, keep);
}

bool ActionPicDelete(AppContext& app, QString* error) {
    try {
        const QString folder = EnsurePictureDir(app);
        app.PictureList.clear();
        // Judged on the cleaned path, so "abilder/.." cannot pass for a picture folder.
        if (QDir::cleanPath(folder).toLower().contains(QLatin1String("abild")))
            DeleteFilesExcept(folder, {QStringLiteral("alt.gif"), QStringLiteral("alt.jpg"),
                                       QStringLiteral("index.htm"), QStringLiteral("index.html")});
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    return false;
}

QString PictureReference(AppContext& app, const QString& name) {
    // A name from the data never reaches outside the folders it is looked up in.
    if (name.trimmed().isEmpty() || ClimbsOutOfFolder(name.trimmed()))
        return QString();
    QString reference = PictureTarget(app, name);
    if (reference.isEmpty())
        reference = PictureTarget(app, app.client.DataFolder + name);
    if (reference.isEmpty())
        reference = PictureTarget(app, app.folders.ProgramDir + QStringLiteral("vorlagen/") + name);
    return reference;
}
