#pragma once

#include <QList>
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

    // Options of the unattended run, anywhere on the line (they do not move the switch):
    // "--dry-run", "--force", "--quiet", "--sql-log FILE", "--report FILE" (also
    // "--option=FILE"). Matched exactly as written.
    bool dryRun = false;
    bool force = false;
    bool quiet = false; // standard error gets errors only (and a status other than 0)
    QString sqlLogFile;
    QString reportFile;
    // Why the line cannot be used (an option without its file); empty when it can.
    QString error;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// A pending configuration update ("config.up") suppresses both switches.
StartSwitch EffectiveSwitch(const CommandLine& line, bool configUpdatePending);

QString SwitchName(StartSwitch startSwitch);

// "shopmod 0.1".
QString VersionText();

// One entry of "--help": the option as written there and what it does.
struct HelpEntry {
    QString option;
    QString text;
};
// Every switch and option "--help" lists, in its order.
const QList<HelpEntry>& HelpOptions();
// Where the descriptions of "--help" begin, and the width its lines keep within.
inline constexpr int kHelpColumn = 20;
inline constexpr int kHelpWidth = 79;
QString HelpText();
