// The upload against the fixture's FTP server: what arrives under which name, the folder
// check, failures of single files, the permissions of config.php and STOP.

#include "ftp/FtpTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class FtpUploadTest : public FtpUploadTestBase {};

TEST_F(FtpUploadTest, SendsTheTreeFolderByFolderWithLowerCaseFileNames) {
    const QString target = freshFtpFolder("tree");
    // Thirteen bytes with CRLF pairs and a zero byte inside; they only arrive unchanged if image
    // files go in binary mode.
    const QByteArray gif("GIF89a\r\n\x00\x01\x02\r\n\xff", 13);
    writeFile(local("Logo.GIF"), gif);
    writeFile(local("ReadMe.TXT"), "erste Zeile\r\nzweite Zeile\r\n");
    writeFile(local("script.pl"), "#!/usr/bin/perl\nprint 1;\n");
    writeFile(local("Bilder/Bild1.JPG"), QByteArray(70000, 'x') + "\r\n");
    writeFile(local("Bilder/Neu/Klein.txt"), "a\r\nb");
    // A dot folder and a dot file, both of which must stay local.
    writeFile(local(".versteckt/geheim.txt"), "nicht senden");
    writeFile(local(".hidden.txt"), "nicht senden");

    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    const FtpUploadResult result = upload.run(options(target));

    ASSERT_TRUE(result.complete) << observer.lines.join(u'\n').toStdString();
    EXPECT_TRUE(upload.uploadComplete());
    // Five files are sent: Logo.GIF, ReadMe.TXT, script.pl, Bilder/Bild1.JPG and
    // Bilder/Neu/Klein.txt; neither dot entry is counted.
    EXPECT_EQ(result.filesSent, 5);
    EXPECT_EQ(result.filesFailed, 0);
    // Image files byte for byte; ASCII files in the server's text form (LF); folder names
    // keep their case, file names are lower case.
    EXPECT_EQ(readFile(remote(target + "/logo.gif")), gif);
    EXPECT_EQ(readFile(remote(target + "/readme.txt")), "erste Zeile\nzweite Zeile\n");
    EXPECT_EQ(readFile(remote(target + "/script.pl")), "#!/usr/bin/perl\nprint 1;\n");
    EXPECT_EQ(readFile(remote(target + "/Bilder/bild1.jpg")), QByteArray(70000, 'x') + "\r\n");
    EXPECT_EQ(readFile(remote(target + "/Bilder/Neu/klein.txt")), "a\nb");
    EXPECT_FALSE(QFile::exists(remote(target + "/.versteckt")));
    EXPECT_FALSE(QFile::exists(remote(target + "/.hidden.txt")));
    EXPECT_TRUE(observer.lines.contains("sende Logo.GIF"));
    EXPECT_TRUE(observer.lines.contains("Verzeichnis Bilder erstellt"));
    EXPECT_TRUE(observer.lines.contains("Verzeichnis Neu erstellt"));
    // The observer gets each file's local size at its start: 70000 'x' plus CRLF is 70002.
    EXPECT_TRUE(observer.begins.contains(70002));
    // Bytes are counted from the local sizes, before any LF conversion: ReadMe.TXT is 13 + 14 = 27
    // bytes, script.pl is 16 + 9 = 25, and Klein.txt is 4.
    EXPECT_EQ(result.bytesSent, 13 + 70002 + 27 + 25 + 4);
}

TEST_F(FtpUploadTest, KeepsTheCaseOfFileNamesWhenAllowed) {
    const QString target = freshFtpFolder("case");
    writeFile(local("Bild1.JPG"), "jpg");
    FtpUpload upload(app);
    FtpUploadOptions o = options(target);
    // With lowerCase off, the remote name must match the local name exactly, including the upper
    // case extension.
    o.lowerCase = false;
    EXPECT_TRUE(upload.run(o).complete) << upload.log().join(u'\n').toStdString();
    EXPECT_EQ(readFile(remote(target + "/Bild1.JPG")), "jpg");
}

