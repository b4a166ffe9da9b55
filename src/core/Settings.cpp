/*
 * Sets up the program's folders and defaults, moves the shop settings between the settings struct
 * and the "Allgemeine_Einstellung" section of the settings file, and wraps the registry values
 * kept below RegistryBase. One table of key names and member pointers drives both loading and
 * saving, so a key added there is read and written alike. InitFolders must run first: it fixes
 * ProgramDir, from which SetDefaultSettings and SettingsFilePath derive their paths. LoadSettings
 * then overrides the defaults with what the file holds. Scratch files go to a per-user folder
 * created with owner-only access.
 */
#include "core/Settings.h"

#include "core/TextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

const QString kSettingsFileName = QStringLiteral("ShopMod.ini");
const QString kSettingsSection = QStringLiteral("Allgemeine_Einstellung");

namespace {

using Member = std::variant<int ShopSettings::*, QString ShopSettings::*>;

// Pairs a file key with the member it fills; the variant tells LoadSettings and SaveSettings
// whether the value is converted as a number or kept as text.
struct SettingKey {
    const char* key;
    Member member;
};

// The keys in the order they are written; the side-bar and assistant keys follow them.
const SettingKey kKeys[] = {
    {"Komma1", &ShopSettings::Komma1},
    {"QVT_Programm", &ShopSettings::ProgramNumber},
    {"Aktiv_Mandant", &ShopSettings::ActiveClient},
    {"SQL_Server", &ShopSettings::SQL_Server},
    {"SQL_HTTP", &ShopSettings::SQL_HTTP},
    {"SQL_Host", &ShopSettings::SQL_Host},
    {"SQL_User", &ShopSettings::SQL_User},
    {"SQL_Pass", &ShopSettings::SQL_Pass},
    {"SQL_Data", &ShopSettings::SQL_Data},
    {"SQL_Global", &ShopSettings::SQL_Global},
    {"FTP_Art", &ShopSettings::FTP_Art},
    {"FTP_Host", &ShopSettings::FTP_Host},
    {"FTP_Username", &ShopSettings::FTP_Username},
    {"FTP_Password", &ShopSettings::FTP_Password},
    {"FTP_Port", &ShopSettings::FTP_Port},
    {"FTP_Dir", &ShopSettings::FTP_Dir},
    {"FTP_Proxy_Host", &ShopSettings::FTP_Proxy_Host},
    {"FTP_Proxy_UserName", &ShopSettings::FTP_Proxy_UserName},
    {"FTP_Proxy_Password", &ShopSettings::FTP_Proxy_Password},
    {"FTP_Proxy_Port", &ShopSettings::FTP_Proxy_Port},
    {"FTP_Proxy_Type", &ShopSettings::FTP_Proxy_Type},
    {"OrderMail", &ShopSettings::OrderMail},
    {"Shop_Type", &ShopSettings::ShopType},
    {"InspectorBar1", &ShopSettings::InspectorBar1},
    {"IB_Ass", &ShopSettings::IB_Ass},
    {"Assi_Frage", &ShopSettings::Assi_Frage},
    {"Assi_Zeige", &ShopSettings::Assi_Zeige},
};

// Key of one assistant mark, e.g. panel 2 and item 5 give "SHOPASSI_2_5"; loading and saving both
// build it here, so they always agree.
QString assistantKey(int panel, int item) {
    return QStringLiteral("SHOPASSI_%1_%2").arg(panel).arg(item);
}

QString withSlash(QString dir) {
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// Names match without regard to case and the first matching entry wins; a missing key gives a null
// string, which the ReadIni helpers treat as blank.
QString lookup(const IniFile::KeyValues& list, const QString& key) {
    for (const auto& [name, value] : list) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

QString userKey(const AppContext& ctx, const QString& path) {
    return ctx.RegistryBase + u'\\' + path;
}

} // namespace

void InitFolders(AppContext& ctx, const QString& programFile) {
    Folders& f = ctx.folders;
    // The environment variable wins over programFile, which wins over the running application's
    // folder; the current folder is used only when no QCoreApplication exists. Each choice ends in
    // a slash, which SetDefaultSettings relies on when it appends folder names.
    const QString home = qEnvironmentVariable("SHOPMOD_HOME");
    if (!home.isEmpty())
        f.ProgramDir = withSlash(QDir(home).absolutePath());
    else if (!programFile.isEmpty())
        f.ProgramDir = withSlash(QFileInfo(programFile).absolutePath());
    else if (QCoreApplication::instance())
        f.ProgramDir = withSlash(QCoreApplication::applicationDirPath());
    else
        f.ProgramDir = withSlash(QDir::currentPath());
    f.WindowsDir.clear();
    f.SystemDir.clear();
    // Empty when no private folder can be made; the error has then already been logged.
    f.TempDir = PrivateTempDir(QDir::tempPath(), ctx.log);
    // Must come after ProgramDir is set, because the defaults derive ShopDir and PictureDir from
    // it.
    SetDefaultSettings(ctx);
}

namespace {

// One folder per effective user id, e.g. base "/tmp" and uid 1000 give "/tmp/ShopMod-1000", so two
// users never share it.
QString sharedTempDir(const QString& base) {
    return withSlash(base) + QStringLiteral("ShopMod-%1").arg(geteuid());
}

} // namespace

QString PrivateTempDir(const QString& base, LogSink& log) {
    const QString source = QStringLiteral("TempDir");
    const QString path = sharedTempDir(base);
    const QByteArray native = QFile::encodeName(path);
    // Created private; one made beforehand by someone else is never used.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        log.error(source, QStringLiteral("Ordner %1 kann nicht angelegt werden: %2")
                              .arg(path, QString::fromLocal8Bit(strerror(errno))));
        return QString();
    }
    // lstat does not follow links: a symbolic link in place of the folder fails S_ISDIR and leads
    // to the fresh-folder path below instead of being used.
    struct stat st {};
    if (lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
        // Access for group or others is removed; when chmod fails the folder is not used and a
        // fresh one is made instead.
        if ((st.st_mode & 077) == 0 || chmod(native.constData(), 0700) == 0)
            return withSlash(path);
    }
    // mkdtemp replaces the six X with random characters and creates the folder with mode 0700,
    // e.g. "/tmp/ShopMod-1000-a8Kq2z"; it fails rather than reuse an existing name.
    QByteArray fresh = native + "-XXXXXX";
    if (!mkdtemp(fresh.data())) {
        log.error(source, QStringLiteral("Ordner %1 gehört nicht dem Benutzer, und kein eigener "
                                         "Ordner kann angelegt werden: %2")
                              .arg(path, QString::fromLocal8Bit(strerror(errno))));
        return QString();
    }
    const QString used = QFile::decodeName(fresh);
    log.warning(source, QStringLiteral("Ordner %1 gehört nicht dem Benutzer oder ist kein Ordner; "
                                       "benutzt wird %2")
                            .arg(path, used));
    return withSlash(used);
}

