/*
 * Transfer dialog between the merchandise system and the shop. It turns its check boxes and date
 * pickers into TransferOptions, starts HandRun with them and, as the run's observer, receives
 * status, progress, memo lines and the end of the run. During a run, setRunning locks the inputs,
 * sets a wait cursor and emits runningChanged for the main window. The address and article tabs
 * open their tables into grids when first shown, and the report tab shows this window's run or the
 * last saved one. Closing or Esc during a run only asks the run to close.
 */
#include "app/ui/WaWiShopWindow.h"

#include "app/LastRun.h"
#include "app/ProgramCore.h"
#include "app/RunLock.h"
#include "app/ui/WindowState.h"
#include "lists/GridCells.h"
#include "lists/ui/TDBBGrid.h"
#include "wawi/ClientSelection.h"

#include "ui_WaWiShopWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTreeWidgetItem>

TFM_WaWiShop::TFM_WaWiShop(ProgramCore& core, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFM_WaWiShop), m_core(core), m_handRun(core) {
    ui->setupUi(this);
    ui->CB_Einschraenkung->setText(
        QStringLiteral("komplette neue Datenübertragung\n(alle Onlinedaten werden überschrieben)"));
    ui->DateTimePicker2->setDisplayFormat(core.ctx.locale.shortDateFormat);
    ui->DateTimePicker1->setDisplayFormat(core.ctx.locale.shortDateFormat);
    ui->DTP_Zeit->setDisplayFormat(QStringLiteral("HH:mm"));
    ui->DTP_Zeit->setTime(QTime(0, 0));
    // Today's date is stored only when no start date text exists yet. StopRequested, set by an
    // earlier close or stop, is cleared for this window.
    if (core.StartDateText.isEmpty())
        core.StartDateText = core.ctx.locale.dateText(QDate::currentDate());
    core.ctx.StopRequested = false;

    ui->Button1->addAction(ui->Action_Start);
    ui->BitBtn2->addAction(ui->Action_PicDelete);
    connect(ui->Button1, &QPushButton::clicked, ui->Action_Start, &QAction::trigger);
    connect(ui->BitBtn2, &QPushButton::clicked, ui->Action_PicDelete, &QAction::trigger);
    connect(ui->Action_Start, &QAction::triggered, this, [this] { start(); });
    connect(ui->Action_PicDelete, &QAction::triggered, this, &TFM_WaWiShop::deletePictures);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { m_core.run.requestStop(); });
    connect(ui->cb_alle, &QCheckBox::clicked, this, &TFM_WaWiShop::allClicked);
    // The three date boxes behave as a radio group that also allows none; see dateModeClicked.
    for (QCheckBox* box : dateBoxes())
        connect(box, &QCheckBox::clicked, this, [this, box] { dateModeClicked(box); });
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TFM_WaWiShop::tabShown);
    ui->ED_Bericht->setText(m_handRun.reportFile());
    connect(ui->ED_Bericht, &QLineEdit::editingFinished, this, &TFM_WaWiShop::reportFileEdited);
    ui->SE_Loeschschutz->setValue(m_handRun.guardPercent());
    // The guard percentage is saved only when it changed. A failed save is shown in the status
    // line, and the spin box keeps the new value.
    connect(ui->SE_Loeschschutz, &QSpinBox::editingFinished, this, [this] {
        QString error;
        if (ui->SE_Loeschschutz->value() != m_handRun.guardPercent() &&
            !m_handRun.setGuardPercent(ui->SE_Loeschschutz->value(), &error))
            ui->LB_Status->setText(QStringLiteral("Löschschutz nicht gespeichert: ") + error);
    });
    fillTree();
    showReport();
    KeepWindowGeometry(core.ctx, this);
}

namespace {

// One grid column given as literals; LayoutOf copies each field into a GridColumn unchanged.
struct LayoutColumn {
    const char* field;
    const char* title;
    int width;
    int alignment = 0;
};

GridColumns LayoutOf(std::initializer_list<LayoutColumn> columns) {
    GridColumns layout;
    for (const LayoutColumn& c : columns) {
        GridColumn column;
        column.field = QString::fromUtf8(c.field);
        column.title = QString::fromUtf8(c.title);
        column.width = c.width;
        column.alignment = c.alignment;
        layout.append(column);
    }
    return layout;
}

} // namespace

