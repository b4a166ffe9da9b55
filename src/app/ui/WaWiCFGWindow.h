#pragma once

#include "wawi/WaWiCFG.h"

#include <QDialog>

namespace Ui {
class TFM_WaWiCFG;
}

// "Warenwirtschaft - Einstellungen": edition, client company and, when offered, the warehouse
// whose stock the shop shows. The choices are made by WaWiCFG; the window lists and selects.
class TFM_WaWiCFG : public QDialog {
    Q_OBJECT
public:
    TFM_WaWiCFG(AppContext& ctx, ClientSelection& selection, QWidget* parent = nullptr);
    ~TFM_WaWiCFG() override;

    WaWiCFG& logic() { return m_logic; }

signals:
    // The client table could not be read: the program ends after the message.
    void endProgram();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void report(const ClientSelection::Result& result);
    void fillClients();
    void fillWarehouses();
    void programmChanged(int index);
    void mandantChanged(int index);
    void okClicked();

    Ui::TFM_WaWiCFG* ui;
    AppContext& m_ctx;
    ClientSelection& m_selection;
    WaWiCFG m_logic;
    bool m_filling = false;
};
