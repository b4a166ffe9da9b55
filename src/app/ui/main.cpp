// shopmod: the main window, or the unattended "-AUTO" / "-ORDER" runs without one where
// there is no display.
#include "app/CommandLine.h"
#include "app/HeadlessRun.h"
#include "app/InstalledFolders.h"
#include "app/ProgramCore.h"
#include "app/ui/Haupt.h"
#include "core/LocaleSettings.h"
#include "core/ProgramLocale.h"

#include <QApplication>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Writes the text in the local 8-bit encoding and adds a newline only if the text has none, so
// one-line and multi-line messages alike end their line.
void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stream);
}

// Starts at 1 to leave out argv[0], the program's own path; each argument is decoded from the
// local 8-bit encoding.
QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The executable, or for an installed program a file in the user's data folder.
QString programFile() {
    QString error;
    // A reported error is only printed: the returned file is used as it is and the start goes on.
    const QString file = ProgramFileFor(QCoreApplication::applicationFilePath(), &error);
    if (!error.isEmpty())
        print(stderr, error);
    return file;
}

} // namespace

int main(int argc, char** argv) {
    KeepLocalTimeZoneLoaded();
    UseProgramLocale();
    // A parse error ends with status 2 before any application object exists; help and version
    // print to standard output and end with 0.
    const CommandLine line = ParseCommandLine(argumentsOf(argc, argv));
    if (!line.error.isEmpty()) {
        print(stderr, line.error + QStringLiteral("\nshopmod --help zeigt die Aufrufe."));
        return 2;
    }
    if (line.help) {
        print(stdout, HelpText());
        return 0;
    }
    if (line.version) {
        print(stdout, VersionText());
        return 0;
    }
    // Where no window can be shown, the switches run without one; anything else cannot run.
    if (line.requested == StartSwitch::None && !DisplayAvailable()) {
        print(stderr, QStringLiteral("Ohne Anzeige (DISPLAY) kann das Hauptfenster nicht geöffnet "
                                     "werden; ohne Fenster laufen nur -AUTO und -ORDER."));
        return 2;
    }
    // Only a QCoreApplication here, so no widget is created; the headless run's result is the exit
    // status.
    if (line.requested != StartSwitch::None && !DisplayAvailable()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("shopmod"));
        ProgramCore core;
        core.commandLine = line;
        return RunHeadless(core, programFile());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shopmod"));
    QApplication::setApplicationDisplayName(QStringLiteral("ShopMod"));
    QApplication::setDesktopFileName(QStringLiteral("shopmod"));
    TFM_Haupt window(line, programFile());
    window.show();
    const int result = app.exec();
    // A nonzero status set by the window wins over the event loop's result.
    return window.exitStatus() != 0 ? window.exitStatus() : result;
}
