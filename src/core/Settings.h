#pragma once

#include "core/AppContext.h"
#include "core/IniFile.h"

#include <QFileDevice>
#include <QString>

// Folder values, "ShopMod.ini" and the registry settings below RegistryBase.

extern const QString kSettingsFileName; // "ShopMod.ini"
extern const QString kSettingsSection;  // "Allgemeine_Einstellung"

// ProgramDir is $SHOPMOD_HOME when set, otherwise the folder of programFile (or of the running
// executable when programFile is empty). Sets TempDir (PrivateTempDir of the system's
// temporary folder), then the defaults.
void InitFolders(AppContext& ctx, const QString& programFile = QString());
// The user's own scratch folder "ShopMod-<user id>/" below base, created readable by the user
// only. One that is there already is used while it is a real folder owned by the user (its
// mode is then narrowed to the user); otherwise a fresh private folder beside it is made and
// a warning logged. Empty, with the error logged, when no folder can be made.
QString PrivateTempDir(const QString& base, LogSink& log);
// Removes tempDir with its files when it is a fresh folder PrivateTempDir made below base for
// this process alone; the user's own folder stays for the next start.
void RemovePrivateTempDir(const QString& tempDir, const QString& base, LogSink& log);
// Owner read and write only: for every file holding shop or customer data.
constexpr QFileDevice::Permissions kPrivateFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
void SetDefaultSettings(AppContext& ctx);
QString SettingsFilePath(const AppContext& ctx);

// ProgramNumber as the registry holds it at start (section "Programm", value "Nummer", "3"
// when blank); read while RegistryBase is still the program's own key.
void ReadStartProgramNumber(AppContext& ctx);

// A missing or unreadable file leaves the defaults in force; returns false only when the
// file exists but cannot be read.
bool LoadSettings(AppContext& ctx, QString* error = nullptr);
// Writes every key in its fixed order, keeps other sections and unknown keys, and leaves the
// file readable by its owner only (it holds passwords).
bool SaveSettings(const AppContext& ctx, QString* error = nullptr);

// name=value list rules: a key missing or blank after trimming leaves var unchanged.
void ReadIniText(const IniFile::KeyValues& list, const QString& key, QString& var);
void ReadIniNumber(const IniFile::KeyValues& list, const QString& key, int& var);
// "0" is false, any other non-empty value true, empty or missing leaves var unchanged.
void ReadIniFlag(const IniFile::KeyValues& list, const QString& key, bool& var);

// Creates one folder level; failures are ignored.
void ForceFolder(const QString& path);
// True unless an existing file could not be deleted.
bool DeleteFileSafe(const QString& path);

bool WriteUserSetting(AppContext& ctx, const QString& path, const QString& name,
                      const QString& value);
QString ReadUserSetting(const AppContext& ctx, const QString& path, const QString& name);
bool WriteSetting(AppContext& ctx, const QString& section, const QString& name,
                  const QString& value);
QString ReadSetting(const AppContext& ctx, const QString& section, const QString& name);
QString ReadSettingDefault(const AppContext& ctx, const QString& section, const QString& name,
                           const QString& defaultValue);
// 0 or 1; empty, another number or a non-number gives the default.
int ReadSettingFlag(const AppContext& ctx, const QString& section, const QString& name,
                    int defaultValue);
bool WriteSettingFlag(AppContext& ctx, const QString& section, const QString& name, bool flag);
