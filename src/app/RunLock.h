#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One run at a time per program folder: a lock file ("ShopMod.lock") held while a transfer
// or an unattended start works. A lock left by a process that no longer runs is taken over.
class RunLock {
public:
    explicit RunLock(const QString& programDir);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock without waiting. False when another process holds it; message then says
    // which one.
    bool tryLock(QString* message = nullptr);
    void unlock();
    bool locked() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_file;
};
