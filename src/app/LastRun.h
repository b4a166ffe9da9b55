#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class AppContext;
class RunReport;

// The report of the last run, whoever started it (a person in the transfer window or "-AUTO"),
// kept in ProgramDir so a transfer window opened later shows it on its report tab.
struct LastRun {
    QDateTime started;
    QDateTime finished;
    qint64 durationMs = 0;
    int exitStatus = 0;
    bool unattended = false;
    bool guardStopped = false;
    // Per kind touched: caption, read, inserted, updated, removed, skipped, failed, milliseconds.
    QList<QStringList> kindRows;
    // The report's text lines (without a dry run's statements).
    QStringList lines;
};

// ProgramDir + "LetzterLauf.json".
QString LastRunPath(const AppContext& ctx);
// Keeps report as the last run (owner-only file). A dry run changes nothing and is not kept.
// A failure is logged as a warning and returns false.
bool RememberLastRun(AppContext& ctx, const RunReport& report);
// The last run kept, or none when there is none or the file cannot be read (then error says
// why; a missing file is no error).
std::optional<LastRun> ReadLastRun(const AppContext& ctx, QString* error = nullptr);

// "Lauf vom 13.12.2026 03:00:12, Status 0, Dauer 3,2 s" in the program's locale.
QString RunHeadline(const QDateTime& finished, int exitStatus, qint64 durationMs,
                    const QLocale& locale = QLocale());
