/*
 * Shows ShopConfigEditor's configuration rows in a three-column grid of key, value and remark, and
 * writes edits back. The first show runs BitBtn3Click, which re-reads the file and fills the grid.
 * OK first copies the grid into m_editor.file.rows with takeGrid and then writes, so the grid is
 * the only source of the written rows.
 */
#include "shopdb/ui/TFM_Config.h"

#include "app/ui/WindowState.h"
#include "ui_TFM_Config.h"

#include <QApplication>
#include <QHeaderView>

TFM_Config::TFM_Config(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFM_Config>()), m_ctx(ctx), m_editor(ctx) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->StringGrid1->setColumnWidth(0, 200);
    ui->StringGrid1->setColumnWidth(1, 231);
    ui->StringGrid1->setColumnWidth(2, 200);
    // Editor captions become the window title, and pending events except user input are processed
    // so that the new title appears while the editor is still working.
    m_editor.onCaption = [this](const QString& caption) {
        setWindowTitle(caption);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(true); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFM_Config::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFM_Config::BitBtn3Click);
    KeepWindowGeometry(ctx, this);
}

TFM_Config::~TFM_Config() = default;

void TFM_Config::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show reads the file; showing the window again after hiding it keeps the edits
    // in the grid.
    if (!m_shown) {
        m_shown = true;
        BitBtn3Click();
    }
}

void TFM_Config::BitBtn3Click() {
    m_editor.reRead();
    setWindowTitle(QStringLiteral("Shopkonfiguration"));
    fillGrid();
}

void TFM_Config::fillGrid() {
    QTableWidget& grid = *ui->StringGrid1;
    const QList<ConfigRow>& rows = m_editor.file.rows;
    grid.clearContents();
    grid.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        grid.setItem(r, 0, new QTableWidgetItem(rows[r].key));
        grid.setItem(r, 1, new QTableWidgetItem(rows[r].value));
        grid.setItem(r, 2, new QTableWidgetItem(rows[r].remark));
    }
}

void TFM_Config::takeGrid() {
    QTableWidget& grid = *ui->StringGrid1;
    QList<ConfigRow>& rows = m_editor.file.rows;
    auto cell = [&grid](int r, int c) {
        const QTableWidgetItem* item = grid.item(r, c);
        return item ? item->text() : QString();
    };
    // Stored rows are overwritten in place and missing ones appended, and extra rows are dropped
    // afterwards: a grid of 3 rows over 5 stored rows leaves 3. An empty cell without an item
    // gives an empty text.
    for (int r = 0; r < grid.rowCount(); ++r) {
        if (r >= rows.size())
            rows.append(ConfigRow());
        rows[r].key = cell(r, 0);
        rows[r].value = cell(r, 1);
        rows[r].remark = cell(r, 2);
    }
    while (rows.size() > grid.rowCount())
        rows.removeLast();
}

bool TFM_Config::BitBtn1Click(bool close) {
    takeGrid();
    QString error;
    if (!m_editor.write(&error)) {
        m_ctx.prompt().showMessage(error);
        return false;
    }
    if (close)
        this->close();
    return true;
}

void TFM_Config::BitBtn2Click() {
    close();
}
