/*
 * Keeps a per-server record of uploaded files in a text file, one line per file with size, SHA-256
 * hex and name. pathFor derives the file name from the connection data. open loads the lines into
 * m_entries, where a later line for a name replaces an earlier one. unchanged compares a local
 * file against that map, record adds to the map and appends a line at once, and compact rewrites
 * the file sorted with one line per name. open must run first, because record writes to the m_path
 * it sets.
 */
#include "ftp/FtpManifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>

namespace {
const QByteArray kHeader = "# ShopMod FTP";
}

QString FtpManifest::pathFor(const QString& folder, const QString& host, int port,
                             const QString& user, const QString& serverFolder) {
    // Host is trimmed and lower-cased and the folder trimmed, but the user is taken as given, so a
    // different user case gives a separate manifest; newlines keep the fields apart.
    const QByteArray key = (host.trimmed().toLower() + u'\n' + QString::number(port) + u'\n' +
                            user + u'\n' + serverFolder.trimmed())
                               .toUtf8();
    const QByteArray id = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    // Only the first 16 hex digits of the hash name the file inside folder.
    return QDir(folder).filePath(QStringLiteral("ftp-gesendet-") +
                                 QString::fromLatin1(id.left(16)) + QStringLiteral(".txt"));
}

bool FtpManifest::open(const QString& path, const QString& description, QString* error) {
    // Reopening drops the append handle and every entry of a previous manifest.
    m_file.close();
    m_entries.clear();
    m_path = path;
    m_description = description;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            if (error)
                *error = in.errorString();
            return false;
        }
        // "size<TAB>sha256<TAB>name"; names never hold control characters.
        while (!in.atEnd()) {
            const QByteArray line = in.readLine().trimmed();
            // Blank lines and the header are skipped; lines without three fields, with a
            // non-numeric size or with a hash not 64 bytes long are dropped silently.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() != 3)
                continue;
            bool ok = false;
            const qint64 size = parts[0].toLongLong(&ok);
            if (ok && parts[1].size() == 64)
                m_entries.insert(QString::fromUtf8(parts[2]), Entry{size, parts[1]});
        }
    }
    return true;
}

bool FtpManifest::unchanged(const QString& name, qint64 size, const QByteArray& hash) const {
    const auto it = m_entries.constFind(name);
    return it != m_entries.cend() && it->size == size && it->hash == hash;
}

bool FtpManifest::record(const QString& name, qint64 size, const QByteArray& hash) {
    m_entries.insert(name, Entry{size, hash});
    if (!m_file.isOpen()) {
        // Existence is checked before opening creates the file, so the header goes only into a new
        // file.
        const bool fresh = !QFile::exists(m_path);
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::Append))
            return false;
        if (fresh)
            m_file.write(kHeader + ": " + m_description.toUtf8() + '\n');
    }
    const QByteArray line = QByteArray::number(size) + '\t' + hash + '\t' + name.toUtf8() + '\n';
    // A line counts only when fully written and flushed; on false the entry still stays in the
    // map.
    const bool ok = m_file.write(line) == line.size() && m_file.flush();
    return ok;
}

bool FtpManifest::compact() {
    m_file.close();
    // With no entries the file on disk is left untouched.
    if (m_entries.isEmpty())
        return true;
    // QSaveFile replaces the manifest only on commit, so a failed rewrite keeps the old file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(kHeader + ": " + m_description.toUtf8() + '\n');
    QStringList names = m_entries.keys();
    names.sort();
    for (const QString& name : std::as_const(names)) {
        const Entry& e = m_entries[name];
        out.write(QByteArray::number(e.size) + '\t' + e.hash + '\t' + name.toUtf8() + '\n');
    }
    return out.commit();
}

QByteArray FtpManifest::hashFile(const QString& path, qint64* size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    if (size)
        *size = file.size();
    return hash.result().toHex();
}