TEST_F(FtpUploadTest, CreatesAMissingTargetFolderAndLogsIt) {
    const QString parent = freshFtpFolder("create");
    writeFile(local("a.gif"), "a");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    // Two levels that do not exist yet; the log names the whole target path, not each level.
    const QString target = parent + "/Shop/neu";
    EXPECT_TRUE(upload.run(options(target)).complete) << observer.lines.join(u'\n').toStdString();
    EXPECT_TRUE(observer.lines.contains("Verzeichnis " + target + " erstellt"));
    EXPECT_EQ(readFile(remote(target + "/a.gif")), "a") << observer.lines.join(u'\n').toStdString();
}

TEST_F(FtpUploadTest, FolderCheckEndsTheUploadBeforeAnyFile) {
    const QString parent = freshFtpFolder("blocked");
    // A plain file named "datei" on the server stands where the target's parent folder should be,
    // so no folder can be made below it.
    writeFile(remote(parent + "/datei"), "a file where a folder should be");
    writeFile(local("a.gif"), "a");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    const QString target = parent + "/datei/shop";
    const FtpUploadResult result = upload.run(options(target));
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.folderMissing);
    EXPECT_EQ(result.filesSent, 0);
    // The creation line is expected exactly twice, followed by the line that the folder was not
    // found and the server's current folder. Since no send line may appear, the folder check has
    // to come before any file.
    EXPECT_EQ(observer.lines.count("Verzeichnis " + target + " erstellt"), 2);
    EXPECT_TRUE(observer.lines.contains("Verzeichnis nicht gefunden: " + target));
    EXPECT_TRUE(observer.lines.contains("Aktuelles Verzeichnis:/"));
    EXPECT_FALSE(observer.lines.contains("sende a.gif"));
}

TEST_F(FtpUploadTest, AFileThatCannotBeStoredIsLoggedAndTheNextFollows) {
    const QString target = freshFtpFolder("fail");
    // A folder on the server where the file should go.
    QDir().mkpath(remote(target + "/b.gif"));
    writeFile(local("a.gif"), "a");
    writeFile(local("b.gif"), "b");
    writeFile(local("c.gif"), "c");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    const FtpUploadResult result = upload.run(options(target));
    EXPECT_EQ(result.filesSent, 2);
    EXPECT_EQ(result.filesFailed, 1);
    const qsizetype failed = observer.lines.indexOf("** Sendefehler **");
    // The marker must exist and must not be the first line, so the line before it can be read: it
    // must be the send line of b.gif.
    ASSERT_GT(failed, 0) << observer.lines.join(u'\n').toStdString();
    EXPECT_EQ(observer.lines[failed - 1], "sende b.gif");
    // The file after the failed one still arrives, so one failure does not end the run.
    EXPECT_EQ(readFile(remote(target + "/c.gif")), "c");
}

