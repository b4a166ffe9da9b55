/*
 * Dialog front for ShopDatabaseSetup. Each show loads the setup's values into the controls through
 * FormShow, form() reads them back, and each button passes that snapshot to one setup method. OK
 * closes only when apply accepts the values. Both the abort button and any other rejection go
 * through reject, which tells the setup to cancel before the dialog closes.
 */
#include "shopdb/ui/TFM_SQLServer.h"

#include "app/ui/WindowState.h"
#include "ui_TFM_SQLServer.h"

#include <QApplication>
#include <QScopeGuard>

TFM_SQLServer::TFM_SQLServer(AppContext& ctx, ShopGateway& gateway, ShopSqlExecutor& executor,
                             QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFM_SQLServer>()), m_setup(ctx, gateway, executor) {
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFM_SQLServer::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFM_SQLServer::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFM_SQLServer::BitBtn3Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFM_SQLServer::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFM_SQLServer::Button2Click);
    KeepWindowGeometry(ctx, this);
}

TFM_SQLServer::~TFM_SQLServer() = default;

void TFM_SQLServer::setOnlineVisible(bool visible) {
    m_setup.onlineVisible = visible;
    ui->GroupBox2->setVisible(visible);
    ui->BitBtn3->setVisible(visible);
}

SQLServerForm TFM_SQLServer::form() const {
    SQLServerForm f;
    f.kind = ui->CB_SQL_Server->currentText();
    f.http = ui->ED_Http->text();
    f.host = ui->ED_Host->text();
    f.user = ui->ED_User->text();
    f.password = ui->ED_Pass->text();
    f.database = ui->CB_Databases->currentText();
    f.globalsOff = ui->CB_Globals->isChecked();
    f.shopType = ui->CB_ShopType->currentIndex();
    f.orderMail = ui->ED_ORDERMAIL->text();
    return f;
}

void TFM_SQLServer::showEvent(QShowEvent* event) {
    // FormShow runs on every show, so reopening the dialog overwrites whatever was typed before
    // with the setup's values.
    FormShow();
    QDialog::showEvent(event);
}

void TFM_SQLServer::FormShow() {
    bool locked = false;
    const SQLServerForm f = m_setup.FormShow(&locked);
    ui->CB_ShopType->setEnabled(!locked);
    // A kind not in the list still shows as stored.
    ui->CB_SQL_Server->setEditable(ui->CB_SQL_Server->findText(f.kind) < 0);
    ui->CB_SQL_Server->setCurrentText(f.kind);
    ui->ED_Http->setText(f.http);
    // A stored shop type outside the list, for example 5 with four entries, clears the selection
    // (-1) rather than picking another entry.
    ui->CB_ShopType->setCurrentIndex(
        f.shopType >= 0 && f.shopType < ui->CB_ShopType->count() ? f.shopType : -1);
    ui->ED_Host->setText(f.host);
    ui->ED_User->setText(f.user);
    ui->ED_Pass->setText(f.password);
    ui->CB_Databases->setCurrentText(f.database);
    ui->CB_Globals->setChecked(f.globalsOff);
    ui->ED_ORDERMAIL->setText(f.orderMail);
}

void TFM_SQLServer::BitBtn1Click() {
    // A refused value keeps the window open for correction.
    if (m_setup.apply(form(), true))
        accept();
}

void TFM_SQLServer::BitBtn2Click() {
    reject();
}

void TFM_SQLServer::reject() {
    m_setup.cancel();
    QDialog::reject();
}

void TFM_SQLServer::BitBtn3Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor both on the early return and on the normal end.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    QStringList databases;
    // When listing fails, the database list stays as it was.
    if (!m_setup.listDatabases(form(), databases))
        return;
    // The database name shown before the refill is set again afterwards.
    const QString current = ui->CB_Databases->currentText();
    ui->CB_Databases->clear();
    ui->CB_Databases->addItems(databases);
    ui->CB_Databases->setCurrentText(current);
}

void TFM_SQLServer::Button1Click() {
    {
        // The inner block ends the wait cursor before the memo is updated.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        m_setup.createDatabase(form());
    }
    // The memo shows the setup's table report and is visible only when the setup says so.
    ui->Memo1->setPlainText(m_setup.tableMemo);
    ui->Memo1->setVisible(m_setup.tableMemoVisible());
}

void TFM_SQLServer::Button2Click() {
    m_setup.writeConnectionToShopConfig(form());
}
