/*
 * Runs one upload of a local folder tree to an FTP server and reports through an observer and the
 * log in m_log. run checks the parameters, connects, opens the manifest of already sent files when
 * asked to, enters or creates the target folder, and lets sendFolder walk the tree depth-first,
 * sending files before subfolders. sendFile skips unchanged files by hash, stores and records the
 * rest, and sets the permissions of config.php. m_client, m_manifest and m_options point to run's
 * locals and hold only while run is active, and the observer must be set before run, since it is
 * used without a null check.
 */
#include "ftp/FtpUpload.h"

#include "core/AppContext.h"
#include "ftp/FtpManifest.h"
#include "ftp/FtpSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("FTP");
const QString kConnectError = QStringLiteral("Fehler beim Connect");

// A name as the log may show it: control characters as \xNN.
QString printable(const QString& name) {
    QString out;
    for (const QChar c : name) {
        // A tab becomes "\x09", DEL "\x7f".
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
} // namespace

bool FtpNameAllowed(const QString& name) {
    // ".." is refused anywhere in the name, so "a..b" fails too.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(u'/'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

FtpClient::TransferType FtpTransferType(const QString& name) {
    const QString upper = name.toUpper();
    // Only ".pl" and ".txt", in any case, go as ASCII; everything else goes binary.
    return upper.endsWith(QLatin1String(".PL")) || upper.endsWith(QLatin1String(".TXT"))
               ? FtpClient::TransferType::Ascii
               : FtpClient::TransferType::Image;
}

FtpUpload::FtpUpload(AppContext& app) : m_app(app) {}

void FtpUpload::abort() {
    // Sets the shared stop flag; run sees it at its next check and between files.
    m_complete = false;
    m_app.StopRequested = true;
}

void FtpUpload::logLine(const QString& line) {
    m_log.append(line);
    m_observer->logLine(line);
}

void FtpUpload::logError(const QString& line) {
    logLine(line);
    m_app.log.error(kSource, line);
}

void FtpUpload::pump() {
    m_app.processMessages();
    m_lastPump = QDateTime::currentMSecsSinceEpoch();
}

bool FtpUpload::progress(qint64 done, qint64 total) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // workBegin fires when a transfer with a known total starts.
    if (total > 0 && done == 0)
        m_observer->workBegin(total);
    // Progress and pending messages a few times a second, not for every block.
    if (done == 0 || done == total || now - m_lastPump >= 50) {
        // work is reported only for a known total; the pump runs in any case.
        if (total > 0)
            m_observer->work(done);
        pump();
    }
    // The return tells the client whether to go on with the transfer.
    return !m_app.StopRequested;
}

FtpUploadResult FtpUpload::run(const FtpUploadOptions& options) {
    // The stop flag is reset, so a stop from an earlier run does not end this one.
    m_app.StopRequested = false;
    m_running = true;
    m_result = FtpUploadResult{};
    m_options = &options;
    m_observer->runStarted();
    m_log.clear();
    m_observer->logCleared();

    FtpClient client;
    m_client = &client;
    client.setProgressHandler([this](qint64 done, qint64 total) { return progress(done, total); });
    if (options.statusToLog)
        client.setStatusHandler([this](const QString& line) { logLine(line); });

    FtpManifest manifest;
    // m_manifest stays null unless changed-only mode opens a manifest; sendFile then sends every
    // file.
    m_manifest = nullptr;
    const FtpAccess& access = options.access;
    auto endFailed = [&](const QString& reason) {
        m_result.failed = true;
        m_result.message = reason;
    };

    QString parameterError;
    // The checks run in order and only the first problem is reported.
    if (access.host.isEmpty())
        parameterError = QStringLiteral("kein FTP-Server angegeben");
    else if (access.port <= 0 || access.port > 65535)
        parameterError = QStringLiteral("ungültige Portnummer");
    else if (access.mode == FtpConnectionMode::Proxy &&
             (access.proxy.host.isEmpty() || access.proxy.port <= 0 || access.proxy.port > 65535))
        parameterError = QStringLiteral("Proxy-Server oder Proxy-Port fehlt");
    // The local folder is checked only when the parameters are valid, and before connecting.
    if (parameterError.isEmpty() && !QFileInfo(options.localFolder).isDir()) {
        const QString missing =
            QStringLiteral("Lokales Verzeichnis nicht gefunden: ") + options.localFolder;
        logError(missing);
        endFailed(missing);
    } else if (!parameterError.isEmpty()) {
        logError(QStringLiteral("Fehler beim Parameter setzen"));
        logLine(parameterError);
        endFailed(parameterError);
    } else if (!client.connectToServer(access)) {
        logError(kConnectError);
        logLine(client.errorText());
        endFailed(client.errorText());
    } else {
        if (options.changedOnly) {
            const QString description = QStringLiteral("ftp://%1@%2:%3 %4")
                                            .arg(access.user, access.host)
                                            .arg(access.port)
                                            .arg(options.targetFolder.trimmed());
            QString error;
            // An unreadable manifest does not stop the upload; without it every file is sent.
            if (manifest.open(FtpManifest::pathFor(options.manifestFolder, access.host, access.port,
                                                   access.user, options.targetFolder),
                              description, &error))
                m_manifest = &manifest;
            else
                logLine(QStringLiteral("Liste der gesendeten Dateien nicht lesbar (") + error +
                        QStringLiteral("), alle Dateien werden gesendet"));
        }
        const QString target = options.targetFolder.trimmed();
        // An empty target uses the server's start folder without any check.
        const bool found = target.isEmpty() || checkTarget(target);
        m_result.folderMissing = !found;
        if (found && !m_app.StopRequested) {
            // A failure during a stop does not count as failed; the result shows stopped instead.
            if (!sendFolder(options.localFolder, QString()) && !m_app.StopRequested)
                endFailed(client.errorText());
        }
        if (m_result.filesUnchanged > 0)
            logLine(QStringLiteral("%1 unveränderte Dateien nicht gesendet")
                        .arg(m_result.filesUnchanged));
        // compact runs after a stop or failure too and folds in what was recorded so far.
        if (m_manifest)
            m_manifest->compact();
        client.disconnect();
    }
    m_result.stopped = m_app.StopRequested;
    // Skipped or failed single files do not clear complete; only a missing folder, a stop or a
    // failure do.
    m_result.complete = !m_result.folderMissing && !m_result.stopped && !m_result.failed;
    m_complete = m_result.complete;
    m_client = nullptr;
    m_manifest = nullptr;
    m_options = nullptr;
    m_running = false;
    m_observer->runFinished();
    return m_result;
}

bool FtpUpload::checkTarget(const QString& target) {
    // Up to two attempts: enter the folder, else create the path and try again; each creation
    // attempt is logged even if entering still fails.
    for (int attempt = 0; attempt < 2 && !m_app.StopRequested; ++attempt) {
        if (m_client->changeFolder(target))
            break;
        m_client->makeFolders(target);
        const bool entered = m_client->changeFolder(target);
        logLine(QStringLiteral("Verzeichnis ") + target + QStringLiteral(" erstellt"));
        pump();
        if (entered)
            break;
    }
    const QString current = m_client->currentFolder().trimmed();
    // Slashes and case are ignored and the wanted text need only occur in the current folder:
    // "/shop/abilder" is accepted in "/www/shop/abilder".
    const QString wanted = QString(target).remove(u'/').trimmed().toLower();
    if (!QString(current).remove(u'/').toLower().contains(wanted)) {
        logError(QStringLiteral("Verzeichnis nicht gefunden: ") + target);
        logLine(QStringLiteral("Aktuelles Verzeichnis:") + current);
        return false;
    }
    return true;
}

bool FtpUpload::sendFolder(const QString& localDir, const QString& serverPath) {
    const QDir dir(localDir);
    // Files first, then subfolders, both by name ignoring case.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        // A stop returns true, so run records no failure for it.
        if (m_app.StopRequested)
            return true;
        sendFile(info.absoluteFilePath(), info.fileName(), serverPath);
        // A lost connection ends the whole walk; a single failed file does not.
        if (!m_client->connected())
            return false;
        pump();
    }
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : folders) {
        if (m_app.StopRequested)
            return true;
        const QString name = info.fileName();
        // Hidden folders are skipped silently and not counted.
        if (name.startsWith(u'.'))
            continue;
        if (!FtpNameAllowed(name)) {
            ++m_result.filesSkipped;
            logError(QStringLiteral("Verzeichnisname nicht zulässig, nicht gesendet: ") +
                     printable(name));
            continue;
        }
        // A folder that cannot be entered even after creating it ends the walk.
        if (!m_client->changeFolder(name)) {
            m_client->makeFolder(name);
            if (!m_client->changeFolder(name)) {
                if (!m_app.StopRequested) {
                    logError(kConnectError);
                    logLine(m_client->errorText());
                }
                return false;
            }
            logLine(QStringLiteral("Verzeichnis ") + name + QStringLiteral(" erstellt"));
        }
        // serverPath grows with each level, for example "abilder/" then "abilder/thumbs/", and
        // keys the manifest entries.
        if (!sendFolder(info.absoluteFilePath(), serverPath + name + u'/'))
            return false;
        // Back to the parent, so the next sibling is entered from the same place; the result is
        // not checked.
        m_client->changeFolder(QStringLiteral(".."));
        pump();
    }
    return true;
}

