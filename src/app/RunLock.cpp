/*
 * Guards a program folder with a QLockFile at the folder's lock path. tryLock claims it without
 * waiting and explains a refusal, unlock releases it, and locked reports whether this object holds
 * it.
 */
#include "app/RunLock.h"

#include "app/ProgramCore.h"

#include <QDir>

RunLock::RunLock(const QString& programDir)
    : m_path(QDir(programDir).filePath(ProgramFiles::Lock)),
      m_file(std::make_unique<QLockFile>(m_path)) {
    // A run may take hours: only a holder that has ended makes the lock stale.
    m_file->setStaleLockTime(0);
}

RunLock::~RunLock() = default;

bool RunLock::tryLock(QString* message) {
    // A repeated call by the holder succeeds at once instead of failing against its own lock.
    if (m_file->isLocked())
        return true;
    if (m_file->tryLock(0))
        return true;
    if (message) {
        qint64 pid = 0;
        QString host;
        QString application;
        // Holder details are given only when another process holds the lock and its info can be
        // read; any other failure is reported as a lock file that cannot be created.
        if (m_file->error() == QLockFile::LockFailedError &&
            m_file->getLockInfo(&pid, &host, &application))
            *message = QStringLiteral("Ein anderer Lauf arbeitet bereits in diesem Programmordner "
                                      "(Prozess %1 auf %2); Sperrdatei %3")
                           .arg(pid)
                           .arg(host, QDir::toNativeSeparators(m_path));
        else
            *message = QStringLiteral("Die Sperrdatei %1 kann nicht angelegt werden")
                           .arg(QDir::toNativeSeparators(m_path));
    }
    return false;
}

void RunLock::unlock() {
    m_file->unlock();
}

bool RunLock::locked() const {
    return m_file->isLocked();
}
