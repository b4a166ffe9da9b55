// Pictures per second of the FTP upload against the test FTP server, next to curl sending the
// same files in one process ("curl -T {a,b,...}"), and the changed-only pass that sends
// nothing.
//
//   scripts/servers start --env-file /tmp/s.env
//   SHOPMOD_TEST_SERVERS_ENV=/tmp/s.env nice -n 10 build/bench/ftp/ftp_bench [count] [KB]

#include "core/AppContext.h"
#include "ftp/FtpUpload.h"
#include "support/TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// qMax keeps the division defined when a pass ends within a millisecond. For example, 1000 files
// in 2500 ms give 400 files/s. MB/s uses 10^6 bytes.
void report(const char* what, int files, qint64 bytes, qint64 ms) {
    const double seconds = qMax<qint64>(ms, 1) / 1000.0;
    std::printf("%-34s %6d files %8.2f s %8.1f files/s %7.2f MB/s\n", what, files, seconds,
                files / seconds, bytes / seconds / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    // atoi gives 0 for text that is not a number, and then no files are written.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int kb = argc > 2 ? std::atoi(argv[2]) : 50;
    const TestServers* servers = TestServers::get();
    if (!servers) {
        std::fprintf(stderr, "ftp_bench: set SHOPMOD_TEST_SERVERS_ENV to a running servers env\n");
        return 2;
    }
    QTemporaryDir local;
    QTemporaryDir program;
    QStringList names;
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        // Zero-padded to five digits, so i = 42 gives bild00042.jpg.
        const QString name = QStringLiteral("bild%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(local.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QByteArray data(kb * 1024, Qt::Uninitialized);
        // kb * 1024 is a multiple of four, so filling size / 4 words overwrites every byte the
        // Qt::Uninitialized buffer left unset.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()),
                                              data.size() / 4);
        file.write(data);
        bytes += data.size();
        names.append(name);
    }
    // The process id keeps both target folders distinct from those of other runs on the same
    // server.
    const QString stamp = QString::number(QCoreApplication::applicationPid());
    const QString ours = QStringLiteral("bench_ftp_%1").arg(stamp);
    const QString theirs = QStringLiteral("bench_curl_%1").arg(stamp);

    AppContext app;
    FtpUploadOptions options;
    options.access.host = servers->ftpHost;
    options.access.port = servers->ftpPort;
    options.access.user = servers->ftpUser;
    options.access.password = servers->ftpPassword;
    options.access.mode = FtpConnectionMode::Passive;
    options.localFolder = local.path();
    options.targetFolder = ours;
    options.changedOnly = true;
    // The manifest lives in a new temporary folder, so the first pass finds none and sends
    // everything, and the second pass compares against what the first wrote.
    options.manifestFolder = program.path();

    std::printf("%d pictures of %d KB\n", count, kb);
    QElapsedTimer clock;
    clock.start();
    FtpUploadResult result = FtpUpload(app).run(options);
    // Uses the counts the upload reports rather than count and bytes, so a partial upload shows
    // what was really sent.
    report("FtpUpload (passive, changed-only)", result.filesSent, result.bytesSent,
           clock.elapsed());
    if (!result.complete || result.filesSent != count)
        std::printf("  upload incomplete: %s\n", qPrintable(result.message));

    clock.restart();
    // Same options and manifest folder, so this pass should find every file unchanged; the figure
    // is files checked per second.
    result = FtpUpload(app).run(options);
    report("FtpUpload again, nothing changed", result.filesUnchanged, 0, clock.elapsed());

    // Made directly in the server's folder on disk, because curl uploading to a folder address
    // does not create it.
    QDir().mkpath(servers->ftpRoot + u'/' + theirs);
    QProcess curl;
    curl.setWorkingDirectory(local.path());
    const QString url =
        QStringLiteral("ftp://%1:%2/%3/").arg(servers->ftpHost).arg(servers->ftpPort).arg(theirs);
    curl.start(QStringLiteral("curl"),
               {"-s", "-S", "-K", "-", "-T", u'{' + names.join(u',') + u'}', url});
    curl.write(
        QStringLiteral("user = \"%1:%2\"\n").arg(servers->ftpUser, servers->ftpPassword).toUtf8());
    curl.closeWriteChannel();
    // Started after the config is written, so only the transfer until curl exits is timed.
    clock.restart();
    curl.waitForFinished(-1);
    report("curl -T (one process)", count, bytes, clock.elapsed());
    if (curl.exitCode() != 0)
        std::printf("  curl failed: %s\n", curl.readAllStandardError().constData());

    // Both target folders are removed on the server's disk, whatever the outcome.
    QDir(servers->ftpRoot + u'/' + ours).removeRecursively();
    QDir(servers->ftpRoot + u'/' + theirs).removeRecursively();
    return 0;
}