TEST_F(FtpUploadTest, ConfigPhpGetsTheConfiguredModeNotWorldWritable) {
    const QString target = freshFtpFolder("config");
    writeFile(local("config.php"), "<?php $dbpass = \"geheim\"; ?>");
    // Each case gives the mode setting, the start of the LIST line expected for config.php and
    // whether the mode is refused. 777 and 666 are writable for all; 7777 and 4640 carry special
    // bits. All four fall back to 644.
    const struct {
        const char* mode;
        const char* listed;
        bool refused; // writable for everyone or special bits: 644 instead, and logged
    } cases[] = {
        {"644", "-rw-r--r--", false}, {"640", "-rw-r-----", false}, {"777", "-rw-r--r--", true},
        {"666", "-rw-r--r--", true},  {"7777", "-rw-r--r--", true}, {"4640", "-rw-r--r--", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The app log is cleared for each case, so the check on its last entry sees only this
        // run's refusal.
        app.log.clear();
        RecordingObserver observer;
        FtpUpload upload(app);
        upload.setObserver(&observer);
        FtpUploadOptions o = options(target);
        o.configMode = c.mode;
        // The same target is used for every case; each run overwrites config.php and sets its mode
        // again.
        EXPECT_TRUE(upload.run(o).complete) << upload.log().join(u'\n').toStdString();
        EXPECT_TRUE(observer.lines.contains("chmod auf config.php erfolgreich gesetzt"))
            << observer.lines.join(u'\n').toStdString();
        const QString refusal =
            QStringLiteral("FTP_ConfigMode \"%1\" nicht zulässig (für alle "
                           "schreibbar oder Sonderrechte), config.php erhält 644")
                .arg(c.mode);
        EXPECT_EQ(observer.lines.contains(refusal), c.refused);
        // A refusal goes to the observer and also ends up as the newest entry of the app's own
        // log, and only when the mode is refused.
        EXPECT_EQ(!app.log.entries().isEmpty() && app.log.entries().last().text == refusal,
                  c.refused);
        const QStringList list = listing(target);
        // The target holds only config.php, so LIST gives one line, which starts with the
        // permission string.
        ASSERT_EQ(list.size(), 1);
        EXPECT_TRUE(list[0].startsWith(c.listed)) << list[0].toStdString();
    }
}

TEST_F(FtpUploadTest, StopEndsTheUploadAtTheNextFile) {
    const QString target = freshFtpFolder("stop");
    for (int i = 1; i <= 5; ++i)
        writeFile(local(QStringLiteral("b%1.gif").arg(i)), "x");
    writeFile(local("sub/z.gif"), "z");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    // abort() is called from within the log callback while b2.gif is being announced; the run
    // still finishes that file and stops before the next one.
    observer.onLine = [&](const QString& line) {
        if (line == "sende b2.gif")
            upload.abort();
    };
    const FtpUploadResult result = upload.run(options(target));
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(upload.uploadComplete());
    // b1 and b2 count as sent. The check needs b1 to be sent before b2, and the root files before
    // the folder "sub", which is therefore never made.
    EXPECT_EQ(result.filesSent, 2);
    EXPECT_TRUE(QFile::exists(remote(target + "/b2.gif")));
    EXPECT_FALSE(QFile::exists(remote(target + "/b3.gif")));
    EXPECT_FALSE(QFile::exists(remote(target + "/sub")));
}

TEST_F(FtpUploadTest, LongLogIsClearedBeforeTheNextFileLine) {
    const QString target = freshFtpFolder("log");
    for (int i = 0; i < 160; ++i)
        writeFile(local(QStringLiteral("f%1.gif").arg(i, 3, 10, QLatin1Char('0'))), "x");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    EXPECT_TRUE(upload.run(options(target)).complete);
    // The run starts with a clear; the 152nd line is a file line after 151 lines.
    EXPECT_EQ(observer.clears, 2);
    // The first line kept after the second clear is the send line of f151.
    EXPECT_EQ(upload.log().first(), "sende f151.gif");
    // The log may hold one line above MaxLogLines, the line that caused the clear.
    EXPECT_LE(upload.log().size(), FtpUpload::MaxLogLines + 1);
}

TEST_F(FtpUploadTest, NamesThatCouldLeaveTheFolderAreSkippedAndLogged) {
    const QString target = freshFtpFolder("names");
    writeFile(local("gut.gif"), "g");
    // Two dots inside a name are refused even though they are not a path step.
    writeFile(local("a..b.gif"), "x");
    // A line break in a name is refused and logged with \x0a, so a file name cannot start a new
    // log line of its own.
    writeFile(local(QStringLiteral("zeile\nneu.gif")), "x");
    writeFile(local("..versteckt/x.gif"), "x");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    const FtpUploadResult result = upload.run(options(target));
    EXPECT_EQ(result.filesSent, 1);
    // Only the two refused files count as skipped. The "..versteckt" folder is left out like any
    // dot entry, without being counted.
    EXPECT_EQ(result.filesSkipped, 2); // "..versteckt" begins with "." and is not a folder to send
    EXPECT_TRUE(observer.lines.contains("Dateiname nicht zulässig, nicht gesendet: a..b.gif"));
    EXPECT_TRUE(
        observer.lines.contains("Dateiname nicht zulässig, nicht gesendet: zeile\\x0aneu.gif"));
    // Nothing but the good file may be on the server.
    EXPECT_EQ(QDir(remote(target)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"gut.gif"});
}

TEST_F(FtpUploadTest, WrongPasswordEndsWithConnectErrorAndNeverLogsThePassword) {
    writeFile(local("a.gif"), "a");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    // An empty target is enough here, because the run ends at the login.
    FtpUploadOptions o = options(QString());
    o.access.password = "falsch-geheim";
    // statusToLog puts the protocol lines into the log, which is the only way the PASS command can
    // show there.
    o.statusToLog = true;
    const FtpUploadResult result = upload.run(o);
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(observer.lines.contains("Fehler beim Connect"));
    // The PASS command is logged, but with its argument masked.
    EXPECT_TRUE(observer.lines.contains("PASS ****")) << observer.lines.join(u'\n').toStdString();
    EXPECT_FALSE(observer.lines.join(u'\n').contains("falsch-geheim"));

    // The right password does not show either.
    RecordingObserver good;
    // The same upload object is reused for a second run, with a new observer and a valid login.
    upload.setObserver(&good);
    o.access.password = servers().ftpPassword;
    o.targetFolder = freshFtpFolder("status");
    EXPECT_TRUE(upload.run(o).complete) << upload.log().join(u'\n').toStdString();
    // Even a successful login must not show the real password anywhere in the status lines.
    EXPECT_FALSE(good.lines.join(u'\n').contains(servers().ftpPassword));
}

TEST_F(FtpUploadTest, AMissingLocalFolderIsReportedWithoutConnecting) {
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    FtpUploadOptions o = options(freshFtpFolder("nolocal"));
    o.localFolder = local("fehlt");
    // statusToLog is on, yet the one expected log line shows that no protocol line was written, so
    // no connection was made.
    o.statusToLog = true;
    const FtpUploadResult result = upload.run(o);
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(observer.lines, QStringList{"Lokales Verzeichnis nicht gefunden: " + local("fehlt")});
}

TEST_F(FtpUploadTest, DirectModeUsesActiveDataConnections) {
    const QString target = freshFtpFolder("active");
    writeFile(local("Bild.GIF"), "gif");
    writeFile(local("liesmich.txt"), "a\r\n");
    RecordingObserver observer;
    FtpUpload upload(app);
    upload.setObserver(&observer);
    FtpUploadOptions o = options(target);
    // Direct mode makes the client offer its own data port, seen as PORT or EPRT among the status
    // lines.
    o.access.mode = FtpConnectionMode::Direct;
    o.statusToLog = true;
    EXPECT_TRUE(upload.run(o).complete) << observer.lines.join(u'\n').toStdString();
    EXPECT_TRUE(observer.lines.filter(QRegularExpression("^(PORT|EPRT) ")).size() > 0);
    EXPECT_EQ(readFile(remote(target + "/bild.gif")), "gif");
    // The text file is converted to LF in active mode just as in passive mode.
    EXPECT_EQ(readFile(remote(target + "/liesmich.txt")), "a\n");
}

} // namespace

