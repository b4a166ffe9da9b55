#include "app/ui/WebHTTP.h"

#include "app/ui/WindowState.h"
#include "core/AppContext.h"

#include "ui_WebHTTP.h"

TFM_WebHTTP::TFM_WebHTTP(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFM_WebHTTP), m_ctx(ctx) {
    ui->setupUi(this);
    // The page is shown, never followed: links stay inert.
    ui->WebBrowser1->setOpenLinks(false);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { m_ctx.StopRequested = true; });
    KeepWindowGeometry(ctx, this);
}

TFM_WebHTTP::~TFM_WebHTTP() {
    delete ui;
}

void TFM_WebHTTP::setAddress(const QString& text) {
    ui->LB_Adresse->setText(text);
}

void TFM_WebHTTP::showPage(const QString& html) {
    ui->WebBrowser1->setHtml(html);
}

// Esc or the window's close button abort the wait like the button does.
void TFM_WebHTTP::reject() {
    m_ctx.StopRequested = true;
}
