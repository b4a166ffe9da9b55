/*
 * Manages the shop's picture folder and decides which local files may be published as shop
 * pictures. EnsurePictureDir fixes the folder, and ActionPicDelete empties it through
 * DeleteFilesExcept, sparing a few fixed names. PictureReference resolves a picture name from the
 * data against the name itself, DataFolder and the templates folder. Each file it finds goes
 * through PictureRefusal, which checks name, location and content before PictureTarget is asked
 * for the reference. The "Bild_Ordner" setting is cached in function-level statics under a mutex
 * and read again when the settings file's path, time stamp or size changes.
 */
#include "transfer/catalogue/PictureFiles.h"

#include "core/AppContext.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextUtils.h"
#include "transfer/ValueConversion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <mutex>

QString EnsurePictureDir(AppContext& app) {
    // A blank or whitespace-only PictureDir is replaced and written back into app.folders, so
    // later callers see the same value. The concatenation adds no separator: ShopDir "/srv/shop/"
    // gives "/srv/shop/abilder/".
    if (app.folders.PictureDir.trimmed().isEmpty())
        app.folders.PictureDir = app.folders.ShopDir + QStringLiteral("abilder/");
    return app.folders.PictureDir;
}

bool CopyPictureFile(const QString& source, const QString& target) {
    // A missing source, or a folder, gives false before the target is touched.
    if (!QFileInfo(source).isFile())
        return false;
    // A picture already in its place: removing the target would remove the picture itself.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, hence the emptiness check;
    // otherwise two spellings or a link to the same file compare equal.
    if (!canonical.isEmpty() && QFileInfo(target).canonicalFilePath() == canonical)
        return true;
    const QFileInfo existing(target);
    // Overwrite a file, never what a link points to, and never a folder of that name.
    if (existing.exists() || existing.isSymLink()) {
        // A real folder at the target refuses the copy, while a link to a folder is removed as a
        // link.
        if (existing.isDir() && !existing.isSymLink())
            return false;
        // QFile::copy does not overwrite an existing file, so the old one has to go first.
        if (!QFile::remove(target))
            return false;
    }
    return QFile::copy(source, target);
}

