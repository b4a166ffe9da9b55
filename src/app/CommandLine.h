#pragma once

#include <QString>
#include <QStringList>

// The switch a start asks for.
enum class StartSwitch { None, Auto, Order };

// What the command line says: an optional instance name, then "-AUTO" or "-ORDER"; besides
// them the Linux conventions "--help" and "--version".
struct CommandLine {
    QStringList arguments; // without the program name
    // "\" + the first argument when it names an instance; empty otherwise.
    QString param;
    // 1-based position of the argument tested for a switch: 2 after an instance name.
    int pstart = 1;
    // The switch at pstart (trimmed, compared exactly), before a pending configuration update
    // is taken into account.
    StartSwitch requested = StartSwitch::None;
    bool help = false;
    bool version = false;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// A pending configuration update ("config.up") suppresses both switches.
StartSwitch EffectiveSwitch(const CommandLine& line, bool configUpdatePending);

QString SwitchName(StartSwitch startSwitch);

// "shopmod 0.1".
QString VersionText();
QString HelpText();
