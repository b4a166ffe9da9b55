#include "app/HeadlessRun.h"

#include "app/ProgramCore.h"
#include "app/RunLock.h"
#include "app/UnattendedRun.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>

namespace {

const QString kLogSource = QStringLiteral("Automatik");
// A log grown beyond this is moved aside to "ShopMod.log.1" when a run starts.
constexpr qint64 kLogLimit = 5 * 1024 * 1024;

void writeStandardError(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Every message and question becomes a log line; nobody is there to answer.
class LoggingPrompt : public UserPrompt {
public:
    explicit LoggingPrompt(LogSink& log) : m_log(log) {}
    void showMessage(const QString& text) override {
        m_log.warning(QStringLiteral("Meldung"), flatten(text));
    }
    int askQuestion(int page, const QStringList& lines, const QStringList& answers) override {
        (void)page;
        m_log.warning(QStringLiteral("Frage"), flatten(lines.join(u' ')) + QStringLiteral(" [") +
                                                   answers.join(u'/') +
                                                   QStringLiteral("]: keine Antwort"));
        return -1;
    }

private:
    static QString flatten(QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(u'\r', u' ');
        text.replace(u'\n', u' ');
        return text.simplified();
    }
    LogSink& m_log;
};

// Progress lines: each step, each new status text, and the progress in steps of ten.
class ProgressLines : public TransferObserver {
public:
    explicit ProgressLines(const std::function<void(const QString&)>& out) : m_out(out) {}
    void stepStarted(const QString& routine, const QString& caption) override {
        m_out(QStringLiteral("Schritt %1 (%2)").arg(caption, routine));
        m_lastTenth = -1;
    }
    void status(const QString& text) override {
        if (text == m_status)
            return;
        m_status = text;
        m_lastTenth = -1;
        m_out(QStringLiteral("  ") + text);
    }
    void progress(int percent) override {
        const int tenth = percent / 10;
        if (tenth == m_lastTenth)
            return;
        m_lastTenth = tenth;
        m_out(QStringLiteral("  %1 %2 %").arg(m_status).arg(tenth * 10));
    }

private:
    const std::function<void(const QString&)>& m_out;
    QString m_status;
    int m_lastTenth = -1;
};

class LogFile {
public:
    explicit LogFile(const QString& path) : m_file(path) {
        if (QFileInfo(path).size() > kLogLimit) {
            QFile::remove(path + QStringLiteral(".1"));
            QFile::rename(path, path + QStringLiteral(".1"));
        }
        m_open = m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
    bool isOpen() const { return m_open; }
    QString errorString() const { return m_file.errorString(); }
    void write(const QString& line) {
        if (!m_open)
            return;
        m_file.write(line.toUtf8() + '\n');
        m_file.flush();
    }

private:
    QFile m_file;
    bool m_open = false;
};

} // namespace

bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int RunHeadless(ProgramCore& core, const QString& programFile,
                const std::function<void(const QString&)>& errorOutput) {
    const std::function<void(const QString&)> err =
        errorOutput ? errorOutput : std::function<void(const QString&)>(writeStandardError);
    AppContext& ctx = core.ctx;
    ctx.Unattended = true;
    LoggingPrompt prompt(ctx.log);
    ctx.setPrompt(&prompt);
    const auto detachPrompt = qScopeGuard([&] { ctx.setPrompt(nullptr); });

    core.createStep(programFile);
    const QString dir = ctx.folders.ProgramDir;
    if (!QDir().mkpath(dir)) {
        err(QStringLiteral("Programmordner %1 kann nicht angelegt werden").arg(dir));
        return 2;
    }
    LogFile logFile(dir + ProgramFiles::Log);
    if (!logFile.isOpen())
        err(QStringLiteral("Protokoll %1 kann nicht geschrieben werden: %2")
                .arg(dir + ProgramFiles::Log, logFile.errorString()));
    const int listener = ctx.log.addListener([&](const LogEntry& entry) {
        logFile.write(LogSink::format(entry));
        if (entry.level != LogLevel::Info)
            err(LogSink::levelName(entry.level) + QStringLiteral(" ") + entry.source +
                QStringLiteral(": ") + entry.text);
    });
    const auto detachLog = qScopeGuard([&] { ctx.log.removeListener(listener); });
    ctx.errorList.onAppend = [&](const QString& line) {
        logFile.write(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                      QStringLiteral(" FEHLERLISTE ") + line);
    };
    const auto detachErrors = qScopeGuard([&] { ctx.errorList.onAppend = nullptr; });

    const QString switchName = SwitchName(core.commandLine.requested);
    ctx.log.info(kLogSource, QStringLiteral("%1 %2 in %3")
                                 .arg(VersionText(), switchName, QDir::toNativeSeparators(dir)));

    RunLock lock(dir);
    QString lockMessage;
    if (!lock.tryLock(&lockMessage)) {
        ctx.log.error(kLogSource, lockMessage + QStringLiteral("; dieser Lauf endet (Status 2)"));
        return 2;
    }

    int status = 0;
    const ProgramCore::ShowOutcome shown = core.showStep();
    for (const QString& message : shown.messages)
        ctx.log.error(kLogSource, message);
    if (shown.endProgram) {
        status = 2;
    } else {
        switch (core.startSwitch()) {
        case StartSwitch::Auto: {
            err(QStringLiteral("Unbeaufsichtigter Lauf beginnt"));
            ProgressLines progress(err);
            status = RunUnattended(core, &progress);
            break;
        }
        case StartSwitch::Order:
            if (core.pickupOrders) {
                status = core.pickupOrders();
            } else {
                ctx.log.error(kLogSource, QStringLiteral("Keine Bestellabholung vorhanden"));
                status = 2;
            }
            break;
        case StartSwitch::None:
            if (core.configUpdatePending())
                ctx.log.error(
                    kLogSource,
                    QStringLiteral("Ein Konfigurationsupdate steht aus (%1); %2 wird "
                                   "nicht ausgeführt")
                        .arg(QDir::toNativeSeparators(core.configUpdatePath()), switchName));
            else
                ctx.log.error(kLogSource, QStringLiteral("Ohne Anzeige laufen nur -AUTO und "
                                                         "-ORDER"));
            status = 2;
            break;
        }
    }

    QString error;
    if (!core.close(&error))
        ctx.log.error(kLogSource, QStringLiteral("ShopMod.ini nicht gespeichert: ") + error);
    ctx.log.info(kLogSource, QStringLiteral("Ende, Status %1").arg(status));
    err(QStringLiteral("Ende, Status %1").arg(status));
    return status;
}
