/*
 * Creates or replaces files so that only their owner can read them. OpenPrivateFile returns a
 * QFile built on a checked, emptied descriptor. WritePrivateFile instead writes a temporary
 * sibling and renames it over the target. Both apply the same refusal test to an existing file: it
 * must be a regular file, not a symbolic link, owned by the effective user and with a single hard
 * link. Both report failures as German text through setError, which ignores a null error pointer.
 */
#include "core/PrivateFile.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// What speaks against writing into an existing file; empty when nothing does.
QString refusal(const QString& path, const struct stat& info) {
    const QString shown = QDir::toNativeSeparators(path);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 ist ein symbolischer Link und wird nicht beschrieben").arg(shown);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 ist keine gewöhnliche Datei").arg(shown);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 gehört einem anderen Benutzer und wird nicht beschrieben")
            .arg(shown);
    // A second name would let someone else read what is written here.
    if (info.st_nlink > 1)
        return QStringLiteral("%1 hat weitere Namen (harte Links) und wird nicht beschrieben")
            .arg(shown);
    return QString();
}

// Sets mode 0600; error gets the reason when that fails.
void makePrivate(int fd, const struct stat& info, const QString& path, QString* error) {
    // The mask keeps setuid, setgid and sticky bits, so 0600 plus any of them still gets fchmod. A
    // newly created file also passes through here, which makes it 0600 even when the umask
    // narrowed the mode given to open.
    if ((info.st_mode & 07777) == kPrivateMode || ::fchmod(fd, kPrivateMode) == 0)
        return;
    setError(error, QStringLiteral("Rechte 0600 für %1 nicht gesetzt: %2")
                        .arg(QDir::toNativeSeparators(path), systemError()));
}

} // namespace

bool OpenPrivateFile(QFile& file, const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // No O_TRUNC: a file that is refused must keep its content.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          kPrivateMode);
    // With O_NOFOLLOW, a symbolic link as the last path component fails with ELOOP. lstat then
    // lets refusal name the link as the reason instead of giving a bare system error.
    if (fd < 0) {
        struct stat info {};
        if (errno == ELOOP && ::lstat(name.constData(), &info) == 0)
            setError(error, refusal(path, info));
        else
            setError(error, QStringLiteral("%1 nicht geöffnet: %2")
                                .arg(QDir::toNativeSeparators(path), systemError()));
        return false;
    }
    struct stat info {};
    QString why;
    if (::fstat(fd, &info) != 0)
        why = QStringLiteral("%1 nicht lesbar: %2")
                  .arg(QDir::toNativeSeparators(path), systemError());
    else
        why = refusal(path, info);
    if (why.isEmpty())
        makePrivate(fd, info, path, &why);
    // Truncation waits until refusal and makePrivate have both succeeded.
    if (why.isEmpty() && ::ftruncate(fd, 0) != 0)
        why = QStringLiteral("%1 nicht geleert: %2")
                  .arg(QDir::toNativeSeparators(path), systemError());
    // On success the QFile takes over fd and closes it itself (AutoCloseHandle). On any failure
    // the descriptor is closed here, so the caller never holds it.
    if (!why.isEmpty() || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (why.isEmpty())
            why = file.errorString();
        ::close(fd);
        setError(error, why);
        return false;
    }
    return true;
}

bool WritePrivateFile(const QString& path, const QByteArray& data, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    // The path is only inspected here, not opened. A missing file (ENOENT) is accepted, because
    // rename will create the name.
    if (::lstat(name.constData(), &existing) == 0) {
        const QString why = refusal(path, existing);
        if (!why.isEmpty()) {
            setError(error, why);
            return false;
        }
    } else if (errno != ENOENT) {
        setError(error, QStringLiteral("%1 nicht prüfbar: %2")
                            .arg(QDir::toNativeSeparators(path), systemError()));
        return false;
    }
    // mkstemp creates the file 0600 and never through a link.
    QByteArray temp = name + ".XXXXXX";
    // mkostemp replaces the six X with a unique suffix in the same directory, so the later rename
    // stays within one file system.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("%1 nicht geschrieben: %2")
                            .arg(QDir::toNativeSeparators(path), systemError()));
        return false;
    }
    qsizetype done = 0;
    bool ok = true;
    // The loop is needed because write may take fewer bytes than asked. EINTR retries, while a
    // write of zero bytes ends the loop as a failure.
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    QString why;
    // fsync before rename gets the new content onto the disk before the name points at it.
    if (!ok || ::fsync(fd) != 0)
        why = QStringLiteral("%1 nicht geschrieben: %2")
                  .arg(QDir::toNativeSeparators(path), systemError());
    if (::close(fd) != 0 && why.isEmpty())
        why = QStringLiteral("%1 nicht geschrieben: %2")
                  .arg(QDir::toNativeSeparators(path), systemError());
    // rename() replaces the name itself, never what a link there would point to.
    if (why.isEmpty() && ::rename(temp.constData(), name.constData()) != 0)
        why = QStringLiteral("%1 nicht ersetzt: %2")
                  .arg(QDir::toNativeSeparators(path), systemError());
    // On any failure the temporary file is removed, and path keeps its old content because the
    // rename never happened.
    if (!why.isEmpty()) {
        ::unlink(temp.constData());
        setError(error, why);
        return false;
    }
    return true;
}