// The address and article tables open the first time their tab is shown; the group tree is rebuilt
// every time its tab is shown.
void TFM_WaWiShop::tabShown(int index) {
    QWidget* page = ui->PageControl1->widget(index);
    if (page == ui->TS_Adressen)
        openGrid(TBL_Kunden, QStringLiteral("TBL_Kunden"), QStringLiteral("Adressen.DB"),
                 m_addressModel, ui->DBGrid1,
                 LayoutOf({{"Nummer", "Nr.", 80},
                           {"Firma", "Firma", 180},
                           {"Name", "Name", 120},
                           {"Vorname", "Vorname", 100},
                           {"Plz", "PLZ", 60},
                           {"Ort", "Ort", 120},
                           {"E-Mail", "E-Mail", 180},
                           {"Telefon", "Telefon", 110},
                           {"Update", "geändert", 130}}));
    else if (page == ui->TS_Artikel)
        openGrid(Tbl_Artikel, QStringLiteral("Tbl_Artikel"), QStringLiteral("Artikel.DB"),
                 m_articleModel, ui->DBGrid2,
                 LayoutOf({{"Artikelnummer", "Artikelnummer", 110},
                           {"Bezeichnung", "Bezeichnung", 240},
                           {"Warengruppe", "Warengruppe", 90, 1},
                           {"VK1", "Preis", 80, 1},
                           {"Bestand", "Bestand", 70, 1},
                           {"Internet", "im Shop", 60, 2},
                           {"Update", "geändert", 130}}));
    else if (page == ui->TS_Warengruppen)
        fillTree();
}

void TFM_WaWiShop::openGrid(std::unique_ptr<TQVTTable>& table, const QString& name,
                            const QString& tableName, DataSetModel& model, TDBBGrid* grid,
                            const GridColumns& layout) {
    // Does nothing while the table is open or a run is going; a later showing of the tab tries
    // again.
    if (table || m_running)
        return;
    // The table opens limited to the active client through the Schnellsuche range. On error, the
    // status line shows the table name and message, and the member stays empty so the next showing
    // retries. Only a table that opened is moved into the member and handed to the model and grid.
    auto opened = std::make_unique<TQVTTable>(&m_core.QVTConnection1, name);
    try {
        opened->SetTableName(tableName);
        SetClientRange(*opened, QStringLiteral("Schnellsuche"), 0,
                       m_core.ctx.settings.ActiveClient);
        opened->Open();
    } catch (const DataSetError& e) {
        ui->LB_Status->setText(tableName + QStringLiteral(": ") + e.message());
        return;
    }
    table = std::move(opened);
    model.setDataSet(table.get());
    grid->setDataSetModel(&model);
    // The columns a merchant recognises, of those the table has; all when it has none of them.
    grid->setGridColumns(ColumnsOfFields(*table, layout));
}

TFM_WaWiShop::~TFM_WaWiShop() {
    // Detaches as the run's observer when destroyed during a run, and disconnects both models from
    // their tables before ui is deleted.
    if (m_running)
        m_core.run.setObserver(nullptr);
    m_addressModel.setDataSet(nullptr);
    m_articleModel.setDataSet(nullptr);
    delete ui;
}

// A box whose object name is not found gives a null entry; allClicked skips those.
QList<QCheckBox*> TFM_WaWiShop::kindBoxes() const {
    QList<QCheckBox*> boxes;
    for (const OptionBox& box : TransferOptionBoxes()) {
        if (box.kind)
            boxes.append(findChild<QCheckBox*>(QString::fromLatin1(box.objectName)));
    }
    return boxes;
}

QList<QCheckBox*> TFM_WaWiShop::dateBoxes() const {
    return {ui->CB_Einschraenkung, ui->CB_alleDaten, ui->CB_abDatum};
}

void TFM_WaWiShop::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show caused by the program resets the picked date, not one from the window system,
    // and never during a run.
    if (!event->spontaneous() && !m_running)
        ui->DateTimePicker2->setDate(InitialPickedDate(m_core.StartDateText, m_core.ctx.locale));
}

