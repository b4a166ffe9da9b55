#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that may hold customers' data or secrets (reports, statement logs): readable by their
// owner only from the first byte on, and never written through a symbolic link or into a file
// another user owns.

// Opens path for writing, emptied. A new file is created with mode 0600; an existing one is
// used only when it is a plain file of this user with no other name, and gets mode 0600 before
// anything is written. False with the reason (the file is then left as it was).
bool OpenPrivateFile(QFile& file, const QString& path, QString* error = nullptr);

// Writes data as the whole new content of path: into a fresh 0600 file beside it that then
// replaces path, so readers see the old or the new content, never a part. The same refusals as
// OpenPrivateFile hold for an existing path. False with the reason (path is then unchanged).
bool WritePrivateFile(const QString& path, const QByteArray& data, QString* error = nullptr);
