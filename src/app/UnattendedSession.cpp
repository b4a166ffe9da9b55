#include "app/UnattendedSession.h"

#include "app/ProgramCore.h"
#include "core/AppContext.h"
#include "core/LogLine.h"
#include "core/Settings.h"

#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace {

// A log grown beyond this is moved aside to "ShopMod.log.1" when a run starts.
constexpr qint64 kLogLimit = 5 * 1024 * 1024;

QString flatten(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.simplified();
}

// A warning or error as standard error shows it.
QString errorLine(const LogEntry& entry) {
    return LogSink::levelName(entry.level) + u' ' + EscapeLogLine(entry.source) +
           QStringLiteral(": ") + EscapeLogLine(entry.text);
}

} // namespace

void LoggingPrompt::showMessage(const QString& text) {
    m_log.warning(QStringLiteral("Meldung"), flatten(text));
}

int LoggingPrompt::askQuestion(int page, const QStringList& lines, const QStringList& answers) {
    (void)page;
    m_log.warning(QStringLiteral("Frage"), flatten(lines.join(u' ')) + QStringLiteral(" [") +
                                               answers.join(u'/') +
                                               QStringLiteral("]: keine Antwort"));
    return -1;
}

bool UnattendedSession::shown(const LogEntry& entry) const {
    return entry.level == LogLevel::Error || (entry.level == LogLevel::Warning && !m_quiet);
}

void UnattendedSession::writeStandardError(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

UnattendedSession::UnattendedSession(AppContext& ctx, Output errorOutput, bool quiet)
    : m_ctx(ctx), m_err(errorOutput ? errorOutput : Output(writeStandardError)), m_quiet(quiet),
      m_terminal(!errorOutput && isatty(STDERR_FILENO) == 1), m_prompt(ctx.log),
      m_lock(ctx.folders.ProgramDir) {
    // What the start steps reported before anyone listened (a hijacked TempDir) is news too.
    for (const LogEntry& entry : ctx.log.entries())
        if (shown(entry))
            m_err(errorLine(entry));
    m_listener = ctx.log.addListener([this](const LogEntry& entry) {
        writeLine(LogSink::format(entry));
        if (shown(entry))
            m_err(errorLine(entry));
    });
    m_previousOnAppend = ctx.errorList.onAppend;
    ctx.errorList.onAppend = [this](const QString& line) {
        if (m_previousOnAppend)
            m_previousOnAppend(line);
        writeLine(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                  QStringLiteral(" FEHLERLISTE ") + EscapeLogLine(line));
    };
    m_previousPrompt = &ctx.prompt();
    ctx.setPrompt(&m_prompt);
    m_wasUnattended = std::exchange(ctx.Unattended, true);
}

UnattendedSession::~UnattendedSession() {
    m_ctx.Unattended = m_wasUnattended;
    m_ctx.setPrompt(m_previousPrompt);
    m_ctx.errorList.onAppend = m_previousOnAppend;
    m_ctx.log.removeListener(m_listener);
}

bool UnattendedSession::lock() {
    if (m_lock.locked())
        return true;
    QString message;
    if (m_lock.tryLock(&message)) {
        openLog(true);
        // The entries so far, written in the order they came; later ones follow as they come.
        for (const LogEntry& entry : m_ctx.log.entries())
            writeLine(LogSink::format(entry));
        return true;
    }
    // The running run owns the log: this start adds its one line and rotates nothing.
    openLog(false);
    m_ctx.log.error(QStringLiteral("Automatik"),
                    message + QStringLiteral("; dieser Lauf endet (Status 2)"));
    m_file.close();
    m_open = false;
    return false;
}

void UnattendedSession::openLog(bool rotate) {
    const QString path = m_ctx.folders.ProgramDir + ProgramFiles::Log;
    if (rotate && QFileInfo(path).size() > kLogLimit) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    m_file.setFileName(path);
    // The log holds the shop's error lines with their data: the user's alone.
    m_open =
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kPrivateFileMode) &&
        m_file.setPermissions(kPrivateFileMode);
    if (!m_open)
        m_err(QStringLiteral("Protokoll %1 kann nicht geschrieben werden: %2")
                  .arg(path, m_file.errorString()));
}

void UnattendedSession::writeLine(const QString& line) {
    if (!m_open)
        return;
    m_file.write(line.toUtf8() + '\n');
    m_file.flush();
}