void RemovePrivateTempDir(const QString& tempDir, const QString& base, LogSink& log) {
    // The prefix ends with the dash, so the user's shared folder "ShopMod-1000" itself never
    // matches and stays; base must be the one given to PrivateTempDir.
    const QString fresh = sharedTempDir(base) + u'-';
    // cleanPath drops the trailing slash PrivateTempDir appends, so the length test counts exactly
    // the six mkdtemp characters.
    const QString dir = QDir::cleanPath(tempDir);
    // Only the mkdtemp folder: its six random letters, nothing below it, never a link.
    if (!dir.startsWith(fresh) || dir.size() != fresh.size() + 6 ||
        dir.mid(fresh.size()).contains(u'/'))
        return;
    const QFileInfo info(dir);
    // Checked again on disk: a name that passes the text test is still skipped when it is a link,
    // not a folder, or owned by another user.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != geteuid())
        return;
    if (!QDir(dir).removeRecursively())
        log.warning(QStringLiteral("TempDir"),
                    QStringLiteral("Ordner %1 konnte nicht entfernt werden").arg(dir));
}

// Sets only the fields listed here; every other setting keeps its value. ProgramDir must already
// end in a slash, e.g. "/opt/app/" gives ShopDir "/opt/app/shop/" and PictureDir
// "/opt/app/shop/abilder/".
void SetDefaultSettings(AppContext& ctx) {
    Folders& f = ctx.folders;
    ShopSettings& s = ctx.settings;
    f.ShopFolderName = QStringLiteral("shop");
    f.ShopDir = f.ProgramDir + f.ShopFolderName + u'/';
    f.PictureWebDir = QStringLiteral("abilder/");
    f.PictureDir = f.ShopDir + "abilder/";
    s.Komma1 = 2;
    f.NumberFormat = QStringLiteral("#,###,###,##0.00");
    s.ProgramNumber = 3;
    s.ActiveClient = 0;
    s.FTP_Art = 1;
    s.FTP_Port = QStringLiteral("21");
    f.PageSize = 30;
    f.LimitKeyword = QStringLiteral("LIMIT");
    // Built from the two values above, giving "LIMIT 0,30" for the first page of 30 rows.
    f.FirstPageLimit = f.LimitKeyword + " 0," + QString::number(f.PageSize);
}

