/*
 * Moves FTP settings between the settings table fields, the extra keys in the ini file and the
 * FtpForm of the FTP window, and derives FtpAccess for an upload. FtpFormFromSettings fills a
 * form, StoreFtpForm writes it back trimmed, and FtpAccessFromForm turns ports into numbers and
 * copies the proxy data only in proxy mode. FtpEntryTargetFor picks the local and server folder
 * for each way the window is opened.
 */
#include "ftp/FtpSettings.h"

#include "core/AppContext.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextUtils.h"

namespace {
const QString kTls = QStringLiteral("FTP_TLS");
const QString kFingerprint = QStringLiteral("FTP_TLS_Fingerprint");
const QString kChangedOnly = QStringLiteral("FTP_NurGeaenderte");
const QString kConfigMode = QStringLiteral("FTP_ConfigMode");
const QString kProxyInClear = QStringLiteral("FTP_Proxy_Klartext");

QString orDefault(const QString& value, const QString& fallback) {
    // A blank or whitespace-only value gives the fallback; any other value is returned untrimmed.
    return value.trimmed().isEmpty() ? fallback : value;
}
} // namespace

QString ValidConfigMode(const QString& text) {
    const QString mode = text.trimmed();
    // Three or four digits from 0 to 7 only: "0755" passes, "64" or "75x" give 644.
    if (mode.size() < 3 || mode.size() > 4)
        return QStringLiteral("644");
    for (const QChar c : mode)
        if (c < u'0' || c > u'7')
            return QStringLiteral("644");
    // config.php holds the database password: nobody else may change it, and no special bit.
    const bool special = mode.size() == 4 && mode[0] != u'0';
    // Bit 2 of the last digit is write for others: "666" and "0757" give 644, while "664" passes.
    const bool othersWrite = (mode.back().unicode() - u'0') & 2;
    return special || othersWrite ? QStringLiteral("644") : mode;
}

FtpExtraSettings LoadFtpExtraSettings(const AppContext& app) {
    FtpExtraSettings extra;
    IniFile ini;
    // A settings file that cannot be loaded yields the defaults.
    if (!ini.load(SettingsFilePath(app)))
        return extra;
    // Only exactly "1" after trimming turns a flag on; other text or a missing key leaves it off.
    extra.tls = ini.value(kSettingsSection, kTls).trimmed() == u"1";
    extra.fingerprint = ini.value(kSettingsSection, kFingerprint).trimmed();
    extra.changedOnly = ini.value(kSettingsSection, kChangedOnly).trimmed() == u"1";
    bool found = false;
    const QString mode = ini.value(kSettingsSection, kConfigMode, &found);
    // Kept as written, so the upload can say that it refused it.
    if (found && !mode.trimmed().isEmpty())
        extra.configMode = mode.trimmed();
    extra.proxyLoginInClear = ini.value(kSettingsSection, kProxyInClear).trimmed() == u"1";
    return extra;
}

