#pragma once

#include <QString>

#include <functional>
#include <optional>

class ProgramCore;
class TransferObserver;
class UnattendedSession;

// "-AUTO" and "-ORDER" where there is no display (a cron job, a server): the same start-up and
// engines as the main window without any window. Progress goes to standard error: on a
// terminal each status and every tenth of a step, elsewhere one line per step; with "--quiet"
// only errors and, when the run did not end with status 0, the closing status line. The log
// goes to "ShopMod.log" in ProgramDir; only one run per ProgramDir at a time. Returns the exit
// status: 0 success, 1 done with failures, 2 no connection or nothing could run.
//
// core.commandLine must be set; errorOutput receives the lines for standard error (the
// process's own when unset); terminal says whether that is a terminal (unset: the process's
// standard error is asked, a given errorOutput is none).
int RunHeadless(ProgramCore& core, const QString& programFile = QString(),
                const std::function<void(const QString&)>& errorOutput = {},
                std::optional<bool> terminal = std::nullopt);

// Runs the switch the start honours inside a session: the unattended run (shown by observer,
// or as progress lines), the order pickup, or nothing with a logged reason. Returns the exit
// status.
int RunSwitch(ProgramCore& core, UnattendedSession& session, TransferObserver* observer);

// True when windows can be shown: an X11 or Wayland display, or a platform chosen explicitly.
bool DisplayAvailable();