namespace {

// Only the bare file name is compared, at every depth of the tree, so a kept name also survives in
// a sub-folder.
bool kept(const QString& name, const QStringList& keep) {
    for (const QString& k : keep) {
        if (name.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void deleteTree(const QString& folder, const QStringList& keep) {
    // Hidden and system entries are listed so they are deleted as well; NoDotAndDotDot keeps the
    // recursion from entering the folder itself or its parent.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The link test must come before isDir, which follows links; otherwise a link to a folder
        // would be descended into.
        if (entry.isSymLink()) {
            // The link itself lives in the folder; what it points to is left alone.
            if (!kept(entry.fileName(), keep))
                QFile::remove(entry.filePath());
        } else if (entry.isDir()) {
            deleteTree(entry.filePath(), keep);
            // rmdir fails without a report while kept files remain, so such a sub-folder stays in
            // place.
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
    // A blank folder strips to empty and does nothing.
    const QString root = StripTrailingSlash(folder);
    if (root.isEmpty())
        return;
    const QFileInfo info(root);
    // When the root is itself a link, or not a folder, nothing is deleted.
    if (info.isSymLink() || !info.isDir())
        return;
    deleteTree(root, keep);
}

// PictureList is cleared even when the path test fails. The result is true also when nothing was
// deleted; only std::exception is caught and reported.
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

namespace {

// None stands for anything other than the four accepted formats.
enum class PictureFormat { None, Jpeg, Png, Gif, WebP };

// Only the last suffix counts, in any letter case: "a.tar.PNG" is Png, while "photo.jpg.txt" is
// None.
PictureFormat formatByName(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"jpe")
        return PictureFormat::Jpeg;
    if (suffix == u"png")
        return PictureFormat::Png;
    if (suffix == u"gif")
        return PictureFormat::Gif;
    if (suffix == u"webp")
        return PictureFormat::WebP;
    return PictureFormat::None;
}

// At most 12 bytes are read. An unreadable file gives None, which never equals a format by name,
// so PictureRefusal refuses it.
PictureFormat formatByContent(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return PictureFormat::None;
    const QByteArray head = f.read(12);
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureFormat::Gif;
    // The WebP test needs the full 12 bytes, because its second tag sits at offset 8.
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8) == "WEBP")
        return PictureFormat::WebP;
    return PictureFormat::None;
}

// The folders of the settings key "Bild_Ordner", read again only when the file changed.
QStringList configuredPictureFolders(const AppContext& app) {
    // These statics are shared by every caller and thread; the guard below protects all of them. A
    // size of -1 forces the first call to read the file.
    static std::mutex lock;
    static QString readPath;
    static QDateTime readStamp;
    static qint64 readSize = -1;
    static QStringList folders;
    const QString path = SettingsFilePath(app);
    const QFileInfo info(path);
    const std::lock_guard<std::mutex> guard(lock);
    // A change in path, time stamp or size reloads the list.
    if (path != readPath || info.lastModified() != readStamp || info.size() != readSize) {
        readPath = path;
        readStamp = info.lastModified();
        readSize = info.size();
        folders.clear();
        IniFile ini;
        // When the load fails, the list stays empty but the stamps are recorded, so the file is
        // not tried again until it changes.
        if (ini.load(path)) {
            const QString value = ini.value(kSettingsSection, QStringLiteral("Bild_Ordner"));
            // "a; ;b;" yields "a" and "b": empty and whitespace-only parts are dropped.
            for (const QString& folder : value.split(u';', Qt::SkipEmptyParts))
                if (!folder.trimmed().isEmpty())
                    folders.append(folder.trimmed());
        }
    }
    return folders;
}

// Whether file (a canonical path) lies below folder, links of both resolved.
bool below(const QString& file, const QString& folder) {
    // A blank folder never matches, so an unset folder cannot admit every file.
    if (folder.trimmed().isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The added "/" keeps "/data/pics2/x.jpg" from counting as below "/data/pics"; the root "/"
    // already ends in one.
    return file.startsWith(root == u"/" ? root : root + u'/');
}

// A missing other file has an empty canonical path and so never equals an existing file.
bool sameFile(const QString& canonical, const QString& other) {
    return !other.isEmpty() && QFileInfo(other).canonicalFilePath() == canonical;
}

} // namespace

// The checks run in this order: existence, program files, name, location and content. Only files
// in an allowed folder are ever opened to read their head.
QString PictureRefusal(const AppContext& app, const QString& file) {
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return QStringLiteral("keine Datei");
    // The shop's "config" folder is checked only when ShopDir is set.
    if (sameFile(canonical, SettingsFilePath(app)) ||
        sameFile(canonical, app.registry.filePath()) ||
        (!app.folders.ShopDir.isEmpty() &&
         below(canonical, app.folders.ShopDir + QStringLiteral("config"))))
        return QStringLiteral("Datei des Programms");
    const PictureFormat format = formatByName(canonical);
    if (format == PictureFormat::None)
        return QStringLiteral("keine Bilddatei (jpg, jpeg, png, gif, webp)");
    bool inside = below(canonical, app.folders.ProgramDir) ||
                  below(canonical, app.folders.PictureDir) ||
                  below(canonical, app.client.DataFolder);
    // The settings file is consulted only when none of the three fixed folders matched.
    if (!inside) {
        for (const QString& folder : configuredPictureFolders(app))
            inside = inside || below(canonical, folder);
    }
    if (!inside)
        return QStringLiteral("außerhalb der Bildordner und des Datenordners");
    // Name and content must agree: PNG data named "x.jpg" is refused.
    if (formatByContent(canonical) != format)
        return QStringLiteral("Inhalt ist kein Bild dieses Typs");
    return QString();
}

QString PictureReference(AppContext& app, const QString& name) {
    // A name from the data never reaches outside the folders it is looked up in.
    if (name.trimmed().isEmpty() || ClimbsOutOfFolder(name.trimmed()))
        return QString();
    if (name.contains(QLatin1String("HTTP://"), Qt::CaseInsensitive))
        return PictureTarget(app, name);
    // The candidates are tried in order, and the first one found and accepted wins. PictureTarget
    // gets the candidate as written, not the resolved file; each refused candidate logs a warning,
    // so one name can log up to three.
    const QString candidates[] = {name, app.client.DataFolder + name,
                                  app.folders.ProgramDir + QStringLiteral("vorlagen/") + name};
    for (const QString& candidate : candidates) {
        const QString file = FindProgramFile(app.folders, candidate);
        if (file.isEmpty())
            continue;
        const QString refusal = PictureRefusal(app, file);
        if (refusal.isEmpty())
            return PictureTarget(app, candidate);
        // The data may name any file; only pictures of the merchant's folders are published.
        app.log.warning(QStringLiteral("Bilder"),
                        QStringLiteral("Bild nicht übernommen: %1 (%2)")
                            .arg(QDir::toNativeSeparators(file), refusal));
    }
    // Reached when no candidate exists or every one was refused.
    return QString();
}
