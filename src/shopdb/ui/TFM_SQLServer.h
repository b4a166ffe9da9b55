#pragma once

#include "shopdb/ShopDatabaseSetup.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFM_SQLServer;
}

// "SQL-Server einstellungen": the shop connection settings, the server's databases, creating
// the shop database and writing the connection into the shop's configuration. The logic is
// ShopDatabaseSetup; this window only collects the values and shows the outcome.
class TFM_SQLServer : public QDialog {
    Q_OBJECT
public:
    TFM_SQLServer(AppContext& ctx, ShopGateway& gateway, ShopSqlExecutor& executor,
                  QWidget* parent = nullptr);
    ~TFM_SQLServer() override;

    // The setup assistant hides the group "Online" and the button "zeige".
    void setOnlineVisible(bool visible);

    // The values as the controls hold them.
    SQLServerForm form() const;
    ShopDatabaseSetup& setup() { return m_setup; }

    // The handlers, also run by the setup assistant.
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::TFM_SQLServer> ui;
    ShopDatabaseSetup m_setup;
};
