#pragma once

#include "lists/GridLayout.h"

#include <QObject>

#include <functional>

class TDBBGrid;

// Attached to a list's grid: loads the grid's layout from its layout file when the file name is
// set, opens the layout designer ("&Spalteneditor"), and with Autosave keeps a column the user
// moved or widened in the grid itself.
class TDBGridDesigner : public QObject {
    Q_OBJECT
public:
    explicit TDBGridDesigner(TDBBGrid* grid, QObject* parent = nullptr);

    TDBBGrid* DBGrid() const { return m_grid; }
    const QString& Cfg() const { return m_cfg; }
    // A different name is stored and, with Autoload, loaded at once.
    void SetCfg(const QString& path);
    bool Autoload = true;
    bool Autosave = true;
    bool TwoColor = true;

    void Load() { LoadFromFile(m_cfg); }
    // Columns from the file when it can be used (else the grid keeps its designed columns and
    // the problem is reported), colours from the colour file or the defaults.
    void LoadFromFile(const QString& path);
    // The designer window, modal; false when it could not be shown.
    bool TabellenEditor();

    const ColourList& colourList() const { return m_colourList; }
    // Where problems with the files are told (the list window's log).
    std::function<void(const QString&)> onProblem;

private:
    TDBBGrid* m_grid;
    QString m_cfg;
    ColourList m_colourList;
    GridColumns m_designed;
    bool m_designedTaken = false;
};
