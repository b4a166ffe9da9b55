#pragma once

#include "core/LocaleSettings.h"

#include <QDateTime>
#include <QString>

// The daily SQL error log of the merchandise-management layer: "SQLERROR_" + yyyymmdd +
// ".LOG" in ProgramDir, one line per call: date and time in the locale's form, ": ", text.
QString SqlErrorLogPath(const QString& programDir, const QDateTime& now);

// Creates the file when missing, appends and flushes one line. False with the reason when the
// file cannot be written.
bool AppendSqlErrorLog(const QString& programDir, const LocaleSettings& locale,
                       const QDateTime& now, const QString& text, QString* error = nullptr);
