/*
 * Dialog over WaWiCFG that lists editions, clients and warehouses. Each combo change goes to the
 * logic object, and the combos are then refilled from the fields it exposes. m_filling is set
 * while refilling, and the change handlers return at once while it is set. Data access errors are
 * shown through the context's prompt instead of ending the dialog.
 */
#include "app/ui/WaWiCFGWindow.h"

#include "app/ui/WindowState.h"
#include "core/DataSetTypes.h"

#include "ui_WaWiCFGWindow.h"

#include <QScopedValueRollback>

TFM_WaWiCFG::TFM_WaWiCFG(AppContext& ctx, ClientSelection& selection, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFM_WaWiCFG), m_ctx(ctx), m_selection(selection),
      m_logic(ctx, selection) {
    ui->setupUi(this);
    // The design-time names; every showing replaces them by the SQL editions.
    for (const Edition& edition : kEditions)
        ui->CB_Programm->addItem(QString::fromUtf8(edition.designName));
    ui->PA_Lager->hide();
    connect(ui->CB_Programm, &QComboBox::activated, this, &TFM_WaWiCFG::programmChanged);
    connect(ui->CB_Mandant, &QComboBox::activated, this, &TFM_WaWiCFG::mandantChanged);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFM_WaWiCFG::okClicked);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    KeepWindowGeometry(ctx, this);
}

TFM_WaWiCFG::~TFM_WaWiCFG() {
    delete ui;
}

// Shows a non-empty message first and emits endProgram afterwards, so the reason is read before
// the program ends.
void TFM_WaWiCFG::report(const ClientSelection::Result& result) {
    if (!result.message.isEmpty())
        m_ctx.prompt().showMessage(result.message);
    if (result.outcome == ClientSelection::Outcome::EndProgram)
        emit endProgram();
}

void TFM_WaWiCFG::fillClients() {
    const QScopedValueRollback<bool> guard(m_filling, true);
    ui->CB_Mandant->clear();
    ui->CB_Mandant->addItems(m_selection.ClientNames);
    ui->CB_Mandant->setCurrentIndex(m_logic.ClientIndex);
    ui->CB_Mandant->setVisible(m_selection.ClientListVisible);
    ui->Label2->setVisible(m_selection.ClientListVisible);
}

void TFM_WaWiCFG::fillWarehouses() {
    const QScopedValueRollback<bool> guard(m_filling, true);
    ui->PA_Lager->setVisible(m_logic.WarehousePanelVisible);
    ui->CB_Lager->clear();
    ui->CB_Lager->addItems(m_logic.WarehouseItems);
    ui->CB_Lager->setCurrentIndex(m_logic.WarehouseIndex);
}

// Each showing reruns FormShow. A DataSetError becomes the message, and the combos are still
// filled from whatever state the logic holds.
void TFM_WaWiCFG::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ClientSelection::Result result;
    try {
        result = m_logic.FormShow();
    } catch (const DataSetError& e) {
        result.message = e.message();
    }
    {
        const QScopedValueRollback<bool> guard(m_filling, true);
        ui->CB_Programm->clear();
        ui->CB_Programm->addItems(m_logic.EditionItems);
        ui->CB_Programm->setCurrentIndex(m_logic.EditionIndex);
    }
    fillClients();
    fillWarehouses();
    report(result);
}

// Reports the edition change's result, then rebuilds both the client and the warehouse combos from
// the logic.
void TFM_WaWiCFG::programmChanged(int index) {
    if (m_filling)
        return;
    report(m_logic.CB_ProgrammChange(index));
    fillClients();
    fillWarehouses();
}

// A failed client change is reported, and the warehouse panel is still refreshed.
void TFM_WaWiCFG::mandantChanged(int index) {
    if (m_filling)
        return;
    try {
        m_logic.CB_MandantChange(index);
    } catch (const DataSetError& e) {
        m_ctx.prompt().showMessage(e.message());
    }
    fillWarehouses();
}

void TFM_WaWiCFG::okClicked() {
    // The warehouse choice is copied into the logic before saving. A DataSetError keeps the dialog
    // open; a false result only warns, and the dialog still accepts.
    m_logic.WarehouseIndex = ui->CB_Lager->currentIndex();
    bool stored = false;
    try {
        stored = m_logic.BitBtn1Click();
    } catch (const DataSetError& e) {
        m_ctx.prompt().showMessage(e.message());
        return;
    }
    if (!stored)
        m_ctx.prompt().showMessage(
            QStringLiteral("Der Shopbestand konnte nicht gespeichert werden."));
    accept();
}
