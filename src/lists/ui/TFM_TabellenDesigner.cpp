/*
 * Modal editor for a grid's layout. On the left is the data set's fields, then the layout columns
 * in LB_Colum, then the settings of the selected column. A designer object (m_designer) starts
 * from the grid's columns and colours and does the editing. Each column edit runs through act,
 * which performs the designer operation and then apply, so the grid shows the change while the
 * window is open. Colour choices only change the designer's colour area and the swatches. accept
 * saves through the designer and pushes its columns and colours to the grid. reject cancels the
 * designer and copies its state back to the grid. The reset button calls resetFiles for the layout
 * path and closes without restoring.
 */
#include "lists/ui/TFM_TabellenDesigner.h"

#include "core/DataSet.h"
#include "lists/ui/TDBBGrid.h"
#include "ui_TFM_TabellenDesigner.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

QStringList fieldsOf(const TDBBGrid* grid) {
    const DataSet* set = grid->dataSet();
    // Without a data set the field list is empty.
    return set ? set->fieldNames() : QStringList();
}

void paintSwatch(QWidget* swatch, const QColor& colour) {
    // The swatch is a button coloured by style sheet, using the #rrggbb form from QColor::name.
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
}

} // namespace

TFM_TabellenDesigner::TFM_TabellenDesigner(TDBBGrid* grid, const QString& layoutPath, bool autosave,
                                           bool colourArea, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFM_TabellenDesigner), m_grid(grid), m_path(layoutPath),
      m_designer(fieldsOf(grid), grid->gridColumns(), grid->colours(), layoutPath, autosave) {
    ui->setupUi(this);
    // The colour group is hidden when colourArea is false, but accept still applies the designer's
    // colours to the grid.
    ui->GB_Farben->setVisible(colourArea);
    ui->LB_DataSet->addItems(m_designer.available());
    // Both go through eventFilter: typed letters jump in the field list, and Enter in the search
    // field searches downward.
    ui->LB_DataSet->installEventFilter(this);
    ui->ED_Feldsuche->installEventFilter(this);

    // Selecting a column only moves the designer's selection and refreshes the field group;
    // nothing changed, so no apply follows.
    connect(ui->LB_Colum, &QListWidget::currentRowChanged, this, [this](int row) {
        m_designer.select(row);
        showSelected();
    });
    // act wraps an operation so that the grid is updated and the column list redrawn after it.
    // Operations that return early, for example with no column or a cancelled font dialog, still
    // cause an apply.
    const auto act = [this](auto operation) {
        return [this, operation] {
            operation();
            apply();
        };
    };
    connect(ui->BT_Add, &QPushButton::clicked, this, act([this] {
                if (QListWidgetItem* item = ui->LB_DataSet->currentItem())
                    m_designer.addField(item->text());
            }));
    connect(ui->BT_AddAll, &QPushButton::clicked, this, act([this] {
                // New columns get the grid's default section width.
                m_designer.addAllFields(m_grid->horizontalHeader()->defaultSectionSize());
            }));
    connect(ui->BT_Remove, &QPushButton::clicked, this,
            act([this] { m_designer.removeSelected(); }));
    connect(ui->BT_RemoveAll, &QPushButton::clicked, this, act([this] {
                m_designer.removeAll();
                ui->LB_DataSet->clearSelection();
            }));
    connect(ui->BT_Hoch, &QPushButton::clicked, this, act([this] { m_designer.moveUp(); }));
    connect(ui->BT_Runter, &QPushButton::clicked, this, act([this] { m_designer.moveDown(); }));
    // Alignment numbers are 0 left, 1 right and 2 centred, the same numbering showSelected reads
    // back; the array order is only the button order.
    const std::pair<QAbstractButton*, int> data[] = {
        {ui->RB_Links, 0}, {ui->RB_Zentriert, 2}, {ui->RB_Rechts, 1}};
    for (const auto& [button, value] : data)
        connect(button, &QAbstractButton::clicked, this,
                act([this, v = value] { m_designer.setAlignment(v); }));
    const std::pair<QAbstractButton*, int> title[] = {
        {ui->RB_TitelLinks, 0}, {ui->RB_TitelZentriert, 2}, {ui->RB_TitelRechts, 1}};
    for (const auto& [button, value] : title)
        connect(button, &QAbstractButton::clicked, this,
                act([this, v = value] { m_designer.setTitleAlignment(v); }));
    connect(ui->BT_Speichern, &QPushButton::clicked, this, act([this] {
                // Title and width are taken from the edit fields only on this button, so typing
                // alone changes nothing. The width stays text here and is handed to the designer
                // unparsed.
                m_designer.saveFieldSettings(ui->ED_Titel->text(), ui->ED_Breite->text());
            }));
    connect(ui->BT_Schrift, &QPushButton::clicked, this, act([this] {
                const GridColumn* column = m_designer.selectedColumn();
                if (!column)
                    return;
                bool ok = false;
                // The dialog starts at the column's own font, or at the grid font when the column
                // has none. The chosen font is stored with the designer's current font colour.
                const QFont base =
                    column->font ? FontFromSpec(*column->font, m_grid->font()) : m_grid->font();
                const QFont font = QFontDialog::getFont(&ok, base, this);
                if (ok)
                    m_designer.setFont(SpecFromFont(font, m_designer.gridColours().fontColour));
            }));
    connect(
        ui->BT_TitelSchrift, &QPushButton::clicked, this, act([this] {
            const GridColumn* column = m_designer.selectedColumn();
            if (!column)
                return;
            bool ok = false;
            const QFont base = column->titleFont ? FontFromSpec(*column->titleFont, m_grid->font())
                                                 : m_grid->font();
            const QFont font = QFontDialog::getFont(&ok, base, this);
            if (ok)
                m_designer.setTitleFont(SpecFromFont(font, m_designer.gridColours().fontColour));
        }));
    connect(ui->BT_Hauptschrift, &QPushButton::clicked, this, act([this] {
                bool ok = false;
                // Starts from the grid's font; apply then copies only the font part of the
                // designer's colours into the grid.
                const QFont font = QFontDialog::getFont(&ok, m_grid->font(), this);
                if (ok)
                    m_designer.setMainFont(SpecFromFont(font, m_designer.gridColours().fontColour));
            }));
    // The zebra box and the colour buttons are not wrapped in act, so the grid keeps its colours
    // until accept.
    connect(ui->CB_Zebra, &QCheckBox::toggled, this,
            [this](bool on) { m_designer.colourArea().twoColor = on; });
    connect(ui->BT_Farbe1, &QPushButton::clicked, this,
            [this] { chooseColour(m_designer.colourArea().color1); });
    connect(ui->BT_Farbe2, &QPushButton::clicked, this,
            [this] { chooseColour(m_designer.colourArea().color2); });
    connect(ui->BT_Test, &QPushButton::clicked, this,
            [this] { chooseColour(m_designer.colourArea().fontColour); });
    connect(ui->BT_SucheUnten, &QPushButton::clicked, this, [this] { findField(true); });
    connect(ui->BT_SucheOben, &QPushButton::clicked, this, [this] { findField(false); });
    connect(ui->BT_Standard, &QPushButton::clicked, this, [this] {
        // Calling QDialog::reject directly skips this class's reject, so the grid is not restored
        // from the designer. m_reset keeps any later reject from restoring it either. The window
        // is already hidden when the message box opens over the parent.
        LayoutDesigner::resetFiles(m_path);
        m_reset = true;
        QDialog::reject();
        QMessageBox::information(parentWidget(), windowTitle(), LayoutDesigner::resetMessage());
    });
    connect(ui->BT_OK, &QPushButton::clicked, this, &TFM_TabellenDesigner::accept);
    connect(ui->BT_Abbruch, &QPushButton::clicked, this, &TFM_TabellenDesigner::reject);

    showColumns();
    showColours();
}

