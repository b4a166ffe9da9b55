/*
 * Writes the daily SQL error log. SqlErrorLogPath builds the file name from the date, and
 * AppendSqlErrorLog opens that file for appending with owner-only permissions and writes one UTF-8
 * line.
 */
#include "wawi/SqlErrorLog.h"

#include <QDir>
#include <QFile>

QString SqlErrorLogPath(const QString& programDir, const QDateTime& now) {
    QString date = now.toString(QStringLiteral("yyyyMMdd"));
    date.replace(u'.', u'_');
    return QDir(programDir).filePath(QStringLiteral("SQLERROR_") + date + QStringLiteral(".LOG"));
}

bool AppendSqlErrorLog(const QString& programDir, const LocaleSettings& locale,
                       const QDateTime& now, const QString& text, QString* error) {
    QFile file(SqlErrorLogPath(programDir, now));
    // The statements hold customer data: the log is the user's alone, also one written
    // before by an earlier version.
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // setPermissions also runs on a file that already existed, narrowing it. If it fails, the call
    // fails before anything is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, mode) ||
        !file.setPermissions(mode)) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray line =
        (locale.dateTimeText(now) + QStringLiteral(": ") + text).toUtf8() + '\n';
    // A short write or a failed flush returns false; part of the line may already be in the file.
    if (file.write(line) != line.size() || !file.flush()) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
