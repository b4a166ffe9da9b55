#pragma once

#include <QString>

// An installed program (the executable in a "bin/" beside "share/shopmod/") cannot write its
// own folder: its ProgramDir is the user's data folder ($XDG_DATA_HOME or ~/.local/share, then
// "ShopMod"), filled with the shop's schema scripts on first start. $SHOPMOD_HOME still says
// otherwise; a program run from its build folder keeps that folder.

// The installed data ("share/shopmod") of an executable; empty when it is not installed.
QString InstalledShareDir(const QString& executable);
// The user's data folder for ShopMod.
QString UserDataDir();
// Creates folder and copies the schema scripts ("db/") from share into it where missing.
// False with error set when the folder cannot be made.
bool PrepareUserDataDir(const QString& folder, const QString& share, QString* error = nullptr);
// The path whose folder InitFolders takes as ProgramDir for this start.
QString ProgramFileFor(const QString& executable, QString* error = nullptr);
