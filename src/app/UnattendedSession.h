#pragma once

#include "app/RunLock.h"
#include "core/UserPrompt.h"

#include <QFile>
#include <QString>

#include <functional>

class AppContext;
class LogSink;
struct LogEntry;

// Every message and question becomes a log line: nobody is there to answer.
class LoggingPrompt : public UserPrompt {
public:
    explicit LoggingPrompt(LogSink& log) : m_log(log) {}
    void showMessage(const QString& text) override;
    int askQuestion(int page, const QStringList& lines, const QStringList& answers) override;

private:
    LogSink& m_log;
};

// What surrounds an unattended start, with or without windows: the log "ShopMod.log" in
// ProgramDir (warnings and errors also go to errorOutput), the error list's lines in the log,
// the logging prompt, and the lock of the program folder. The log is rotated and opened only
// once the lock is held, so a refused start never touches the running run's log beyond its
// own line; the entries made before (the start steps') are written then. Every line is one
// line: control characters in the data are escaped. Undone when it ends.
class UnattendedSession {
public:
    using Output = std::function<void(const QString&)>;
    // errorOutput unset: the process's standard error. quiet: only errors reach errorOutput
    // (the log file still gets everything).
    UnattendedSession(AppContext& ctx, Output errorOutput, bool quiet = false);
    ~UnattendedSession();
    UnattendedSession(const UnattendedSession&) = delete;
    UnattendedSession& operator=(const UnattendedSession&) = delete;

    // Takes the lock of ProgramDir, then opens the log; false (with the reason logged) when
    // another run holds it.
    bool lock();
    const Output& errorOutput() const { return m_err; }
    bool quiet() const { return m_quiet; }
    // Whether errorOutput is a terminal, where progress lines may overwrite nothing of value:
    // the process's standard error when it is one; a given output is none unless set.
    bool terminal() const { return m_terminal; }
    void setTerminal(bool terminal) { m_terminal = terminal; }

    // Standard error of the process.
    static void writeStandardError(const QString& line);

private:
    // Whether an entry goes to errorOutput as well as to the log.
    bool shown(const LogEntry& entry) const;
    void openLog(bool rotate);
    void writeLine(const QString& line);

    AppContext& m_ctx;
    Output m_err;
    bool m_quiet = false;
    bool m_terminal = false;
    QFile m_file;
    bool m_open = false;
    int m_listener = 0;
    UserPrompt* m_previousPrompt = nullptr;
    std::function<void(const QString&)> m_previousOnAppend;
    LoggingPrompt m_prompt;
    RunLock m_lock;
    bool m_wasUnattended = false;
};
