#pragma once

#include "lists/LayoutDesigner.h"

#include <QDialog>

class TDBBGrid;
class QListWidget;
namespace Ui {
class TFM_TabellenDesigner;
}

// "Tabellen - Designer": edits the grid's columns in place (the list shows each change at
// once), its colours and main font; "OK" keeps and with Autosave writes them, "Abbruch" puts
// back what the grid showed when the window opened.
class TFM_TabellenDesigner : public QDialog {
    Q_OBJECT
public:
    TFM_TabellenDesigner(TDBBGrid* grid, const QString& layoutPath, bool autosave, bool colourArea,
                         QWidget* parent = nullptr);
    ~TFM_TabellenDesigner() override;

    LayoutDesigner& designer() { return m_designer; }
    // Why "OK" could not write the layout files; empty when it could.
    const QString& saveError() const { return m_saveError; }

    void accept() override;
    void reject() override;

private:
    void showColumns();
    void showSelected();
    void showColours();
    void apply();
    void chooseColour(qint32& target);
    void findField(bool forward);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Ui::TFM_TabellenDesigner* ui;
    TDBBGrid* m_grid;
    QString m_path;
    LayoutDesigner m_designer;
    QString m_saveError;
    bool m_reset = false;
};
