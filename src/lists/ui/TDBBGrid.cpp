/*
 * Shows a DataSetModel in a QTableView and paints every cell through GridDelegate. Rows alternate
 * between the grid's colour numbers, each column can have its own font, and pictures and first
 * memo lines appear when enabled; an OnDrawColumnCell hook may restyle a cell. The free functions
 * translate between the layout files' FontSpec and colour numbers and Qt's QFont, QColor and
 * palette. setGridColumns pushes column settings into the model and header, and gridColumns reads
 * them back from the header. On the first paint with a data set, the grid applies default colours
 * unless colours were given, and adds its commands once to a context menu that grids may share.
 */
#include "lists/ui/TDBBGrid.h"

#include "core/DataSetModel.h"
#include "lists/GridCells.h"
#include "lists/GridExport.h"
#include "lists/ui/TFM_Suche.h"
#include "wawi/QVTQuery.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

// Marks what a grid added to a menu, so that a menu shared by grids gets it once.
const QString kMarker = QStringLiteral("TDBBGrid");

// Same 0/1/2 meaning as GridColumn::alignment; any other value falls back to left.
Qt::Alignment alignmentOf(int value) {
    switch (value) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        const GridColours& colours = m_grid->colours();
        const QColor gridText = ColourFromNumber(colours.fontColour, palette);
        GridCellStyle style;
        // Records count from 1, so the first row (record 1) takes ColorL and the second ColorH.
        const int record = index.row() + 1;
        style.background = colours.twoColor
                               ? (record % 2 == 1 ? m_grid->ColorL() : m_grid->ColorH())
                               : palette.color(QPalette::Base);
        style.text = gridText;
        // The hook sees the zebra background and the grid's text colour and may replace either.
        if (m_grid->OnDrawColumnCell)
            m_grid->OnDrawColumnCell(index, style);
        // A text colour from the hook is kept only when the zebra pattern is on and textSet is
        // true; otherwise the grid's text colour is restored.
        if (!colours.twoColor || !style.textSet)
            style.text = gridText;
        if (option.state & QStyle::State_Selected) {
            style.background = palette.color(QPalette::Highlight);
            style.text = palette.color(QPalette::HighlightedText);
        } else if (colours.twoColor && style.background != m_grid->ColorL() &&
                   style.background != m_grid->ColorH()) {
            // With the zebra on, a background the hook changed to anything other than both row
            // colours counts as a highlight and gets the highlighted text colour, overriding any
            // text colour the hook set.
            style.text = palette.color(QPalette::HighlightedText);
        }
        painter->save();
        painter->fillRect(option.rect, style.background);
        painter->setPen(style.text);
        const GridColumn* column = m_grid->columnAt(index.column());
        // Only a column font set in the layout replaces the view's font, and FontFromSpec builds
        // it on top of that font.
        painter->setFont(column && column->font ? FontFromSpec(*column->font, option.font)
                                                : option.font);
        drawContent(painter, option.rect, index);
        painter->restore();
    }