// Reads each option flag through its member pointer, and a missing box counts as unchecked. The
// first checked date box wins, in the order Complete, AllData, Since; none checked gives
// DateMode::None. tag comes from the dynamic property set by showOptions and is 0 when never set.
TransferOptions TFM_WaWiShop::options() const {
    TransferOptions o;
    for (const OptionBox& box : TransferOptionBoxes()) {
        const auto* check = findChild<QCheckBox*>(QString::fromLatin1(box.objectName));
        o.*box.flag = check && check->isChecked();
    }
    o.dateMode = ui->CB_Einschraenkung->isChecked() ? DateMode::Complete
                 : ui->CB_alleDaten->isChecked()    ? DateMode::AllData
                 : ui->CB_abDatum->isChecked()      ? DateMode::Since
                                                    : DateMode::None;
    o.pickedDate = ui->DateTimePicker2->date();
    o.timeOfDay = ui->DTP_Zeit->time();
    o.tag = property("tag").toInt();
    return o;
}

// The reverse of options: a box that is not found is skipped, cb_alle is cleared, and at most one
// date box ends up checked.
void TFM_WaWiShop::showOptions(const TransferOptions& options) {
    for (const OptionBox& box : TransferOptionBoxes()) {
        if (auto* check = findChild<QCheckBox*>(QString::fromLatin1(box.objectName)))
            check->setChecked(options.*box.flag);
    }
    ui->cb_alle->setChecked(false);
    ui->CB_Einschraenkung->setChecked(options.dateMode == DateMode::Complete);
    ui->CB_alleDaten->setChecked(options.dateMode == DateMode::AllData);
    ui->CB_abDatum->setChecked(options.dateMode == DateMode::Since);
    ui->DateTimePicker2->setDate(options.pickedDate);
    ui->DTP_Zeit->setTime(options.timeOfDay);
    setProperty("tag", options.tag);
}

// Only kind boxes visible within this dialog follow the all box; hidden ones keep their state.
void TFM_WaWiShop::allClicked() {
    const bool on = ui->cb_alle->isChecked();
    for (QCheckBox* box : kindBoxes()) {
        if (box && box->isVisibleTo(this))
            box->setChecked(on);
    }
}

// After a click, the other date boxes are unchecked. The clicked box keeps the state the click
// gave it, so unchecking it leaves none checked. m_dateGuard stops re-entry.
void TFM_WaWiShop::dateModeClicked(QCheckBox* box) {
    if (m_dateGuard)
        return;
    const QScopedValueRollback<bool> guard(m_dateGuard, true);
    for (QCheckBox* other : dateBoxes()) {
        if (other != box)
            other->setChecked(false);
    }
}

bool TFM_WaWiShop::start() {
    // Refuses while this window or the core already runs. Then it takes the run lock in the
    // program folder and shows its message if the lock is not granted.
    if (m_running || m_core.run.running())
        return false;
    RunLock lock(m_core.ctx.folders.ProgramDir);
    QString message;
    if (!lock.tryLock(&message)) {
        m_core.ctx.prompt().showMessage(message);
        return false;
    }
    const TransferOptions o = options();
    // The first picker shows the date the run will actually use.
    ui->DateTimePicker1->setDate(o.effectiveDate());
    m_core.run.setObserver(this);
    m_core.versionObserver = this;
    // The deletion guard's dry run before the run counts as part of it.
    setRunning(true);
    // On every exit path from start, including Busy and Guarded, this detaches both observers and
    // ends the running state.
    const auto detach = qScopeGuard([this] {
        m_core.run.setObserver(nullptr);
        m_core.versionObserver = nullptr;
        setRunning(false);
    });
    const HandRun::Outcome outcome = m_handRun.start(o, this);
    if (outcome == HandRun::Outcome::Busy)
        return false;
    showReport();
    // A run halted by the deletion guard returns false after resetting the bar, switching to the
    // report tab and showing the guard's message.
    if (outcome == HandRun::Outcome::Guarded) {
        ui->LB_Status->setText(QStringLiteral("vom Löschschutz angehalten"));
        ui->ProgressBar1->setValue(0);
        ui->PageControl1->setCurrentWidget(ui->TS_Bericht);
        m_core.ctx.prompt().showMessage(m_handRun.guardMessage());
        return false;
    }
    return true;
}

