#pragma once

#include "ftp/FtpClient.h"

#include <QString>

class AppContext;
struct ShopSettings;

// FTP settings beyond the keys of the settings table, kept in the same section of
// "ShopMod.ini": TLS, the pinned certificate, sending changed files only, and the
// permissions "config.php" gets on the server.
struct FtpExtraSettings {
    bool tls = false;           // "FTP_TLS"
    QString fingerprint;        // "FTP_TLS_Fingerprint"
    bool changedOnly = false;   // "FTP_NurGeaenderte"
    QString configMode = "644"; // "FTP_ConfigMode", three or four octal digits
    // "FTP_Proxy_Klartext": the proxy login may go out in clear although TLS is on (an FTP
    // proxy reads it before any TLS begins).
    bool proxyLoginInClear = false;
};
FtpExtraSettings LoadFtpExtraSettings(const AppContext& app);
bool SaveFtpExtraSettings(const AppContext& app, const FtpExtraSettings& extra,
                          QString* error = nullptr);
// A permission text the server may get in "SITE chmod": three or four octal digits, never
// writable for everyone and without setuid, setgid or sticky bit; "644" otherwise.
QString ValidConfigMode(const QString& text);

// What the FTP window's first page holds.
struct FtpForm {
    FtpConnectionMode mode = FtpConnectionMode::Passive;
    QString host;
    QString user;
    QString password;
    QString port = QStringLiteral("21");
    QString proxyHost;
    QString proxyUser;
    QString proxyPassword;
    QString proxyPort = QStringLiteral("2121");
    int proxyType = 0;
    QString folder;
    bool lowerCase = true; // "keine Großbuchstaben zulassen"
    FtpExtraSettings extra;
};

// The form as the settings fill it when the window opens.
FtpForm FtpFormFromSettings(const ShopSettings& settings, const FtpExtraSettings& extra);
// Stores the form in the settings: trimmed texts, the mode and list index, and the target
// folder cut before "abilder", "config" or "images".
void StoreFtpForm(ShopSettings& settings, const FtpForm& form);
// The stored target folder: cut before the character that precedes the first of "abilder",
// "config", "images" (tested in this order), so "shop/abilder" becomes "shop".
QString CutTargetFolder(const QString& folder);
// "OK" of the assistant: host, user and password all non-blank after trimming.
bool FtpFormComplete(const FtpForm& form);
inline QString IncompleteFtpFormMessage() {
    return QStringLiteral("Die FTP-Daten wurden nicht vollständig eingestellt");
}
// The access data of an upload: trimmed texts, ports as numbers.
FtpAccess FtpAccessFromForm(const FtpForm& form);

// The three ways the FTP window is opened.
enum class FtpEntry {
    Shop,     // Action_FTP: the whole local shop
    Pictures, // Action_FTPBilder: its pictures
    Config,   // Action_FTP_Config: its configuration
};
struct FtpEntryTarget {
    QString actionCaption;
    QString windowCaption;
    QString localFolder;  // iShop_Dir, below ProgramDir
    QString serverFolder; // the folder field's text
};
// The local and server folder of an entry, from ShopFolderName and the folder field.
FtpEntryTarget FtpEntryTargetFor(FtpEntry entry, const QString& shopFolderName,
                                 const QString& folder);
