// Takes the README's pictures of the main window and the transfer window, offscreen, on the
// program folder and registry the environment names (scripts/screenshots uses the demo's).
//   screenshots OUTPUT_FOLDER

#include "app/ui/Haupt.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    SilentPrompt prompt;
    TFM_Haupt window{CommandLine{}};
    window.resize(1000, 640);
    QSignalSpy started(&window, &TFM_Haupt::started);
    window.show();
    window.core().ctx.setPrompt(&prompt);
    started.wait(20000);
    QCoreApplication::processEvents();
    bool ok = window.grab().save(out.filePath(QStringLiteral("main-window.png")));

    TFM_WaWiShop transfer(window.core(), &window);
    transfer.show();
    QCoreApplication::processEvents();
    ok = transfer.grab().save(out.filePath(QStringLiteral("transfer-window.png"))) && ok;
    if (auto* tabs = transfer.findChild<QTabWidget*>(QStringLiteral("PageControl1"))) {
        tabs->setCurrentIndex(2);
        QCoreApplication::processEvents();
        ok = transfer.grab().save(out.filePath(QStringLiteral("transfer-articles.png"))) && ok;
    }
    transfer.close();
    window.core().ctx.setPrompt(nullptr);
    std::printf("%s\n", ok ? "pictures written" : "a picture could not be written");
    return ok ? 0 : 1;
}
