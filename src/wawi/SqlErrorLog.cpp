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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QByteArray line =
        (locale.dateTimeText(now) + QStringLiteral(": ") + text).toUtf8() + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
