#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// Files as bytes, and what PHP itself reads from a configuration file.

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The value of variable after PHP included the file at path.
inline QString phpValue(const QString& path, const QString& variable) {
    QProcess php;
    php.start(
        QStringLiteral("php"),
        {QStringLiteral("-r"), QStringLiteral("include $argv[1]; echo $%1;").arg(variable), path});
    if (!php.waitForFinished(20000) || php.exitCode() != 0)
        return QStringLiteral("<php failed: %1>")
            .arg(QString::fromUtf8(php.readAllStandardError()));
    return QString::fromUtf8(php.readAllStandardOutput());
}