TFM_TabellenDesigner::~TFM_TabellenDesigner() {
    delete ui;
}

void TFM_TabellenDesigner::apply() {
    m_grid->setGridColumns(m_designer.columns());
    // Only the font is taken from the designer; the grid keeps its other colours, so colour edits
    // wait for accept.
    GridColours colours = m_grid->colours();
    colours.font = m_designer.gridColours().font;
    m_grid->setColours(colours);
    showColumns();
}

void TFM_TabellenDesigner::showColumns() {
    // Blocked so that clear and refill do not fire currentRowChanged and move the designer's
    // selection to -1 or 0.
    const QSignalBlocker blocker(ui->LB_Colum);
    ui->LB_Colum->clear();
    for (const GridColumn& column : m_designer.columns())
        ui->LB_Colum->addItem(column.field);
    // Re-selects the designer's column after the rebuild; with -1 nothing is selected.
    ui->LB_Colum->setCurrentRow(m_designer.selected());
    showSelected();
}

void TFM_TabellenDesigner::showSelected() {
    const GridColumn* column = m_designer.selectedColumn();
    // With no column selected, the group is disabled and shows empty fields with left alignment.
    ui->GB_Feld->setEnabled(column != nullptr);
    ui->GB_Feld->setTitle(column ? column->field : QStringLiteral("Feld"));
    ui->ED_Titel->setText(column ? column->title : QString());
    ui->ED_Breite->setText(column ? QString::number(column->width) : QString());
    const int data = column ? column->alignment : 0;
    ui->RB_Links->setChecked(data == 0);
    ui->RB_Rechts->setChecked(data == 1);
    ui->RB_Zentriert->setChecked(data == 2);
    const int title = column ? column->titleAlignment : 0;
    ui->RB_TitelLinks->setChecked(title == 0);
    ui->RB_TitelRechts->setChecked(title == 1);
    ui->RB_TitelZentriert->setChecked(title == 2);
}

