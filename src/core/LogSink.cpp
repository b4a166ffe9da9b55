/*
 * Keeps recent log entries in memory and passes each one to listeners. write runs source and text
 * through mask, stamps the local time, keeps only the newest maxKept entries, then calls every
 * listener. Listeners are registered under increasing ids and removed by id. format builds the
 * single-line text form of an entry.
 */
#include "core/LogSink.h"

#include "core/LogLine.h"

void LogSink::write(LogLevel level, const QString& source, const QString& text) {
    LogEntry entry{QDateTime::currentDateTime(), level, mask.apply(source), mask.apply(text)};
    m_entries.append(entry);
    // Drops the oldest entries first: with maxKept 100 and 101 entries, only the first entry is
    // removed.
    if (m_entries.size() > maxKept)
        m_entries.remove(0, m_entries.size() - maxKept);
    // A listener may add or remove listeners; iterate over a copy.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners)
        listener(entry);
}

int LogSink::addListener(Listener listener) {
    const int id = m_nextId++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void LogSink::removeListener(int id) {
    m_listeners.removeIf([id](const auto& item) { return item.first == id; });
}

QString LogSink::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNUNG");
    case LogLevel::Error:
        return QStringLiteral("FEHLER");
    }
    return {};
}

QString LogSink::format(const LogEntry& entry) {
    // Source and text go through EscapeLogLine so that a line break inside them cannot start a new
    // log line.
    return entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + levelName(entry.level) +
           QLatin1Char(' ') + EscapeLogLine(entry.source) + QStringLiteral(": ") +
           EscapeLogLine(entry.text);
}
