/*
 * Binds a layout file to one grid. Setting a new file name loads it when Autoload is on. Loading
 * applies the file's columns and colours to the grid, falling back to the columns the grid had
 * before its first load. The modal designer window edits the grid directly. With Autosave, each
 * width or order change by the user is written back to the file at once, and file problems go to
 * onProblem when it is set.
 */
#include "lists/ui/TDBGridDesigner.h"

#include "core/DataSet.h"
#include "lists/ui/TDBBGrid.h"
#include "lists/ui/TFM_TabellenDesigner.h"

// The connection exists only when a grid was given. Autosave and the file name are checked at each
// signal, so changing them later takes effect without reconnecting.
TDBGridDesigner::TDBGridDesigner(TDBBGrid* grid, QObject* parent) : QObject(parent), m_grid(grid) {
    // A column the user moved or widened is kept at once, as the designer's "OK" would.
    if (m_grid)
        connect(m_grid, &TDBBGrid::columnsChangedByUser, this, [this] {
            if (!Autosave || m_cfg.trimmed().isEmpty())
                return;
            QString error;
            if (!SaveGridLayout(m_cfg, m_grid->gridColumns(), m_grid->colours(), &error) &&
                onProblem)
                onProblem(error);
        });
}

void TDBGridDesigner::SetCfg(const QString& path) {
    // Setting the same name again does nothing, so it does not reload.
    if (path == m_cfg)
        return;
    m_cfg = path;
    if (Autoload)
        Load();
}

void TDBGridDesigner::LoadFromFile(const QString& path) {
    if (path.trimmed().isEmpty() || !m_grid)
        return;
    // The columns the list was designed with: what a missing or unusable file falls back to.
    if (!m_designedTaken) {
        // Taken only on the first load, so later loads fall back to the designed columns rather
        // than to an earlier file's columns.
        m_designed = m_grid->gridColumns();
        m_designedTaken = true;
    }
    const LoadedLayout layout = LoadGridLayout(path, m_designed);
    if (!layout.problem.isEmpty() && onProblem)
        onProblem(layout.problem);
    // Columns and colours are applied even after a problem was reported; the loader was given
    // m_designed to fall back to.
    m_grid->setGridColumns(layout.columns);
    m_grid->setColours(layout.colours);
    m_colourList = layout.colourList;
}

bool TDBGridDesigner::TabellenEditor() {
    // Without a data set no window opens and false is returned; a cancelled window still returns
    // true.
    if (!m_grid || !m_grid->dataSet())
        return false;
    TFM_TabellenDesigner window(m_grid, m_cfg, Autosave, TwoColor, m_grid->window());
    if (window.exec() == QDialog::Accepted) {
        m_colourList = ColourList::from(m_grid->colours());
        if (!window.saveError().isEmpty() && onProblem)
            onProblem(window.saveError());
    }
    return true;
}