namespace {

// Counts in the program's form ("1.234"); other cells as they are.
QString countText(const QString& cell) {
    bool ok = false;
    const qint64 n = cell.toLongLong(&ok);
    // Uses the default QLocale, so the separators follow the program's locale; text that is not an
    // integer is returned unchanged.
    return ok ? QLocale().toString(n) : cell;
}

} // namespace

void TFM_WaWiShop::showReport() {
    QString headline;
    QList<QStringList> rows;
    QStringList lines;
    // This window's own run comes first; otherwise the saved last run is read. With neither, the
    // headline is an unreadable-report message or the no-run text.
    if (m_handRun.hasReport()) {
        const RunSummary& summary = m_core.run.summary();
        headline = RunHeadline(summary.finished, m_handRun.exitStatus(),
                               summary.started.msecsTo(summary.finished));
        if (!m_handRun.guardMessage().isEmpty())
            headline += QStringLiteral(" – vom Löschschutz angehalten");
        rows = m_handRun.kindRows();
        lines = m_handRun.reportLines();
    } else {
        // A window opened later shows the last run, also one of "-AUTO" without a window.
        QString error;
        if (const std::optional<LastRun> last = ReadLastRun(m_core.ctx, &error)) {
            headline = RunHeadline(last->finished, last->exitStatus, last->durationMs);
            if (last->unattended)
                headline += QStringLiteral(" (automatisch)");
            if (last->guardStopped)
                headline += QStringLiteral(" – vom Löschschutz angehalten");
            rows = last->kindRows;
            lines = last->lines;
        } else if (!error.isEmpty()) {
            headline = QStringLiteral("Bericht des letzten Laufs nicht lesbar: ") + error;
        } else {
            headline = QStringLiteral("Noch kein Lauf.");
        }
    }
    ui->LB_Bericht->setText(headline);
    const QStringList columns = HandRun::kindColumns();
    QTableWidget* table = ui->TW_Bericht;
    // clear also drops the header labels, so they are set again. Column 0 holds text, and every
    // other cell is formatted as a count and right-aligned.
    table->clear();
    table->setColumnCount(int(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? rows[r][c] : countText(rows[r][c]));
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    table->resizeColumnsToContents();
    ui->Memo_Bericht->setPlainText(lines.join(u'\n'));
}

void TFM_WaWiShop::reportFileEdited() {
    const QString name = ui->ED_Bericht->text().trimmed();
    // The trimmed name is saved only when it differs; a failure shows in the status line.
    if (name == m_handRun.reportFile())
        return;
    QString error;
    if (!m_handRun.setReportFile(name, &error))
        ui->LB_Status->setText(QStringLiteral("Berichtsdatei nicht gespeichert: ") + error);
}

void TFM_WaWiShop::deletePictures() {
    // Refused during a run. The window is the observer only for the deletion call, so its status
    // and progress reach this window.
    if (m_running)
        return;
    m_core.run.setObserver(this);
    m_core.run.deletePictures();
    m_core.run.setObserver(nullptr);
}

void TFM_WaWiShop::status(const QString& text) {
    ui->LB_Status->setText(text);
}

void TFM_WaWiShop::progress(int percent) {
    // Example: 130 shows as 100, and -5 shows as 0.
    ui->ProgressBar1->setValue(std::clamp(percent, 0, 100));
}

void TFM_WaWiShop::scratchLine(const QString& line) {
    ui->Memo1->appendPlainText(line);
}

void TFM_WaWiShop::showTab(const QString& name) {
    // Selects a visible tab by its caption; if several share it, the last one wins.
    for (int i = 0; i < ui->PageControl1->count(); ++i) {
        if (ui->PageControl1->tabText(i) == name && ui->PageControl1->isTabVisible(i))
            ui->PageControl1->setCurrentIndex(i);
    }
}

// Each true sets an override cursor and each false restores one, so calls must come in pairs. The
// stop button is shown only during a run and keeps an arrow cursor and the focus under the wait
// cursor.
void TFM_WaWiShop::setRunning(bool running) {
    m_running = running;
    ui->BitBtn1->setVisible(running);
    ui->Animate1->setVisible(running);
    ui->GB_Daten->setEnabled(!running);
    ui->GB_Zeitraum->setEnabled(!running);
    ui->Button1->setEnabled(!running);
    ui->BitBtn2->setEnabled(!running);
    ui->Action_Start->setEnabled(!running);
    ui->Action_PicDelete->setEnabled(!running);
    ui->ED_Bericht->setEnabled(!running);
    ui->SE_Loeschschutz->setEnabled(!running);
    if (running) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ui->BitBtn1->setCursor(Qt::ArrowCursor);
        ui->BitBtn1->setFocus();
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    emit runningChanged(running);
}

void TFM_WaWiShop::runStarted() {
    ui->Memo1->clear();
    ui->ProgressBar1->setValue(0);
    setRunning(true);
}

void TFM_WaWiShop::runFinished() {
    // The first matching case names the end: unreachable, aborted, stopped, no schema check, else
    // finished. Only a finished run fills the bar to 100. Example: a stopped run with 3 failures
    // that took 12345 ms reads "angehalten, 3 fehlgeschlagen, Dauer 12.3 s", with the decimal sign
    // taken from the locale.
    setRunning(false);
    // The status line and the bar show how the run ended, not the last step at work.
    const RunSummary& summary = m_core.run.summary();
    QString text;
    if (!summary.unreachable.isEmpty())
        text = QStringLiteral("beendet: ") + summary.unreachable;
    else if (summary.aborted)
        text = QStringLiteral("abgebrochen");
    else if (summary.stopped)
        text = QStringLiteral("angehalten");
    else if (!summary.schemaChecked)
        text = QStringLiteral("keine Verbindung zum Shop");
    else
        text = QStringLiteral("fertig");
    if (text == QLatin1String("fertig"))
        ui->ProgressBar1->setValue(100);
    const QLocale locale;
    if (const int failed = summary.totalFailed())
        text += QStringLiteral(", %1 fehlgeschlagen").arg(locale.toString(failed));
    if (summary.started.isValid() && summary.finished.isValid())
        text += QStringLiteral(", Dauer %1 s")
                    .arg(locale.toString(double(summary.started.msecsTo(summary.finished)) / 1000.0,
                                         'f', 1));
    ui->LB_Status->setText(text);
    fillTree();
}

void TFM_WaWiShop::caption(const QString& text) {
    setWindowTitle(text);
}

void TFM_WaWiShop::memoLine(const QString& line) {
    ui->Memo1->appendPlainText(line);
}

// Builds items in the order of tree.places(), looking up each parent in m_treeItems by node index.
// A parent not built yet gives nullptr, and the item becomes top-level. The selected node becomes
// current if it has an item; an index out of range gives nullptr.
void TFM_WaWiShop::fillTree() {
    const GroupTree& tree = m_core.run.groupTree();
    ui->TreeView1->clear();
    m_treeItems = QList<QTreeWidgetItem*>(tree.nodeCount(), nullptr);
    for (const GroupPlace& place : tree.places()) {
        const GroupNode& node = tree.node(place.node);
        QTreeWidgetItem* parent = node.parent >= 0 ? m_treeItems.value(node.parent) : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->TreeView1);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, node.group);
        m_treeItems[place.node] = item;
    }
    if (QTreeWidgetItem* selected = m_treeItems.value(tree.selectedNode()))
        ui->TreeView1->setCurrentItem(selected);
}

void TFM_WaWiShop::errorListVisible(bool visible) {
    emit errorListShown(visible);
}

void TFM_WaWiShop::closeWindow() {
    // The run is still on the stack: close once it has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFM_WaWiShop::closeEvent(QCloseEvent* event) {
    // Closing an idle window leaves StopRequested alone, so later waits are not cut short.
    if (m_running && !m_core.run.requestClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc during a run asks it to stop, like closing does.
void TFM_WaWiShop::reject() {
    // During a run, Esc never closes the dialog here, whatever requestClose returns.
    if (m_running) {
        m_core.run.requestClose();
        return;
    }
    QDialog::reject();
}