bool SaveFtpExtraSettings(const AppContext& app, const FtpExtraSettings& extra, QString* error) {
    IniFile ini;
    const QString path = SettingsFilePath(app);
    // The file is loaded first, so the other keys of the section are saved along with these.
    if (!ini.load(path, error))
        return false;
    ini.setValue(kSettingsSection, kTls, extra.tls ? QStringLiteral("1") : QStringLiteral("0"));
    ini.setValue(kSettingsSection, kFingerprint, extra.fingerprint.trimmed());
    ini.setValue(kSettingsSection, kChangedOnly,
                 extra.changedOnly ? QStringLiteral("1") : QStringLiteral("0"));
    // configMode is stored unvalidated; the upload validates it when it sends config.php.
    ini.setValue(kSettingsSection, kConfigMode, extra.configMode);
    ini.setValue(kSettingsSection, kProxyInClear,
                 extra.proxyLoginInClear ? QStringLiteral("1") : QStringLiteral("0"));
    // The file is saved readable and writable by the owner only.
    return ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

FtpForm FtpFormFromSettings(const ShopSettings& s, const FtpExtraSettings& extra) {
    FtpForm form;
    // FTP_Art 0 is direct, 2 proxy, and 1 or any other number passive.
    form.mode = s.FTP_Art == 0   ? FtpConnectionMode::Direct
                : s.FTP_Art == 2 ? FtpConnectionMode::Proxy
                                 : FtpConnectionMode::Passive;
    form.host = s.FTP_Host;
    form.user = s.FTP_Username;
    form.password = s.FTP_Password;
    form.port = orDefault(s.FTP_Port, QStringLiteral("21"));
    form.proxyHost = s.FTP_Proxy_Host;
    form.proxyUser = s.FTP_Proxy_UserName;
    form.proxyPassword = s.FTP_Proxy_Password;
    form.proxyPort = orDefault(s.FTP_Proxy_Port, QStringLiteral("2121"));
    // A stored type outside 0 to 5 becomes Pipe, index 0.
    form.proxyType = int(FtpProxyTypeFromIndex(TextToInt(s.FTP_Proxy_Type)));
    form.folder = s.FTP_Dir;
    form.extra = extra;
    return form;
}

QString CutTargetFolder(const QString& folder) {
    // The words are tested in order and the first found wins even if another comes earlier in the
    // text: "a/images/config" is cut at "config", giving "a/images".
    for (const QString& word :
         {QStringLiteral("abilder"), QStringLiteral("config"), QStringLiteral("images")}) {
        const qsizetype at = folder.indexOf(word);
        // at - 1 drops the character before the word, usually a slash; a match at the very start
        // gives an empty folder.
        if (at >= 0)
            return folder.left(qMax<qsizetype>(0, at - 1));
    }
    return folder;
}

void StoreFtpForm(ShopSettings& s, const FtpForm& form) {
    // The inverse of the mapping in FtpFormFromSettings, with every mode other than passive and
    // proxy stored as 0.
    s.FTP_Art = form.mode == FtpConnectionMode::Passive ? 1
                : form.mode == FtpConnectionMode::Proxy ? 2
                                                        : 0;
    s.FTP_Host = form.host.trimmed();
    s.FTP_Username = form.user.trimmed();
    // The password is trimmed as well, so leading or trailing blanks in it are not kept.
    s.FTP_Password = form.password.trimmed();
    s.FTP_Port = form.port.trimmed();
    s.FTP_Proxy_Host = form.proxyHost.trimmed();
    s.FTP_Proxy_UserName = form.proxyUser.trimmed();
    s.FTP_Proxy_Password = form.proxyPassword.trimmed();
    s.FTP_Proxy_Port = form.proxyPort.trimmed();
    s.FTP_Proxy_Type = QString::number(form.proxyType);
    s.FTP_Dir = CutTargetFolder(form.folder);
}

bool FtpFormComplete(const FtpForm& form) {
    return !form.host.trimmed().isEmpty() && !form.user.trimmed().isEmpty() &&
           !form.password.trimmed().isEmpty();
}

FtpAccess FtpAccessFromForm(const FtpForm& form) {
    FtpAccess a;
    a.host = form.host.trimmed();
    a.user = form.user.trimmed();
    a.password = form.password.trimmed();
    a.port = int(TextToInt(form.port));
    a.mode = form.mode;
    // Outside proxy mode a.proxy keeps its defaults, Pipe with port 2121.
    if (form.mode == FtpConnectionMode::Proxy) {
        a.proxy.type = FtpProxyTypeFromIndex(form.proxyType);
        a.proxy.host = form.proxyHost.trimmed();
        a.proxy.user = form.proxyUser.trimmed();
        a.proxy.password = form.proxyPassword.trimmed();
        a.proxy.port = int(TextToInt(form.proxyPort.trimmed()));
    }
    a.tls = form.extra.tls;
    a.proxyLoginInClear = form.extra.proxyLoginInClear;
    a.pinnedFingerprint = form.extra.fingerprint.trimmed();
    return a;
}

FtpEntryTarget FtpEntryTargetFor(FtpEntry entry, const QString& shopFolderName,
                                 const QString& folder) {
    switch (entry) {
    // Pictures and Config append a fixed subfolder to both paths after any trailing slash is
    // removed; Shop uses both as given.
    case FtpEntry::Pictures:
        return {QStringLiteral("FTP-Bilderübertragung"), QStringLiteral("Bilder im Shop ergänzen"),
                StripTrailingSlash(shopFolderName) + QStringLiteral("/abilder"),
                StripTrailingSlash(folder) + QStringLiteral("/abilder")};
    case FtpEntry::Config:
        return {QStringLiteral("Einstellungen übertragen"),
                QStringLiteral("Einstellungen übertragen"),
                StripTrailingSlash(shopFolderName) + QStringLiteral("/config"),
                StripTrailingSlash(folder) + QStringLiteral("/config")};
    case FtpEntry::Shop:
        break;
    }
    // Shop falls through to here and gets the whole shop folder.
    return {QStringLiteral("Datenübertragung"), QStringLiteral("Shopeinrichtung via FTP"),
            shopFolderName, folder};
}
