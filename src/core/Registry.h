#pragma once

#include "core/IniFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Stands in for the machine-wide Windows registry: one INI-style file whose sections are key
// paths ("Software\QVT-Software\...") and whose entries are the string values of that key.
// Key paths and value names match without letter case; a missing key or value reads as
// empty. The file is re-read when another process has changed it.
class Registry {
public:
    // $SHOPMOD_REGISTRY when set, otherwise "registry.ini" in the user's config folder.
    static QString defaultPath();

    explicit Registry(QString filePath = defaultPath());

    const QString& filePath() const { return m_path; }
    QString readValue(const QString& keyPath, const QString& name) const;
    bool keyExists(const QString& keyPath) const;
    // Names of the direct sub-keys of keyPath (also of keys that exist only as a prefix).
    QStringList subKeys(const QString& keyPath) const;
    QStringList valueNames(const QString& keyPath) const;
    // Creates the key when missing; false when the file cannot be written.
    bool writeValue(const QString& keyPath, const QString& name, const QString& value);

private:
    static QString normalizeKey(const QString& keyPath);
    void reloadIfChanged() const;

    QString m_path;
    mutable IniFile m_file;
    mutable QDateTime m_loadedModified;
    mutable qint64 m_loadedSize = -1;
};
