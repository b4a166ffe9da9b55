#pragma once

#include "wawi/ClientSelection.h"

// What the settings window "Warenwirtschaft - Einstellungen" does, without the window: the
// edition, client and warehouse choices as lists and selected indexes that the window shows
// and sets, and the steps its events run.
class WaWiCFG {
public:
    WaWiCFG(AppContext& ctx, ClientSelection& selection);

    // The edition choice: the six SQL editions.
    QStringList EditionItems;
    int EditionIndex = -1;
    // The client choice: selection.ClientNames, shown while selection.ClientListVisible.
    int ClientIndex = -1;
    // The panel "Shopbestand": "Gesamtbestand", then the warehouses of the active client.
    bool WarehousePanelVisible = false;
    QStringList WarehouseItems;
    int WarehouseIndex = 0;

    TQVTTable Tbl_LagerOrt;

    // Shown: lists the editions, activates the edition in use and selects the active client;
    // the warehouse panel only when the warehouse choice is offered.
    ClientSelection::Result FormShow();
    // Another edition chosen: its stored client becomes active.
    ClientSelection::Result CB_ProgrammChange(int index);
    // Another client chosen (the position in the client list).
    void CB_MandantChange(int index);
    void LagerFill();
    // "OK": the chosen warehouse becomes WarehouseNumber and is stored in the data manager's
    // own registry key. False when it could not be stored.
    bool BitBtn1Click();

private:
    AppContext& m_ctx;
    ClientSelection& m_selection;
};
