#pragma once

// What the window tests share: a program folder and registry of their own, and a way to act
// on a modal window once it is up.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Points $SHOPMOD_HOME and $SHOPMOD_REGISTRY at a temporary folder for one test.
class ProgramFolder {
public:
    ProgramFolder() {
        qputenv("SHOPMOD_HOME", dir.path().toUtf8());
        qputenv("SHOPMOD_REGISTRY", dir.filePath("registry.ini").toUtf8());
    }
    ~ProgramFolder() {
        qunsetenv("SHOPMOD_HOME");
        qunsetenv("SHOPMOD_REGISTRY");
    }
    QString path(const QString& name = {}) const {
        return name.isEmpty() ? dir.path() : dir.filePath(name);
    }
    void write(const QString& name, const QByteArray& content) const {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir;
};

// Runs action on the next modal window that comes up (polling, so it works for windows opened
// by exec()), then closes it unless action did.
inline void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
        if (modal->isVisible())
            modal->close();
    });
    timer->start();
}