private:
    void drawContent(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
        const DataSetModel* model = m_grid->dataSetModel();
        const int fieldIndex = model ? model->fieldIndexOf(index.column()) : -1;
        const DataSet* set = model ? model->dataSet() : nullptr;
        // Without a model, a data set or a mapped field, the cell is handled as plain text.
        const FieldType type =
            set && fieldIndex >= 0 ? set->field(fieldIndex).type() : FieldType::String;
        const QRect inner = rect.adjusted(2, 2, -1, 0);
        if (type == FieldType::Blob && m_grid->AutoDisp_Image) {
            QImage picture;
            // Bytes that do not decode as an image fall through: a Blob then goes to the memo
            // branch when AutoDisp_Memo is on, otherwise to plain text.
            if (picture.loadFromData(index.data(Qt::EditRole).toByteArray())) {
                const QImage scaled =
                    picture.scaledToHeight(rect.height(), Qt::SmoothTransformation);
                painter->drawImage(QPoint(rect.left() + 2, rect.top()), scaled);
                return;
            }
        }
        const bool memo =
            type == FieldType::Memo || type == FieldType::FormattedMemo || type == FieldType::Blob;
        if (memo && m_grid->AutoDisp_Memo) {
            const QVariant value = index.data(Qt::EditRole);
            const MemoCell cell = value.typeId() == QMetaType::QByteArray
                                      ? MemoCellText(value.toByteArray())
                                      : MemoCellText(value.toString());
            const QFontMetrics metrics(painter->font());
            const QString dots = QStringLiteral("...");
            // When the memo has more lines, room leaves space for "..."; characters are chopped
            // from the end until the line fits, e.g. with room 40 px, a 55 px line shrinks to at
            // most 40 px.
            const int room = inner.width() - (cell.more ? metrics.horizontalAdvance(dots) : 0);
            QString line = cell.firstLine;
            // room >= 1 stops the chopping in a cell too narrow to hold anything; the line is then
            // drawn unchanged.
            while (!line.isEmpty() && room >= 1 && metrics.horizontalAdvance(line) > room)
                line.chop(1);
            painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop, cell.more ? line + dots : line);
            return;
        }
        // Only the horizontal part of the model's alignment is used; text is always top-aligned,
        // and a missing horizontal alignment means left.
        const Qt::Alignment horizontal =
            index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
        painter->drawText(inner, (horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
    }

    TDBBGrid* m_grid;
};

} // namespace

QFont FontFromSpec(const FontSpec& spec, const QFont& base) {
    QFont font = base;
    // The old default face is no font here: the desktop's own stands in for it.
    if (!spec.name.isEmpty() && spec.name != QLatin1String("MS Sans Serif"))
        font.setFamily(spec.name);
    // A positive point size wins. Only with size 0 or less does a negative height set the pixel
    // size, e.g. height -13 gives 13 pixels; with neither, the base size stays.
    if (spec.size > 0)
        font.setPointSize(spec.size);
    else if (spec.height < 0)
        font.setPixelSize(-spec.height);
    // The four styles are always taken from the spec, so the base font's styles never survive.
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeout);
    return font;
}

FontSpec SpecFromFont(const QFont& font, qint32 colour) {
    FontSpec spec;
    spec.name = font.family();
    spec.colour = colour;
    // QFont reports -1 points for a font sized in pixels; size then becomes 0 and the height
    // carries the pixel size. Example: 8 points gives height -lround(10.67) = -11.
    spec.size = font.pointSize() > 0 ? font.pointSize() : 0;
    spec.height = spec.size > 0 ? -int(std::lround(spec.size * 96.0 / 72.0)) : -font.pixelSize();
    spec.bold = font.bold();
    spec.italic = font.italic();
    spec.underline = font.underline();
    spec.strikeout = font.strikeOut();
    return spec;
}

qint32 NumberFromColour(const QColor& colour) {
    // Alpha is dropped, and the result is always an RGB number, never a system colour.
    return ColourNumber::FromRgb(colour.red(), colour.green(), colour.blue());
}

QColor ColourFromNumber(qint32 number, const QPalette& palette) {
    if (!ColourNumber::IsSystem(number))
        return QColor(ColourNumber::Red(number), ColourNumber::Green(number),
                      ColourNumber::Blue(number));
    // System colours come from the palette passed in; indexes not listed fall back to the Window
    // role.
    switch (ColourNumber::SystemIndex(number)) {
    case 5: // window background
        return palette.color(QPalette::Base);
    case 8: // window text
        return palette.color(QPalette::Text);
    case 13:
        return palette.color(QPalette::Highlight);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15: // button face
        return palette.color(QPalette::Button);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 24: // info background
        return palette.color(QPalette::ToolTipBase);
    case 23:
        return palette.color(QPalette::ToolTipText);
    default:
        return palette.color(QPalette::Window);
    }
}

