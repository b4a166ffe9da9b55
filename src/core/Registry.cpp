/*
 * Keeps an in-memory IniFile in step with the registry file. Every reading method first calls
 * reloadIfChanged, which re-reads the file when its modification time or size differs from what
 * was last loaded or saved. writeValue saves the whole file at once and then records the new
 * stamp. Key paths always pass through normalizeKey before lookup.
 */
#include "core/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString Registry::defaultPath() {
    const QString fromEnv = qEnvironmentVariable("SHOPMOD_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // When Qt reports no config location, the code falls back to .config in the home folder.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    return base + "/ShopMod/registry.ini";
}

Registry::Registry(QString filePath) : m_path(std::move(filePath)) {}

// Example: "/Software//QVT/" becomes "Software\QVT", and a path made only of separators becomes
// empty.
QString Registry::normalizeKey(const QString& keyPath) {
    QString key = keyPath;
    key.replace(u'/', u'\\');
    while (key.contains("\\\\"))
        key.replace("\\\\", "\\");
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

void Registry::reloadIfChanged() const {
    const QFileInfo info(m_path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    // A missing file counts as a null time with size -1, which equals the initial state, so a
    // registry whose file never existed stays empty without any load. The value -2 never matches
    // and forces the next load.
    if (modified == m_loadedModified && size == m_loadedSize && m_loadedSize != -2)
        return;
    m_file.load(m_path);
    m_loadedModified = modified;
    m_loadedSize = size;
}

QString Registry::readValue(const QString& keyPath, const QString& name) const {
    reloadIfChanged();
    return m_file.value(normalizeKey(keyPath), name);
}

bool Registry::keyExists(const QString& keyPath) const {
    reloadIfChanged();
    const QString key = normalizeKey(keyPath);
    if (m_file.hasSection(key))
        return true;
    return !subKeys(key).isEmpty();
}

QStringList Registry::subKeys(const QString& keyPath) const {
    reloadIfChanged();
    const QString prefix = normalizeKey(keyPath) + u'\\';
    QStringList names;
    for (const QString& section : m_file.sections()) {
        if (!section.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // Takes the first path part after the prefix. With keyPath "A", the sections "A\B\C",
        // "a\b" and "A\D" give "B" and "D", and the case-insensitive check keeps only the first
        // spelling.
        const QString child = section.mid(prefix.size()).section(u'\\', 0, 0);
        bool known = false;
        for (const QString& n : names)
            known = known || n.compare(child, Qt::CaseInsensitive) == 0;
        if (!child.isEmpty() && !known)
            names.append(child);
    }
    return names;
}

QStringList Registry::valueNames(const QString& keyPath) const {
    reloadIfChanged();
    QStringList names;
    for (const auto& kv : m_file.sectionValues(normalizeKey(keyPath)))
        names.append(kv.first);
    return names;
}

bool Registry::writeValue(const QString& keyPath, const QString& name, const QString& value) {
    reloadIfChanged();
    // One value per line: line breaks cannot be stored and become blanks.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    m_file.setValue(normalizeKey(keyPath), name, flat);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_file.save(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_loadedSize = -2; // force a reload, the memory copy no longer matches the file
        return false;
    }
    const QFileInfo info(m_path);
    // Recording the stamp of this process's own save stops the next read from loading the file it
    // just wrote.
    m_loadedModified = info.lastModified();
    m_loadedSize = info.size();
    return true;
}
