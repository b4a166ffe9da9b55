#pragma once

// The executable started as cron starts it: no display, a program folder of its own, the
// settings pointing at the test servers.

#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct Finished {
    int status = -1; // -1: did not end, or crashed
    QString out;
    QString err;
};

class ShopModFolderTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QFile::copy(servers().registryPath, home.filePath("registry.ini")));
    }

    // ShopMod.ini with the gateway to the given shop address and database, and further lines.
    void writeSettings(const QString& httpUrl, const QString& database, const QString& extra = {}) {
        QFile f(home.filePath("ShopMod.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Allgemeine_Einstellung]\n"
                               "SQL_Server=HTML-Verbindung\nSQL_HTTP=%1\nSQL_Host=%2\n"
                               "SQL_User=%3\nSQL_Pass=%4\nSQL_Data=%5\nAssi_Zeige=0\n%6")
                    .arg(httpUrl, servers().dbHostPort(), servers().dbUser, servers().dbPassword,
                         database, extra)
                    .toUtf8());
    }

    // shopmod with the arguments, waited for at most waitMs.
    Finished run(const QStringList& arguments, int waitMs = 240000) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("SHOPMOD_HOME", home.path());
        env.insert("SHOPMOD_REGISTRY", home.filePath("registry.ini"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SHOPMOD_EXE), arguments);
        Finished result;
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "shopmod did not end";
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QTemporaryDir home;
};
