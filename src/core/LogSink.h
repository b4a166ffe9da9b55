#pragma once

#include "core/SecretMask.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

enum class LogLevel { Info, Warning, Error };

// One line of the program's own log.
struct LogEntry {
    QDateTime time;
    LogLevel level = LogLevel::Info;
    QString source; // the subsystem or routine that reports
    QString text;
};

// The one place where logic reports a failure it survives (and other notes worth keeping).
// The GUI shows the entries, the unattended run writes them to its log file, tests read them.
// Listeners are added, never replaced, so no view can silence another.
class LogSink {
public:
    using Listener = std::function<void(const LogEntry&)>;

    void write(LogLevel level, const QString& source, const QString& text);
    void info(const QString& source, const QString& text) { write(LogLevel::Info, source, text); }
    void warning(const QString& source, const QString& text) {
        write(LogLevel::Warning, source, text);
    }
    void error(const QString& source, const QString& text) { write(LogLevel::Error, source, text); }

    // Returns an id for removeListener.
    int addListener(Listener listener);
    void removeListener(int id);

    // The latest entries, oldest first; only the last maxKept are kept so a long unattended
    // run cannot grow without bound.
    const QList<LogEntry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    static constexpr int maxKept = 2000;

    // Values no entry may show in clear (see SecretScope).
    SecretMask mask;

    static QString levelName(LogLevel level);
    // "yyyy-MM-dd hh:mm:ss LEVEL source: text", the form of the log file: always one line,
    // control characters in source and text escaped (EscapeLogLine).
    static QString format(const LogEntry& entry);

private:
    QList<LogEntry> m_entries;
    QList<std::pair<int, Listener>> m_listeners;
    int m_nextId = 1;
};