QString SettingsFilePath(const AppContext& ctx) {
    return ctx.folders.ProgramDir + kSettingsFileName;
}

// Only the blank test trims: "  " leaves var alone, while " x" is stored as " x".
void ReadIniText(const IniFile::KeyValues& list, const QString& key, QString& var) {
    const QString value = lookup(list, key);
    if (!value.trimmed().isEmpty())
        var = value;
}

// Goes through ReadIniText, so a blank value keeps var; other text is parsed leniently by
// TextToInt and truncated, e.g. "2,5" gives 2 and "abc" gives 0.
void ReadIniNumber(const IniFile::KeyValues& list, const QString& key, int& var) {
    QString text;
    ReadIniText(list, key, text);
    if (!text.isEmpty())
        var = static_cast<int>(TextToInt(text));
}

void ReadIniFlag(const IniFile::KeyValues& list, const QString& key, bool& var) {
    const QString value = lookup(list, key);
    if (value.isEmpty())
        return;
    var = value != QLatin1String("0");
}

// A registry value that is no number gives 0 through TextToInt.
void ReadStartProgramNumber(AppContext& ctx) {
    ctx.settings.ProgramNumber =
        static_cast<int>(TextToInt(ReadSettingDefault(ctx, "Programm", "Nummer", "3")));
}

bool LoadSettings(AppContext& ctx, QString* error) {
    // When the file cannot be loaded the settings are left untouched; otherwise each key present
    // overrides its default and absent keys keep it.
    IniFile ini;
    if (!ini.load(SettingsFilePath(ctx), error))
        return false;
    const IniFile::KeyValues list = ini.sectionValues(kSettingsSection);
    ShopSettings& s = ctx.settings;
    for (const SettingKey& k : kKeys) {
        const QString key = QString::fromLatin1(k.key);
        // get_if picks the member's kind from the table entry: numbers go through ReadIniNumber,
        // texts through ReadIniText.
        if (const auto* number = std::get_if<int ShopSettings::*>(&k.member))
            ReadIniNumber(list, key, s.**number);
        else
            ReadIniText(list, key, s.*std::get<QString ShopSettings::*>(k.member));
    }
    // The grid's shape comes from AssistantMarks as it already is; only existing slots are read,
    // and keys beyond it are ignored.
    for (int p = 0; p < s.AssistantMarks.size(); ++p) {
        for (int i = 0; i < s.AssistantMarks[p].size(); ++i)
            ReadIniNumber(list, assistantKey(p, i), s.AssistantMarks[p][i]);
    }
    // These SQL keys are not in kKeys, so SaveSettings writes none of them; they are only read.
    ReadIniNumber(list, QStringLiteral("SQL_MaxAnswerMB"), s.SQL_MaxAnswerMB);
    ReadIniNumber(list, QStringLiteral("SQL_Parallel"), s.SQL_Parallel);
    // The clamp runs after reading, so a default outside the range is corrected too; e.g. "40"
    // becomes 16 and "0" becomes 1.
    s.SQL_Parallel = qBound(1, s.SQL_Parallel, 16);
    ReadIniNumber(list, QStringLiteral("SQL_Gruppe"), s.SQL_Gruppe);
    s.SQL_Gruppe = qBound(1, s.SQL_Gruppe, 10000);
    ReadIniFlag(list, QStringLiteral("SQL_Vorablesen"), s.SQL_Vorablesen);
    ReadIniNumber(list, QStringLiteral("SQL_Wartezeit"), s.SQL_Wartezeit);
    // Bounded to 1 .. 86400.
    s.SQL_Wartezeit = qBound(1, s.SQL_Wartezeit, 24 * 3600);
    {
        // Minutes with an optional fraction, read as written whatever the locale says.
        bool ok = false;
        // e.g. "1,5" reads as 1.5; a negative value becomes 0, and text that is no number leaves
        // the previous value.
        const double minutes = lookup(list, QStringLiteral("Auto_MaxMinuten"))
                                   .trimmed()
                                   .replace(u',', u'.')
                                   .toDouble(&ok);
        if (ok)
            s.Auto_MaxMinuten = qMax(0.0, minutes);
    }
    return true;
}