namespace {

class FtpChangedOnlyTest : public FtpUploadTestBase {
protected:
    // The files are named bild0000 to bild(count-1) under abilder, each with its number in front
    // of its content, so no two files are alike.
    void makePictures(int count) {
        for (int i = 0; i < count; ++i)
            writeFile(local(QStringLiteral("abilder/bild%1.jpg").arg(i, 4, 10, QLatin1Char('0'))),
                      QByteArray::number(i) + QByteArray(100, 'p'));
    }
    // Each call builds a new FtpUpload with changedOnly on; what was sent before is known only
    // from the manifest in the program folder.
    FtpUploadResult upload(const QString& target, FtpUploadObserver* observer = nullptr) {
        FtpUpload upload(app);
        upload.setObserver(observer);
        FtpUploadOptions o = options(target);
        o.changedOnly = true;
        return upload.run(o);
    }
};

TEST_F(FtpChangedOnlyTest, SendsOnlyWhatChangedSinceTheLastUpload) {
    const QString target = freshFtpFolder("changed");
    makePictures(1000);
    FtpUploadResult result = upload(target);
    ASSERT_TRUE(result.complete);
    EXPECT_EQ(result.filesSent, 1000);

    RecordingObserver observer;
    result = upload(target, &observer);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.filesSent, 0);
    EXPECT_EQ(result.filesUnchanged, 1000);
    EXPECT_TRUE(observer.lines.filter("sende ").isEmpty());
    // The second run sends nothing and logs one summary line with the number of unchanged files.
    EXPECT_TRUE(observer.lines.contains("1000 unveränderte Dateien nicht gesendet"));