void FtpUpload::sendFile(const QString& localPath, const QString& name, const QString& serverPath) {
    if (!FtpNameAllowed(name)) {
        ++m_result.filesSkipped;
        logError(QStringLiteral("Dateiname nicht zulässig, nicht gesendet: ") + printable(name));
        return;
    }
    // lowerCase changes only the server name; the log and label show the local name.
    const QString serverName = m_options->lowerCase ? name.toLower() : name;
    QByteArray hash;
    qint64 size = 0;
    if (m_manifest) {
        // With a manifest every file is hashed, including those then sent; an unreadable file gets
        // an empty hash and is sent without comparison or record.
        hash = FtpManifest::hashFile(localPath, &size);
        if (!hash.isEmpty() && m_manifest->unchanged(serverPath + serverName, size, hash)) {
            ++m_result.filesUnchanged;
            return;
        }
    }
    // The log is cleared once it holds more than MaxLogLines, checked only before each file that
    // is sent.
    if (m_log.size() > MaxLogLines) {
        m_log.clear();
        m_observer->logCleared();
    }
    logLine(QStringLiteral("sende ") + name);
    m_observer->fileLabel(name);
    if (!m_client->storeFile(localPath, serverName, FtpTransferType(name))) {
        ++m_result.filesFailed;
        logError(QStringLiteral("** Sendefehler **"));
        logLine(m_client->errorText());
        return;
    }
    ++m_result.filesSent;
    m_result.bytesSent += m_client->lastBytesSent();
    // A file is recorded only after the server took it.
    if (m_manifest && !hash.isEmpty())
        m_manifest->record(serverPath + serverName, size, hash);
    // config.php is matched in any case and at any depth of the tree.
    if (name.toLower() == QLatin1String("config.php")) {
        // The file holds the shop's database password: never writable for everyone.
        const QString mode = ValidConfigMode(m_options->configMode);
        // The refusal is logged only when validation changed the value; "0644" passes unchanged.
        if (mode != m_options->configMode.trimmed()) {
            const QString refused =
                QStringLiteral("FTP_ConfigMode \"%1\" nicht zulässig (für alle schreibbar oder "
                               "Sonderrechte), config.php erhält %2")
                    .arg(printable(m_options->configMode.trimmed()), mode);
            logLine(refused);
            m_app.log.warning(kSource, refused);
        }
        // The chmod uses the server name in the current server folder.
        if (m_client->site(QStringLiteral("chmod ") + mode + u' ' + serverName))
            logLine(QStringLiteral("chmod auf config.php erfolgreich gesetzt"));
        else
            logError(QStringLiteral("chmod auf config.php fehlgeschlagen"));
    }
}

FtpUploadResult RunPictureUpload(AppContext& app, FtpUploadObserver* observer) {
    const FtpExtraSettings extra = LoadFtpExtraSettings(app);
    FtpForm form = FtpFormFromSettings(app.settings, extra);
    // Without a host nothing runs and the result carries only the message.
    if (form.host.trimmed().isEmpty()) {
        FtpUploadResult result;
        result.message = QStringLiteral("Kein FTP-Server eingestellt, Bilder nicht übertragen");
        return result;
    }
    const FtpEntryTarget target =
        FtpEntryTargetFor(FtpEntry::Pictures, app.folders.ShopFolderName, form.folder);
    FtpUploadOptions options;
    options.access = FtpAccessFromForm(form);
    // The picture folder lies below ProgramDir, the manifest in ProgramDir, and changed-only is
    // always on here, whatever the settings hold.
    options.localFolder = QDir(app.folders.ProgramDir).filePath(target.localFolder);
    options.targetFolder = target.serverFolder;
    options.lowerCase = true;
    options.changedOnly = true;
    options.manifestFolder = app.folders.ProgramDir;
    options.configMode = extra.configMode;
    FtpUpload upload(app);
    upload.setObserver(observer);
    return upload.run(options);
}
