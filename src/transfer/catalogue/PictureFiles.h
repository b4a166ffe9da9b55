#pragma once

#include <QString>
#include <QStringList>

class AppContext;

// PictureDir, or ShopDir + "abilder/" when it is blank (kept in the folders from then on).
QString EnsurePictureDir(AppContext& app);

// Copies a picture over a file of the same name; false when that fails.
bool CopyPictureFile(const QString& source, const QString& target);

// Deletes the files of a folder tree except those named in keep (letter case ignored), and
// removes the sub-folders that become empty. Symbolic links are removed as entries, never
// followed; a folder that is itself a symbolic link is left alone, so nothing outside the
// folder's own tree is touched.
void DeleteFilesExcept(const QString& folder, const QStringList& keep);

// Action_PicDelete: clears PictureList and deletes the pictures of earlier runs from
// PictureDir, but only when its path holds "abild". An error gives false and its text.
bool ActionPicDelete(AppContext& app, QString* error);

// The shop's reference to a picture named in the merchandise-management data or a local set:
// PictureTarget of the name, else of DataFolder + name, else of ProgramDir + "vorlagen/" +
// name; empty for a blank name or when none of them exists. A file that PictureRefusal
// refuses counts as missing and is logged as a warning, so it is never published.
QString PictureReference(AppContext& app, const QString& name);

// Why a file may not become a shop picture, empty when it may: it must be a JPEG, PNG, GIF or
// WebP picture by name and by content, lie in ProgramDir, PictureDir, DataFolder or one of the
// folders of the settings key "Bild_Ordner" (several separated by ";"), links resolved, and
// never be the settings file, the registry file or part of the shop's "config" folder.
QString PictureRefusal(const AppContext& app, const QString& file);
