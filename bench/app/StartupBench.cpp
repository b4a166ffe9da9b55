// Start-up to the shown main window (create and show steps done) and opening the transfer
// window, each measured a few times (goal: under 0.5 s each). Runs offscreen on a program
// folder and registry of its own unless SHOPMOD_HOME / SHOPMOD_REGISTRY say otherwise; with
// the demo's (scripts/demo) it includes connecting to the merchandise-management database.

#include "app/ui/Haupt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    if (qEnvironmentVariableIsEmpty("SHOPMOD_HOME"))
        qputenv("SHOPMOD_HOME", scratch.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("SHOPMOD_REGISTRY"))
        qputenv("SHOPMOD_REGISTRY", scratch.filePath("registry.ini").toUtf8());
    QElapsedTimer process;
    process.start();
    QApplication app(argc, argv);
    std::printf("%-44s %8.1f ms\n", "QApplication", process.nsecsElapsed() / 1e6);

    SilentPrompt prompt;
    for (int round = 1; round <= 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        TFM_Haupt window{CommandLine{}};
        QSignalSpy started(&window, &TFM_Haupt::started);
        window.show();
        window.core().ctx.setPrompt(&prompt);
        if (!started.wait(10000))
            std::printf("show step did not end\n");
        QCoreApplication::processEvents();
        const double startup = timer.nsecsElapsed() / 1e6;

        timer.restart();
        auto* transfer = new TFM_WaWiShop(window.core(), &window);
        transfer->setAttribute(Qt::WA_DeleteOnClose);
        transfer->show();
        QCoreApplication::processEvents();
        const double open = timer.nsecsElapsed() / 1e6;
        transfer->close();
        std::printf("round %d: start-up to shown main window %8.1f ms, transfer window %8.1f ms\n",
                    round, startup, open);
        window.core().ctx.setPrompt(nullptr);
    }
    return 0;
}
