#pragma once

#include "transfer/TransferOptions.h"

#include <QDateTime>
#include <QString>

#include <functional>

class AppContext;
class ProgramCore;
class TransferObserver;

// The start of the last unattended run that went through without a failure, kept in
// "ShopMod.ini" (section "Automatik"); invalid when there was none.
QDateTime ReadAutoWatermark(const AppContext& ctx);
bool WriteAutoWatermark(const AppContext& ctx, const QDateTime& start, QString* error = nullptr);

// How many seconds before its start a successful run stores as the watermark ("ShopMod.ini",
// section "Automatik", key "Vorlauf_Sekunden", 0 to 86400, default 10): a change stamped in
// the second the run started, or by a merchandise-management server whose clock is a little
// behind, is sent again rather than never. Sending a row twice is harmless.
int WatermarkMarginSeconds(const AppContext& ctx);

// The options of the unattended run: every kind of data, pictures, no RTF conversion, the
// changes since the watermark (today 00:00 when there is none), the unattended tag.
TransferOptions UnattendedOptions(const AppContext& ctx);

// The unattended run of "-AUTO": the deletion guard (a dry run measured against the shop,
// unless "--force"; a removal it cannot measure stops the run like one over the limit),
// deletes the pictures of earlier runs, runs the transfer, then the FTP picture upload when an
// FTP host is set, and writes the run report, which always says what the guard found. With
// "--dry-run" only the dry run: its preview goes to print (standard output when unset) and the
// report, the log gets its counts. Never waits for a person: messages go to the log. The
// watermark (less its margin) advances after a run with status 0, and after one with status 1
// whose failed and differing rows are all on the repair list (with the pictures uploaded).
// Returns the exit status: 0 success, 1 done with failures, 2 no connection, nothing could run
// or the deletion guard stopped the run.
int RunUnattended(ProgramCore& core, TransferObserver* observer = nullptr,
                  const std::function<void(const QString&)>& print = {});