bool SaveSettings(const AppContext& ctx, QString* error) {
    const QString path = SettingsFilePath(ctx);
    IniFile ini;
    // An unreadable file is replaced rather than kept: the settings in memory are complete.
    ini.load(path);
    const ShopSettings& s = ctx.settings;
    IniFile::KeyValues values;
    // Entries follow the table order, then the assistant marks panel by panel and item by item,
    // the same keys LoadSettings reads.
    for (const SettingKey& k : kKeys) {
        const QString key = QString::fromLatin1(k.key);
        if (const auto* number = std::get_if<int ShopSettings::*>(&k.member))
            values.append({key, QString::number(s.**number)});
        else
            values.append({key, s.*std::get<QString ShopSettings::*>(k.member)});
    }
    for (int p = 0; p < s.AssistantMarks.size(); ++p) {
        for (int i = 0; i < s.AssistantMarks[p].size(); ++i)
            values.append({assistantKey(p, i), QString::number(s.AssistantMarks[p][i])});
    }
    ini.setSectionValues(kSettingsSection, values);
    // Owner read and write only, the same mode as kPrivateFileMode.
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

void ForceFolder(const QString& path) {
    if (!path.isEmpty())
        QDir().mkdir(path);
}

bool DeleteFileSafe(const QString& path) {
    QFileInfo info(path);
    // exists() follows links, so a dangling link reports false; the isSymLink test makes such a
    // link count as present and be removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

bool WriteUserSetting(AppContext& ctx, const QString& path, const QString& name,
                      const QString& value) {
    return ctx.registry.writeValue(userKey(ctx, path), name, value);
}

QString ReadUserSetting(const AppContext& ctx, const QString& path, const QString& name) {
    return ctx.registry.readValue(userKey(ctx, path), name);
}

bool WriteSetting(AppContext& ctx, const QString& section, const QString& name,
                  const QString& value) {
    // Settings sit below "Einstellungen\<section>", e.g. section "Programm" is read from
    // RegistryBase\Einstellungen\Programm.
    return WriteUserSetting(ctx, "Einstellungen\\" + section, name, value);
}

QString ReadSetting(const AppContext& ctx, const QString& section, const QString& name) {
    return ReadUserSetting(ctx, "Einstellungen\\" + section, name);
}

QString ReadSettingDefault(const AppContext& ctx, const QString& section, const QString& name,
                           const QString& defaultValue) {
    const QString value = ReadSetting(ctx, section, name);
    // Only the blank test trims; a non-blank value comes back untrimmed.
    return value.trimmed().isEmpty() ? defaultValue : value;
}

int ReadSettingFlag(const AppContext& ctx, const QString& section, const QString& name,
                    int defaultValue) {
    const QString value = ReadSetting(ctx, section, name).trimmed();
    if (value.isEmpty())
        return defaultValue;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        return defaultValue;
    // e.g. " 1 " gives 1, while "2" or "ja" give the default.
    if (number == 0 || number == 1)
        return number;
    return defaultValue;
}

bool WriteSettingFlag(AppContext& ctx, const QString& section, const QString& name, bool flag) {
    // Writes "1" or "0", the only two texts ReadSettingFlag accepts.
    return WriteSetting(ctx, section, name, flag ? "1" : "0");
}
