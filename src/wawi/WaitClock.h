#pragma once

#include <QDateTime>

// The clock and sleep of the layer's waits and retries; tests put a clock in that advances
// when asked to sleep, so retry loops run without real waiting.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Milliseconds from an arbitrary start, never going back.
    virtual qint64 tickCount() = 0;
    virtual void sleep(int milliseconds) = 0;
    virtual QDateTime now() = 0;
};

class SystemClock : public WaitClock {
public:
    qint64 tickCount() override;
    void sleep(int milliseconds) override;
    QDateTime now() override;
};
