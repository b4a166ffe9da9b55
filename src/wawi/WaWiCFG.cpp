/*
 * Backs the configuration form for edition, client and warehouse. Its index and item-list fields
 * mirror the form's choices, while ClientSelection does the actual switching. FormShow runs first,
 * and the change handlers follow the user. LagerFill refills the warehouse list from Tbl_LagerOrt,
 * limited to the active client. BitBtn1Click stores the chosen warehouse number in the client
 * state and, when a real warehouse is chosen, in the settings.
 */
#include "wawi/WaWiCFG.h"

#include "core/Settings.h"

#include <QScopeGuard>

WaWiCFG::WaWiCFG(AppContext& ctx, ClientSelection& selection)
    : Tbl_LagerOrt(selection.Tbl_Mandant.Connection(), QStringLiteral("Tbl_LagerOrt")), m_ctx(ctx),
      m_selection(selection) {
    Tbl_LagerOrt.SetTableName(QStringLiteral("Lagerort.DB"));
    Tbl_LagerOrt.SetIndexName(QStringLiteral("Schnellsuche"));
}

ClientSelection::Result WaWiCFG::FormShow() {
    EditionItems = SqlEditionNames();
    const int edition = m_ctx.settings.ProgramNumber;
    // A program number outside the edition list gives index -1.
    EditionIndex = edition >= 0 && edition < EditionItems.size() ? edition : -1;
    const ClientSelection::Result result = m_selection.ProgrammChange(1, EditionIndex);
    // The index is read back from the settings after ProgrammChange has run.
    EditionIndex = m_ctx.settings.ProgramNumber;
    ClientIndex = m_selection.Tbl_Mandant.isActive() ? m_selection.ActiveClientPosition()
                                                     : m_ctx.settings.ActiveClient - 1;
    WarehousePanelVisible = false;
    if (m_ctx.client.WarehouseSelection)
        LagerFill();
    return result;
}

ClientSelection::Result WaWiCFG::CB_ProgrammChange(int index) {
    EditionIndex = index;
    const ClientSelection::Result result = m_selection.ProgrammChange(0, index);
    ClientIndex = m_selection.ActiveClientPosition();
    return result;
}

void WaWiCFG::CB_MandantChange(int index) {
    ClientIndex = index;
    TQVTTable& clients = m_selection.Tbl_Mandant;
    int number = index;
    if (clients.isActive()) {
        if (index < 0 || index >= clients.recordCount())
            return;
        // The first column of the client row is the number passed on; without an open table, the
        // index itself is passed.
        number = int(clients.valueAt(index, 0).toLongLong());
    }
    m_selection.MandantChange(number);
    LagerFill();
}

void WaWiCFG::LagerFill() {
    if (!m_ctx.client.WarehouseSelection)
        return;
    WarehousePanelVisible = true;
    WarehouseItems = {QStringLiteral("Gesamtbestand")};
    WarehouseIndex = 0;
    // Both range ends are equal, so only the active client's warehouses are listed.
    Tbl_LagerOrt.SetRange({QString(), m_ctx.settings.ActiveClient},
                          {QString(), m_ctx.settings.ActiveClient});
    const Field& name = Tbl_LagerOrt.fieldByName(QStringLiteral("Lager"));
    for (Tbl_LagerOrt.first(); !Tbl_LagerOrt.eof(); Tbl_LagerOrt.next()) {
        WarehouseItems.append(name.asString());
        // Item 0 is the total stock, so table row k appears as item k+1.
        if (Tbl_LagerOrt.field(0).asInteger() == m_ctx.client.WarehouseNumber)
            WarehouseIndex = int(WarehouseItems.size()) - 1;
    }
}

bool WaWiCFG::BitBtn1Click() {
    ClientState& client = m_ctx.client;
    client.WarehouseNumber = -1;
    // The total-stock item (index 0) or an out-of-range index leaves the number at -1 and writes
    // nothing.
    if (!client.WarehouseSelection || !Tbl_LagerOrt.isActive() || WarehouseIndex < 1 ||
        WarehouseIndex > Tbl_LagerOrt.recordCount())
        return true;
    // WarehouseIndex-1 maps the list item back to its table row.
    client.WarehouseNumber = int(Tbl_LagerOrt.valueAt(WarehouseIndex - 1, 0).toLongLong());
    // The choice belongs to the data manager, not to the edition.
    const QString editionBase = m_ctx.RegistryBase;
    m_ctx.RegistryBase = QStringLiteral("Software\\QVT-Software\\Dozavezadid");
    // The guard puts the edition's registry base back on every exit from the write.
    const auto restore = qScopeGuard([&] { m_ctx.RegistryBase = editionBase; });
    return WriteSetting(m_ctx, "Programm", "Lager", QString::number(client.WarehouseNumber));
}