    // New content of a different size, so this single file counts as changed.
    writeFile(local("abilder/bild0500.jpg"), "neu");
    observer.lines.clear();
    result = upload(target, &observer);
    EXPECT_EQ(result.filesSent, 1);
    // value(0) gives an empty string if no send line exists, which turns that case into a plain
    // inequality.
    EXPECT_EQ(observer.lines.filter("sende ").value(0), "sende bild0500.jpg");
    EXPECT_EQ(readFile(remote(target + "/abilder/bild0500.jpg")), "neu");

    // Without the record everything goes again.
    const QStringList manifests =
        QDir(m_program.path()).entryList({"ftp-gesendet-*.txt"}, QDir::Files);
    ASSERT_EQ(manifests.size(), 1);
    ASSERT_TRUE(QFile::remove(m_program.filePath(manifests[0])));
    EXPECT_EQ(upload(target).filesSent, 1000);
}

TEST_F(FtpChangedOnlyTest, AStoppedUploadResumesWithTheFilesNotYetSent) {
    const QString target = freshFtpFolder("resume");
    makePictures(50);
    // One file the server refuses: it is not recorded, so it goes again next time.
    QDir().mkpath(remote(target + "/abilder/bild0003.jpg"));
    RecordingObserver observer;
    FtpUpload first(app);
    first.setObserver(&observer);
    observer.onLine = [&](const QString& line) {
        if (line == "sende bild0010.jpg")
            first.abort();
    };
    FtpUploadOptions o = options(target);
    o.changedOnly = true;
    FtpUploadResult result = first.run(o);
    EXPECT_TRUE(result.stopped);
    // bild0000 to bild0010 are tried, which is 11 files: bild0010 is still finished after abort().
    // bild0003 fails, so 10 are sent and recorded.
    EXPECT_EQ(result.filesSent, 10);
    EXPECT_EQ(result.filesFailed, 1);

    // The obstacle is removed, so bild0003 can now arrive.
    QDir(remote(target + "/abilder/bild0003.jpg")).removeRecursively();
    RecordingObserver second;
    result = upload(target, &second);
    EXPECT_TRUE(result.complete);
    // 50 files minus the 10 recorded gives 40: bild0003 and bild0011 to bild0049. The recorded
    // ones, such as bild0004, count as unchanged.
    EXPECT_EQ(result.filesSent, 40);
    EXPECT_EQ(result.filesUnchanged, 10);
    EXPECT_TRUE(second.lines.contains("sende bild0003.jpg"));
    EXPECT_FALSE(second.lines.contains("sende bild0004.jpg"));
    EXPECT_EQ(readFile(remote(target + "/abilder/bild0049.jpg")), "49" + QByteArray(100, 'p'));
}

TEST_F(FtpChangedOnlyTest, PictureUploadOfTheUnattendedRunSendsChangedPicturesOnly) {
    const QString shopFolder = freshFtpFolder("auto");
    // The shop tree lives in the local temporary folder here, under ProgramDir plus
    // ShopFolderName.
    app.folders.ProgramDir = m_local.path() + u'/';
    app.folders.ShopFolderName = QStringLiteral("shop");
    app.settings.FTP_Host = servers().ftpHost;
    app.settings.FTP_Port = QString::number(servers().ftpPort);
    app.settings.FTP_Username = servers().ftpUser;
    app.settings.FTP_Password = servers().ftpPassword;
    app.settings.FTP_Art = 1;
    app.settings.FTP_Dir = shopFolder;
    writeFile(local("shop/abilder/Artikel1.JPG"), "eins");
    writeFile(local("shop/config/config.php"), "not sent");

    // RunPictureUpload takes everything from the app settings. Only the abilder folder is sent, so
    // the config folder never reaches the server.
    FtpUploadResult result = RunPictureUpload(app);
    EXPECT_TRUE(result.complete) << result.message.toStdString();
    EXPECT_EQ(result.filesSent, 1);
    EXPECT_EQ(readFile(remote(shopFolder + "/abilder/artikel1.jpg")), "eins");
    EXPECT_FALSE(QFile::exists(remote(shopFolder + "/config")));
    // A second run sends nothing, because the picture upload only sends changed files.
    EXPECT_EQ(RunPictureUpload(app).filesSent, 0);

    // With no host set, the run ends with a message and transfers nothing.
    app.settings.FTP_Host.clear();
    result = RunPictureUpload(app);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.message, "Kein FTP-Server eingestellt, Bilder nicht übertragen");
}

} // namespace
