/*
 * Drives a start without a display. RunHeadless does the core's create step, makes the program
 * folder, opens an UnattendedSession that must take the lock, then runs the show step and
 * RunSwitch, and finally closes the core. RunSwitch picks the unattended run or the order pickup
 * from the core's start switch and returns 2 for anything else. ProgressLines turns
 * transfer-observer callbacks into lines on the session's error output. Status 2 is the result of
 * every path that reaches no switch.
 */
#include "app/HeadlessRun.h"

#include "app/ProgramCore.h"
#include "app/UnattendedRun.h"
#include "app/UnattendedSession.h"

#include <QDir>

namespace {

const QString kHeadlessLogSource = QStringLiteral("Automatik");

// Progress lines of an unattended run on standard error. On a terminal: each step, each new
// status text and the progress in steps of ten. Elsewhere (a cron log) one line per step.
class ProgressLines : public TransferObserver {
public:
    ProgressLines(const UnattendedSession::Output& out, bool terminal)
        : m_out(out), m_terminal(terminal) {}
    void stepStarted(const QString&, const QString& caption) override {
        m_out(QStringLiteral("Schritt ") + caption);
        // The tenth is reset so the first progress report of a new step is printed.
        m_lastTenth = -1;
    }
    void status(const QString& text) override {
        // Off a terminal, status texts are never printed; a repeated text is dropped, and a new
        // one restarts the progress buckets.
        if (!m_terminal || text == m_status)
            return;
        m_status = text;
        m_lastTenth = -1;
        m_out(QStringLiteral("  ") + text);
    }
    void progress(int percent) override {
        // Integer division buckets the percent: 0 to 9 give 0, and 37 prints "30 %". Only a change
        // of bucket prints, and only on a terminal.
        const int tenth = percent / 10;
        if (!m_terminal || tenth == m_lastTenth)
            return;
        m_lastTenth = tenth;
        m_out(QStringLiteral("  %1 %2 %").arg(m_status).arg(tenth * 10));
    }

private:
    // This is held by reference, so the output passed in must stay alive while the observer is
    // used.
    const UnattendedSession::Output& m_out;
    bool m_terminal;
    QString m_status;
    int m_lastTenth = -1;
};

} // namespace

// Any one of the three variables with a non-empty value counts, whatever platform it names.
bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int RunSwitch(ProgramCore& core, UnattendedSession& session, TransferObserver* observer) {
    AppContext& ctx = core.ctx;
    const QString switchName = SwitchName(core.commandLine.requested);
    switch (core.startSwitch()) {
    case StartSwitch::Auto: {
        if (!session.quiet())
            session.errorOutput()(QStringLiteral("Unbeaufsichtigter Lauf beginnt"));
        ProgressLines progress(session.errorOutput(), session.terminal());
        // Quiet, the run has no observer: nothing but errors is printed.
        return RunUnattended(core, observer ? observer : session.quiet() ? nullptr : &progress);
    }
    case StartSwitch::Order:
        // pickupOrders may be unset; then the switch fails with a logged error and status 2.
        if (core.pickupOrders)
            return core.pickupOrders();
        ctx.log.error(kHeadlessLogSource, QStringLiteral("Keine Bestellabholung vorhanden"));
        return 2;
    case StartSwitch::None:
        break;
    }
    // This is reached for StartSwitch::None. A pending config update is logged as the reason the
    // requested switch is not run; otherwise the general rule for runs without a display is
    // logged.
    if (core.configUpdatePending())
        ctx.log.error(kHeadlessLogSource,
                      QStringLiteral("Ein Konfigurationsupdate steht aus (%1); %2 wird "
                                     "nicht ausgeführt")
                          .arg(QDir::toNativeSeparators(core.configUpdatePath()), switchName));
    else
        ctx.log.error(kHeadlessLogSource,
                      QStringLiteral("Ohne Anzeige laufen nur -AUTO und -ORDER"));
    return 2;
}

int RunHeadless(ProgramCore& core, const QString& programFile,
                const std::function<void(const QString&)>& errorOutput,
                std::optional<bool> terminal) {
    AppContext& ctx = core.ctx;
    core.createStep(programFile);
    const QString dir = ctx.folders.ProgramDir;
    // The output is chosen before the session exists so that a folder failure can still be
    // reported; the session itself is given errorOutput as passed.
    const UnattendedSession::Output err =
        errorOutput ? errorOutput
                    : UnattendedSession::Output(UnattendedSession::writeStandardError);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        err(QStringLiteral("Programmordner %1 kann nicht angelegt werden").arg(dir));
        return 2;
    }
    UnattendedSession session(ctx, errorOutput, core.commandLine.quiet);
    // Only an explicit value overrides the session's own terminal detection.
    if (terminal)
        session.setTerminal(*terminal);
    ctx.log.info(kHeadlessLogSource, QStringLiteral("%1 %2 in %3")
                                         .arg(VersionText(), SwitchName(core.commandLine.requested),
                                              QDir::toNativeSeparators(dir)));
    // Without the lock nothing else runs, and close is not called.
    if (!session.lock())
        return 2;

    int status = 2;
    const ProgramCore::ShowOutcome shown = core.showStep();
    for (const QString& message : shown.messages)
        ctx.log.error(kHeadlessLogSource, message);
    // An EndProgram outcome skips the switch, so the status stays 2.
    if (!shown.endProgram)
        status = RunSwitch(core, session, nullptr);

    QString error;
    // The core is closed whatever the switch returned; a failed save is only logged and does not
    // change the status.
    if (!core.close(&error))
        ctx.log.error(kHeadlessLogSource,
                      QStringLiteral("ShopMod.ini nicht gespeichert: ") + error);
    ctx.log.info(kHeadlessLogSource, QStringLiteral("Ende, Status %1").arg(status));
    // Quiet, a run that went through says nothing at all: cron mails only what needs a look.
    if (!session.quiet())
        err(QStringLiteral("Ende, Status %1").arg(status));
    else if (status != 0)
        // The warnings were not printed: say where they are.
        err(QStringLiteral("Ende, Status %1 (Einzelheiten in %2)")
                .arg(status)
                .arg(QDir::toNativeSeparators(dir + ProgramFiles::Log)));
    return status;
}
