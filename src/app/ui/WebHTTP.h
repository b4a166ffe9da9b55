#pragma once

#include <QDialog>

class AppContext;
namespace Ui {
class TFM_WebHTTP;
}

// The window "Navigator", shown while the navigator transport waits for the shop: the address
// asked (password masked), the answer page, and the abort button, which sets StopRequested.
class TFM_WebHTTP : public QDialog {
    Q_OBJECT
public:
    explicit TFM_WebHTTP(AppContext& ctx, QWidget* parent = nullptr);
    ~TFM_WebHTTP() override;

    void setAddress(const QString& text);
    // Shows an answer page (HTML).
    void showPage(const QString& html);

protected:
    void reject() override;

private:
    Ui::TFM_WebHTTP* ui;
    AppContext& m_ctx;
};
