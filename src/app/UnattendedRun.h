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

// The options of the unattended run: every kind of data, pictures, no RTF conversion, the
// changes since the watermark (today 00:00 when there is none), the unattended tag.
TransferOptions UnattendedOptions(const AppContext& ctx);

// The unattended run of "-AUTO": the deletion guard (a dry run measured against the shop,
// unless "--force"), deletes the pictures of earlier runs, runs the transfer, then the FTP
// picture upload when an FTP host is set, and writes the run report. With "--dry-run" only the
// dry run: its preview goes to print (standard output when unset) and the report. Never waits
// for a person: messages go to the log. The watermark advances after a run with status 0, and
// after one with status 1 whose failed and differing rows are all on the repair list (with the
// pictures uploaded). Returns the exit status: 0 success, 1 done with failures, 2 no connection,
// nothing could run or the deletion guard stopped the run.
int RunUnattended(ProgramCore& core, TransferObserver* observer = nullptr,
                  const std::function<void(const QString&)>& print = {});
