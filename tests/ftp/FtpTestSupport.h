#pragma once

#include "core/AppContext.h"
#include "ftp/FtpUpload.h"
#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Values of the servers' env file that the shared TestServers does not carry: the TLS FTP
// server and the FTP proxy stand-in.
QString serverEnv(const QString& key);

// Collects what an upload shows and can act on a log line.
class RecordingObserver : public FtpUploadObserver {
public:
    void logLine(const QString& line) override {
        lines.append(line);
        if (onLine)
            onLine(line);
    }
    void logCleared() override { ++clears; }
    void workBegin(qint64 total) override { begins.append(total); }
    void work(qint64 done) override { lastWork = done; }

    QStringList lines;
    int clears = 0;
    QList<qint64> begins;
    qint64 lastWork = -1;
    std::function<void(const QString&)> onLine;
};

// Writes a local file (creating its folders).
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// An upload test: the servers, a local tree in a temporary folder, a fresh server folder.
class FtpUploadTestBase : public ServerTest {
protected:
    void SetUp() override;

    FtpAccess access() const;
    FtpUploadOptions options(const QString& target) const;
    QString local(const QString& relative) const { return m_local.filePath(relative); }
    QString remote(const QString& relative) const { return servers().ftpRoot + u'/' + relative; }
    // The server's listing of a folder (LIST), one line per entry.
    QStringList listing(const QString& folder) const;

    AppContext app;
    QTemporaryDir m_local;
    QTemporaryDir m_program; // ProgramDir: manifests
};