TDBBGrid::TDBBGrid(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(false);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    SetDefaultRowHeight(24);
    // Resizing or moving a section reports a user change only outside setGridColumns, which sets
    // m_applying while it rearranges the header.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_applying)
            emit columnsChangedByUser();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        if (!m_applying)
            emit columnsChangedByUser();
    });
}

TDBBGrid::~TDBBGrid() = default;

void TDBBGrid::setDataSetModel(DataSetModel* model) {
    m_model = model;
    setModel(model);
    // setModel rebuilds the header, so columns stored before the model arrived are applied again
    // now.
    if (!m_columns.isEmpty())
        setGridColumns(m_columns);
}

DataSet* TDBBGrid::dataSet() const {
    return m_model ? m_model->dataSet() : nullptr;
}

void TDBBGrid::SetTwoColor(bool on) {
    if (m_colours.twoColor == on)
        return;
    m_colours.twoColor = on;
    viewport()->update();
}

QColor TDBBGrid::ColorL() const {
    return ColourFromNumber(m_colours.color1, palette());
}

QColor TDBBGrid::ColorH() const {
    return ColourFromNumber(m_colours.color2, palette());
}

void TDBBGrid::setColours(const GridColours& colours) {
    m_colours = colours;
    // Clearing DefaultColors keeps firstPaint from overwriting these colours with the defaults.
    DefaultColors = false;
    // The font is built on the application's font for this widget, not on the current one, so
    // earlier font changes do not carry over.
    setFont(FontFromSpec(colours.font, QApplication::font(this)));
    viewport()->update();
}

int TDBBGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TDBBGrid::SetDefaultRowHeight(int height) {
    // The minimum is capped at 12: a default of 24 allows rows down to 12, and a default of 8
    // allows rows down to 8.
    verticalHeader()->setMinimumSectionSize(qMin(height, 12));
    verticalHeader()->setDefaultSectionSize(height);
}

void TDBBGrid::SetDefaultColors() {
    m_colours.color1 = ColourNumber::kWindow;
    m_colours.color2 = ColourNumber::kLightGrey;
    // Besides the GridColours fields, this resets ColorHFont and ColorI; the grid's font is left
    // as it is.
    ColorHFont = ColourNumber::kWindowText;
    ColorI = ColourNumber::kWindow;
    m_colours.fontColour = ColourNumber::kWindowText;
    m_colours.twoColor = true;
    DefaultColors = false;
    viewport()->update();
}

GridColumns TDBBGrid::gridColumns() const {
    // Without a model, the stored columns come back unchanged, since setGridColumns only keeps
    // them until a model arrives.
    if (!m_model)
        return m_columns;
    GridColumns columns;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        GridColumn column;
        // Columns beyond the stored settings get only their field name from the model and
        // otherwise GridColumn's defaults.
        if (logical < m_columns.size()) {
            column = m_columns[logical];
        } else if (m_model->fieldIndexOf(logical) >= 0) {
            column.field = m_model->dataSet()->field(m_model->fieldIndexOf(logical)).name();
        }
        column.visible = !header->isSectionHidden(logical);
        // Hidden columns keep their stored width, because the header gives a hidden section no
        // usable size.
        if (column.visible)
            column.width = header->sectionSize(logical);
        columns.append(column);
    }
    return columns;
}

void TDBBGrid::setGridColumns(const GridColumns& columns) {
    m_columns = columns;
    if (!m_model)
        return;
    m_applying = true;
    QList<ModelColumn> layer;
    // A title alignment of 0 is passed as no alignment at all, not as left.
    for (const GridColumn& c : columns)
        layer.append({c.field, c.title, alignmentOf(c.alignment),
                      c.titleAlignment ? alignmentOf(c.titleAlignment) : Qt::Alignment(),
                      c.readOnly});
    m_model->setColumns(layer);
    QHeaderView* header = horizontalHeader();
    // The model now orders its columns as in the list, so every section is moved back to its
    // logical position; otherwise an earlier move by the user would scramble the new order.
    for (int i = 0; i < header->count(); ++i) {
        const int visual = header->visualIndex(i);
        if (visual != i)
            header->moveSection(visual, i);
    }
    // Only as many sections as both lists have are hidden and sized; extra model columns keep
    // their state.
    for (int i = 0; i < columns.size() && i < header->count(); ++i) {
        header->setSectionHidden(i, !columns[i].visible);
        header->resizeSection(i, columns[i].width);
    }
    m_applying = false;
}

