/*
 * Real time for WaitClock: monotonic milliseconds from QDeadlineTimer, a thread sleep that skips
 * non-positive waits, and local wall time.
 */
#include "wawi/WaitClock.h"

#include <QDeadlineTimer>
#include <QThread>

qint64 SystemClock::tickCount() {
    return QDeadlineTimer::current().deadline();
}

void SystemClock::sleep(int milliseconds) {
    if (milliseconds > 0)
        QThread::msleep(ulong(milliseconds));
}

QDateTime SystemClock::now() {
    return QDateTime::currentDateTime();
}
