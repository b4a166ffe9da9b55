#pragma once

#include "ftp/FtpClient.h"

#include <QString>
#include <QStringList>

class AppContext;
class FtpManifest;

// What an upload shows: the log memo, the file label, the progress bar and the buttons. The
// window implements it; the unattended run and tests use their own or none.
class FtpUploadObserver {
public:
    virtual ~FtpUploadObserver() = default;
    virtual void logLine(const QString& line) { (void)line; }
    virtual void logCleared() {}
    virtual void fileLabel(const QString& name) { (void)name; }
    // A file begins: the progress bar runs from 0 to total bytes.
    virtual void workBegin(qint64 total) { (void)total; }
    virtual void work(qint64 done) { (void)done; }
    // The upload began (abort button shown) and ended.
    virtual void runStarted() {}
    virtual void runFinished() {}
};

struct FtpUploadOptions {
    FtpAccess access;
    QString localFolder;   // the local folder whose tree is sent
    QString targetFolder;  // the server folder as entered; blank: the login folder
    bool lowerCase = true; // "keine Großbuchstaben zulassen": file names in lower case
    // "nur geänderte Dateien": files whose size and content are as last sent are not sent
    // again; the record lives in manifestFolder.
    bool changedOnly = false;
    QString manifestFolder;
    QString configMode = QStringLiteral("644"); // permissions "config.php" gets
    // The client's status lines go to the log as well (while the web panel is visible).
    bool statusToLog = false;
};

struct FtpUploadResult {
    bool complete = false;      // UploadComplete: the target was found and nobody stopped
    bool stopped = false;       // StopRequested ended it
    bool folderMissing = false; // the folder check failed: no file was sent
    bool failed = false;        // connection, parameter or sub-folder failure ended it
    int filesSent = 0;
    int filesFailed = 0;
    int filesUnchanged = 0; // left out as unchanged
    int filesSkipped = 0;   // names that may not reach the server
    qint64 bytesSent = 0;
    QString message; // what ended a failed upload
};

// The upload of the FTP window ("Datentrasfer starten"): connect, change into or create the
// target folder and check it, send the local tree folder by folder, disconnect. Runs on the
// calling thread and lets pending messages run between files and during transfers; STOP
// (StopRequested) ends it at the next file or folder.
class FtpUpload {
public:
    explicit FtpUpload(AppContext& app);
    void setObserver(FtpUploadObserver* observer) { m_observer = observer ? observer : &m_silent; }

    FtpUploadResult run(const FtpUploadOptions& options);
    bool running() const { return m_running; }
    // The abort button: the upload stops at the next file and is not complete.
    void abort();

    // UploadComplete of the last upload; cleared by abort() and clearComplete().
    bool uploadComplete() const { return m_complete; }
    void clearComplete() { m_complete = false; }

    // The log memo as the upload left it.
    const QStringList& log() const { return m_log; }
    static constexpr int MaxLogLines = 150;

private:
    void logLine(const QString& line);
    void logError(const QString& line);
    bool checkTarget(const QString& target);
    // False when the upload must end (a sub-folder could not be entered or created).
    bool sendFolder(const QString& localDir, const QString& serverPath);
    void sendFile(const QString& localPath, const QString& name, const QString& serverPath);
    bool progress(qint64 done, qint64 total);
    void pump();

    AppContext& m_app;
    FtpUploadObserver m_silent;
    FtpUploadObserver* m_observer = &m_silent;
    FtpClient* m_client = nullptr;
    FtpManifest* m_manifest = nullptr;
    const FtpUploadOptions* m_options = nullptr;
    FtpUploadResult m_result;
    QStringList m_log;
    bool m_running = false;
    bool m_complete = false;
    qint64 m_lastPump = 0;
};

// A file or folder name that may be sent: no "..", no "/" and no control characters.
bool FtpNameAllowed(const QString& name);
// The transfer type of a file: ASCII for ".pl" and ".txt", image otherwise.
FtpClient::TransferType FtpTransferType(const QString& name);

// The picture upload of the unattended run: the settings' access data, the local picture
// folder to the server's picture folder, changed files only. Runs nothing when no host is set
// (message says so).
FtpUploadResult RunPictureUpload(AppContext& app, FtpUploadObserver* observer = nullptr);
