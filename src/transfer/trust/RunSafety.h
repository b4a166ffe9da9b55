#pragma once

#include <QString>

class AppContext;

// What a merchant sets to trust an unattended run: the statement log, the run report file and
// the deletion guard. Kept in "ShopMod.ini", section "Protokoll"; file names without a folder
// are taken in ProgramDir.
struct RunSafetySettings {
    QString statementLogFile; // "SQL_Protokoll": every statement sent to the shop; empty: none
    QString reportFile;       // "Bericht": the run report as JSON; empty: none
    // "Loeschschutz_Automatik" / "Loeschschutz_Hand": the share (percent) of a shop table's
    // rows a run may remove; 0 switches the guard off.
    int guardUnattended = 50;
    int guardByHand = 0;

    int guardPercent(bool unattended) const { return unattended ? guardUnattended : guardByHand; }
};

RunSafetySettings ReadRunSafetySettings(const AppContext& ctx);
bool WriteRunSafetySettings(const AppContext& ctx, const RunSafetySettings& settings,
                            QString* error = nullptr);

// A file name as the settings or the command line give it, made absolute against ProgramDir.
QString RunFilePath(const AppContext& ctx, const QString& name);