void TDBBGrid::setContextMenu(QMenu* menu) {
    m_menu = menu;
}

void TDBBGrid::addCommands(QMenu* menu) {
    bool marked = false;
    for (QAction* action : menu->actions())
        marked = marked || (action->isSeparator() && action->data().toString() == kMarker);
    if (marked)
        return;
    // On an empty menu no leading separator is added, but the separator before "Suchen und Finden"
    // also carries the marker, so a second call still finds it.
    if (!menu->actions().isEmpty())
        menu->addSeparator()->setData(kMarker);
    // A shared menu acts on the grid it was opened over.
    const auto target = [menu] { return menu->property("grid").value<TDBBGrid*>(); };
    // contextMenuEvent stores the grid in the menu's "grid" property just before showing it. The
    // actions use the menu as their context object, so Qt disconnects them when the menu is
    // destroyed.
    QAction* reload = menu->addAction(QStringLiteral("Daten vom Server nachladen"));
    reload->setToolTip(QStringLiteral("alle Daten vom Server nachladen"));
    connect(reload, &QAction::triggered, menu, [target] {
        if (TDBBGrid* grid = target())
            grid->reloadFromServer();
    });
    menu->addSeparator()->setData(kMarker);
    QAction* find = menu->addAction(QStringLiteral("Suchen und Finden"));
    find->setToolTip(QStringLiteral("Sucht Daten in dieser Tabelle"));
    connect(find, &QAction::triggered, menu, [target] {
        if (TDBBGrid* grid = target())
            grid->search();
    });
    QAction* copy = menu->addAction(QStringLiteral("Kopieren"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, menu, [target] {
        if (TDBBGrid* grid = target())
            grid->copySelection();
    });
    QAction* csv = menu->addAction(QStringLiteral("Als CSV-Datei speichern ..."));
    connect(csv, &QAction::triggered, menu, [target] {
        TDBBGrid* grid = target();
        if (!grid)
            return;
        const QString path =
            QFileDialog::getSaveFileName(grid, QStringLiteral("Als CSV-Datei speichern"), QString(),
                                         QStringLiteral("CSV-Dateien (*.csv)"));
        QString error;
        // An empty path means the dialog was cancelled; nothing is written or shown.
        if (!path.isEmpty() && !grid->exportCsv(path, &error))
            QMessageBox::warning(grid, QStringLiteral("Als CSV-Datei speichern"), error);
    });
}

void TDBBGrid::firstPaint() {
    m_firstPaint = false;
    horizontalHeader()->setSectionsClickable(true);
    if (DefaultColors)
        SetDefaultColors();
    // Without a menu set from outside, the grid creates its own, parented to itself.
    if (!m_menu) {
        m_ownMenu = new QMenu(this);
        m_menu = m_ownMenu;
    }
    addCommands(m_menu);
}

void TDBBGrid::paintEvent(QPaintEvent* event) {
    // m_firstPaint stays set until a paint happens with a data set, so the commands and default
    // colours wait for the data.
    if (m_firstPaint && dataSet())
        firstPaint();
    QTableView::paintEvent(event);
}

void TDBBGrid::contextMenuEvent(QContextMenuEvent* event) {
    // Until firstPaint has run or a menu was set, a right-click shows nothing.
    if (!m_menu)
        return;
    m_menu->setProperty("grid", QVariant::fromValue(this));
    m_menu->exec(event->globalPos());
}

void TDBBGrid::keyPressEvent(QKeyEvent* event) {
    // Copy and Find are handled here before QTableView sees them, matching the shortcut shown on
    // the menu's copy action.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        search();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBBGrid::reloadFromServer() {
    DataSet* set = dataSet();
    if (!set)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ReloadWithoutLimit(*set);
    QApplication::restoreOverrideCursor();
}

QList<int> TDBBGrid::visibleColumns() const {
    // Collects logical indexes in on-screen order, leaving hidden sections out; copying and CSV
    // export both use this list.
    QList<int> columns;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void TDBBGrid::copySelection() {
    if (!m_model)
        return;
    QList<int> rows;
    // Selected indexes repeat a row once per cell, so each row is taken once and the rows are then
    // sorted into model order; with nothing selected, only the current row is copied.
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    if (rows.isEmpty() && currentIndex().isValid())
        rows.append(currentIndex().row());
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(RowsAsTabText(*m_model, rows, visibleColumns()));
}

bool TDBBGrid::exportCsv(const QString& path, QString* error) {
    // Without a model the result is false, and error is left as it is.
    if (!m_model)
        return false;
    return ExportCsv(*m_model, visibleColumns(), path, error);
}

void TDBBGrid::selectCurrentRecord() {
    DataSet* set = dataSet();
    if (!set || !m_model)
        return;
    // recNo counts from 1. Rows are fetched until that row exists or nothing more can be fetched,
    // e.g. record 120 with 100 rows loaded calls fetchMore until row 119 is there.
    const int row = set->recNo() - 1;
    while (row >= m_model->rowCount() && m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    if (row >= 0 && row < m_model->rowCount()) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        setCurrentIndex(m_model->index(row, column));
        scrollTo(currentIndex());
    }
}

bool TDBBGrid::searchFor(int sortColumn, int searchColumn, const QString& text) {
    DataSet* set = dataSet();
    if (!set || !set->isActive() || !m_model)
        return false;
    // Sorting is done only for TQVTTable data sets and only for columns mapped to a field.
    if (sortColumn >= 0 && dynamic_cast<TQVTTable*>(set) && m_model->fieldIndexOf(sortColumn) >= 0)
        set->setIndexFieldNames(set->field(m_model->fieldIndexOf(sortColumn)).name());
    // The choices are remembered even when the search then fails, to prefill the next dialog; a
    // negative sort column is stored as 0.
    lastSortColumn = qMax(sortColumn, 0);
    lastSearchColumn = searchColumn;
    lastSearchText = text;
    const int field = m_model->fieldIndexOf(searchColumn);
    if (field < 0)
        return false;
    switch (SearchGrid(*set, set->field(field).name(), text)) {
    case GridSearchResult::Found:
        selectCurrentRecord();
        return true;
    case GridSearchResult::NotFound:
        // Only NotFound emits the signal; a missing field or a closed data set fails silently.
        emit notFound();
        return false;
    case GridSearchResult::NoField:
    case GridSearchResult::NotOpen:
        return false;
    }
    return false;
}

bool TDBBGrid::search() {
    DataSet* set = dataSet();
    if (!set || !set->isActive() || set->isEmpty() || !m_model)
        return false;
    QStringList titles;
    // Titles come from the model's header for every column, hidden ones included, so the dialog's
    // column numbers are model column numbers.
    for (int column = 0; column < m_model->columnCount(); ++column)
        titles.append(m_model->headerData(column, Qt::Horizontal).toString());
    TFM_Suche dialog(this);
    dialog.setup(titles, dynamic_cast<TQVTTable*>(set) != nullptr, lastSortColumn, lastSearchColumn,
                 lastSearchText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const bool found = searchFor(dialog.sortColumn(), dialog.searchColumn(), dialog.searchText());
    // This message comes in addition to any notFound signal that searchFor emitted.
    if (!found)
        QMessageBox::information(this, QStringLiteral("Suchen ..."),
                                 QStringLiteral("nicht gefunden"));
    return found;
}
