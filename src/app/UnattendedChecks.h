#pragma once

#include "transfer/RunSummary.h"
#include "transfer/TransferOptions.h"
#include "transfer/trust/DeletionGuard.h"
#include "transfer/trust/DryRun.h"
#include "transfer/trust/RunSafety.h"

#include <QString>

#include <functional>

class ProgramCore;
class TransferObserver;

// A file named on the command line, made absolute against the current directory as every
// command-line program does; empty for none.
QString CommandLineFilePath(const QString& name);

// Opens the statement log the command line ("--sql-log", against the current directory) or
// the settings (against ProgramDir) name; no log when neither does. A file that cannot be
// opened is logged and the run goes on without it.
void OpenStatementLog(ProgramCore& core);

// The whole run with every write held back. The run's summary is the preview's.
DryRunRecord DryRunTransfer(ProgramCore& core, const TransferOptions& options);

// The deletion guard before an unattended run: a dry run without observer (the run's own
// observer, given as observer, is put back after it), then its removals measured against the
// shop. Nothing is written. The dry run is quiet: its warnings, errors and error-list lines
// reach the log (marked) only when the guard stops the run; one line says what it found.
DeletionCheck GuardTransfer(ProgramCore& core, const TransferOptions& options, int percent,
                            TransferObserver* observer);

// Where the report of this run goes ("--report" against the current directory before the
// setting against ProgramDir); empty for none.
QString ReportPath(const ProgramCore& core, const RunSafetySettings& safety);

// Writes lines to standard output.
void WriteStandardOutput(const QString& line);
