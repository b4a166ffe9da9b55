#pragma once

#include "lists/GridLayout.h"

#include <QTableView>

#include <functional>

class DataSet;
class DataSetModel;
class QMenu;

// How one cell is drawn; the owner's hook may change it before the grid draws.
struct GridCellStyle {
    QColor background;
    QColor text;
    bool textSet = false; // the owner set the text colour
};

// The data grid of every list: rows in two alternating colours by record number, memo cells as
// their first line, picture cells as pictures, a column layer from the layout files, the
// commands "Daten vom Server nachladen" and "Suchen und Finden" in its context menu, copy as
// tab-separated text, and CSV export.
class TDBBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBBGrid(QWidget* parent = nullptr);
    ~TDBBGrid() override;

    void setDataSetModel(DataSetModel* model);
    DataSetModel* dataSetModel() const { return m_model; }
    DataSet* dataSet() const;

    bool TwoColor() const { return m_colours.twoColor; }
    void SetTwoColor(bool on);
    QColor ColorL() const;
    QColor ColorH() const;
    // Colours as the layout files number them.
    const GridColours& colours() const { return m_colours; }
    void setColours(const GridColours& colours);
    qint32 ColorHFont = ColourNumber::kWindowText; // kept; not used for drawing
    qint32 ColorI = ColourNumber::kWindow;         // kept; not used for drawing
    bool AutoDisp_Image = true;
    bool AutoDisp_Memo = true;
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // The default colours: window background and light grey, window text.
    void SetDefaultColors();
    // Set until the default colours were applied or a layout's colours were loaded.
    bool DefaultColors = true;

    // The columns shown (the model's column layer) with widths and visibility.
    GridColumns gridColumns() const;
    void setGridColumns(const GridColumns& columns);
    // The layout column of a model column, if the layout has it.
    const GridColumn* columnAt(int column) const {
        return column >= 0 && column < m_columns.size() ? &m_columns[column] : nullptr;
    }

    // Raised for each cell before the grid draws it (the lists colour rows with it).
    std::function<void(const QModelIndex&, GridCellStyle&)> OnDrawColumnCell;

    // The context menu; a menu shared by several grids gets the commands once.
    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const { return m_menu; }

    // "Suchen und Finden": the search dialog, then the search; false when nothing was found.
    bool search();
    // The last choices of the search dialog.
    int lastSortColumn = 0;
    int lastSearchColumn = 0;
    QString lastSearchText;
    // The search without the dialog (sortColumn -1: no sorting). True when a row was found.
    bool searchFor(int sortColumn, int searchColumn, const QString& text);

    void reloadFromServer();
    // The selected rows (or the current one) as tab-separated text on the clipboard.
    void copySelection();
    // The visible columns in their order, every row. False with the reason.
    bool exportCsv(const QString& path, QString* error = nullptr);
    // The visible columns in display order.
    QList<int> visibleColumns() const;

signals:
    // The user changed a width or the order of the columns (the layout may be saved).
    void columnsChangedByUser();
    // A search found nothing ("nicht gefunden").
    void notFound();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void firstPaint();
    void addCommands(QMenu* menu);
    void selectCurrentRecord();

    DataSetModel* m_model = nullptr;
    GridColours m_colours;
    QMenu* m_menu = nullptr;
    QMenu* m_ownMenu = nullptr;
    bool m_firstPaint = true;
    bool m_applying = false; // columns set by the program, not moved by the user
    GridColumns m_columns;
};

// A colour number of the layout files as a colour of this screen (system colours from the
// palette), and back (always as RGB).
QColor ColourFromNumber(qint32 number, const QPalette& palette);
qint32 NumberFromColour(const QColor& colour);
// A font of the layout files on this screen, based on the font given; and back.
QFont FontFromSpec(const FontSpec& spec, const QFont& base);
FontSpec SpecFromFont(const QFont& font, qint32 colour);
