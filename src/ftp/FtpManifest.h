#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

// What an upload sent successfully to one server folder: size and SHA-256 of every file, by
// its path below that folder as stored on the server. A file is entered only after the server
// took it, so what failed or was stopped goes again next time; deleting the file forces a
// full upload. Each entry is appended at once, so a stopped or crashed upload keeps them.
class FtpManifest {
public:
    // The manifest file in folder for one server, user and server folder.
    static QString pathFor(const QString& folder, const QString& host, int port,
                           const QString& user, const QString& serverFolder);

    // A missing file is an empty manifest; an unreadable one fails with error set.
    bool open(const QString& path, const QString& description, QString* error = nullptr);
    bool unchanged(const QString& name, qint64 size, const QByteArray& hash) const;
    bool record(const QString& name, qint64 size, const QByteArray& hash);
    // Rewrites the file with one line per name (the appended history folds away).
    bool compact();
    qsizetype size() const { return m_entries.size(); }

    // SHA-256 of a local file; empty when it cannot be read.
    static QByteArray hashFile(const QString& path, qint64* size = nullptr);

private:
    struct Entry {
        qint64 size = 0;
        QByteArray hash;
    };
    QString m_path;
    QString m_description;
    QHash<QString, Entry> m_entries;
    QFile m_file;
};
