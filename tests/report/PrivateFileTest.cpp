// Reports and statement logs hold customers' data: written readable by their owner only, never
// through a link and never into another user's file.

#include "core/PrivateFile.h"
#include "shopdb/StatementLog.h"
#include "transfer/trust/RunReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing file reads as "<fehlt>", not as empty, so it cannot pass for a file whose content
    // was emptied.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

void writeAll(const QString& path, const QByteArray& data, mode_t mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    // chmod after writing sets the exact mode, whatever the process umask is.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    // lstat reports a link's own mode, not its target's. Only the permission bits are kept, and 0
    // means the path could not be examined.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The writers of private files, each writing "neu" (or its own content) to a path.
struct Writer {
    const char* name;
    // Takes the path and a slot for the error text, and returns whether the write succeeded.
    std::function<bool(const QString& path, QString* error)> write;
};

const QList<Writer>& writers() {
    // Built once. All four writers go through the same checks, so each must refuse and protect in
    // the same way.
    static const QList<Writer> list = {
        {"OpenPrivateFile",
         [](const QString& path, QString* error) {
             QFile file;
             if (!OpenPrivateFile(file, path, error))
                 return false;
             return file.write("neu") == 3;
         }},
        {"WritePrivateFile",
         [](const QString& path, QString* error) { return WritePrivateFile(path, "neu", error); }},
        {"StatementLog",
         [](const QString& path, QString* error) {
             StatementLog log;
             if (!log.open(path, error))
                 return false;
             // Writing one entry makes the log put real content into the file.
             log.write(StatementLog::Entry{"direct", "statement", "", "SELECT 1", 0, 1, -1, true});
             return true;
         }},
        {"RunReport",
         [](const QString& path, QString* error) {
             RunSummary summary;
             return RunReport(summary).writeJson(path, error);
         }},
    };
    return list;
}

} // namespace

TEST(PrivateFiles, NewAndOwnFilesEndUpReadableByTheOwnerOnly) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        // With umask 0, a mode of 0600 can only come from the writer itself. The old mask is
        // restored right after the write.
        const mode_t before = ::umask(0);
        const QString fresh = dir.filePath("neu.txt");
        QString error;
        EXPECT_TRUE(w.write(fresh, &error)) << error.toStdString();
        ::umask(before);
        EXPECT_EQ(modeOf(fresh), mode_t(0600));
        EXPECT_NE(readAll(fresh), "<fehlt>");

        // An own file that others could read is reused, emptied and made private.
        const QString own = dir.filePath("eigen.txt");
        // 5000 bytes is far longer than "neu", so a reuse that did not empty the file would leave
        // 'a's behind.
        writeAll(own, QByteArray(5000, 'a'), 0666);
        EXPECT_TRUE(w.write(own, &error)) << error.toStdString();
        EXPECT_EQ(modeOf(own), mode_t(0600));
        EXPECT_FALSE(readAll(own).contains("aaaa"));
    }
}

TEST(PrivateFiles, LinksAndForeignFilesAreRefusedAndLeftAlone) {
    // Giving a file to another user needs root, so without root the foreign-file case is skipped.
    const bool canChown = ::geteuid() == 0;
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        const QString victim = dir.filePath("fremd.txt");
        writeAll(victim, "alt", 0644);

        struct Case {
            const char* what;
            QString path;
            const char* reason;
        };
        QList<Case> cases;
        const QString link = dir.filePath("link.txt");
        ASSERT_TRUE(QFile::link(victim, link));
        cases.append({"link to a file", link, "symbolischer Link"});
        const QString dangling = dir.filePath("ins-leere.txt");
        // The link points at a file that does not exist, and the writer must not create it through
        // the link.
        ASSERT_TRUE(QFile::link(dir.filePath("neu-angelegt.txt"), dangling));
        cases.append({"link to nowhere", dangling, "symbolischer Link"});
        const QString second = dir.filePath("zweiter-name.txt");
        // A hard link is a second name for the victim's own file, so writing through it would
        // change the victim.
        ASSERT_EQ(
            ::link(QFile::encodeName(victim).constData(), QFile::encodeName(second).constData()),
            0);
        cases.append({"hard link", second, "weitere Namen"});
        const QString foreign = dir.filePath("anderer.txt");
        if (canChown) {
            writeAll(foreign, "alt", 0666);
            ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            cases.append({"another user's file", foreign, "anderen Benutzer"});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QString error;
            EXPECT_FALSE(w.write(c.path, &error));
            EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
            // The victim is checked after every case, so any writer that followed a link fails at
            // that case.
            EXPECT_EQ(readAll(victim), "alt");
        }
        EXPECT_EQ(modeOf(victim), mode_t(0644));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_FALSE(QFile::exists(dir.filePath("neu-angelegt.txt")));
        if (canChown) {
            EXPECT_EQ(readAll(foreign), "alt");
            EXPECT_EQ(modeOf(foreign), mode_t(0666));
        }
        // Nothing half-written stays behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), canChown ? 5 : 4);
    }
}