void TFM_TabellenDesigner::showColours() {
    const GridColours& area = m_designer.colourArea();
    const QPalette& palette = m_grid->palette();
    // Blocked so that filling the box does not run the toggled handler.
    const QSignalBlocker blocker(ui->CB_Zebra);
    ui->CB_Zebra->setChecked(area.twoColor);
    // Colour numbers may name system colours, so they are resolved against the grid's palette for
    // display.
    const QColor first = ColourFromNumber(area.color1, palette);
    const QColor second = ColourFromNumber(area.color2, palette);
    const QColor text = ColourFromNumber(area.fontColour, palette);
    paintSwatch(ui->BT_Farbe1, first);
    paintSwatch(ui->BT_Farbe2, second);
    // BT_Test shows the text colour as its own text colour; each preview shows one row colour with
    // that text colour on it.
    ui->BT_Test->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    ui->LB_Vorschau1->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(first.name(), text.name()));
    ui->LB_Vorschau2->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(second.name(), text.name()));
}

void TFM_TabellenDesigner::chooseColour(qint32& target) {
    // The dialog opens at the current colour. Cancelling gives an invalid colour and leaves target
    // unchanged. A chosen colour is stored as an RGB number, so a system colour chosen here
    // becomes a fixed one.
    const QColor chosen = QColorDialog::getColor(ColourFromNumber(target, m_grid->palette()), this);
    if (!chosen.isValid())
        return;
    target = NumberFromColour(chosen);
    showColours();
}

void TFM_TabellenDesigner::findField(bool forward) {
    // The designer searches from the current field-list row in the given direction; a negative
    // result means no match and leaves the selection as it is.
    const int found =
        m_designer.findField(ui->LB_DataSet->currentRow(), ui->ED_Feldsuche->text(), forward);
    if (found >= 0)
        ui->LB_DataSet->setCurrentRow(found);
}

bool TFM_TabellenDesigner::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == ui->ED_Feldsuche &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        findField(true);
        return true;
    }
    // A single letter or digit typed on the field list jumps through the designer's findByLetter.
    // The key is consumed even without a match, so the list's own keyboard search never runs.
    if (watched == ui->LB_DataSet && key->text().size() == 1 && key->text()[0].isLetterOrNumber()) {
        const int found = m_designer.findByLetter(ui->LB_DataSet->currentRow(), key->text()[0]);
        if (found >= 0)
            ui->LB_DataSet->setCurrentRow(found);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFM_TabellenDesigner::accept() {
    // Cleared first so that an earlier failure is not reported again; a failed save without a
    // reason gets the generic text. The grid is still updated and the window still closes as
    // accepted.
    m_saveError.clear();
    if (!m_designer.accept(&m_saveError) && m_saveError.isEmpty())
        m_saveError = QStringLiteral("Die Listeneinstellung wurde nicht gespeichert.");
    m_grid->setGridColumns(m_designer.columns());
    m_grid->setColours(m_designer.gridColours());
    QDialog::accept();
}

void TFM_TabellenDesigner::reject() {
    // After a reset the designer is neither cancelled nor copied back to the grid.
    if (!m_reset) {
        // cancel comes first, so the grid receives the designer's columns and colours as they are
        // after cancelling.
        m_designer.cancel();
        m_grid->setGridColumns(m_designer.columns());
        m_grid->setColours(m_designer.gridColours());
    }
    QDialog::reject();
}
