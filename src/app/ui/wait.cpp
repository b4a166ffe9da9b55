/*
 * A stay-on-top dialog with a wait cursor for long work: the caller sets the texts and progress
 * and polls WBreak, which the button, Esc and closing set and each showing clears along with the
 * bar.
 */
#include "app/ui/wait.h"

#include "ui_wait.h"

#include <QCloseEvent>

TWarten::TWarten(QWidget* parent) : QDialog(parent), ui(new Ui::TWarten) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setCursor(Qt::WaitCursor);
    ui->BitBtn1->setCursor(Qt::ArrowCursor);
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { WBreak = true; });
}

TWarten::~TWarten() {
    delete ui;
}

void TWarten::setHeadLine(const QString& text) {
    ui->LB_HeadLine->setText(text);
}

void TWarten::setAction(const QString& text) {
    ui->LB_Action->setText(text);
}

void TWarten::setProgress(int percent) {
    // Out-of-range values are clamped, so 130 shows 100 and -5 shows 0.
    ui->ProgressBar1->setValue(std::clamp(percent, 0, 100));
}

int TWarten::progress() const {
    return ui->ProgressBar1->value();
}

void TWarten::showEvent(QShowEvent* event) {
    WBreak = false;
    ui->ProgressBar1->setValue(0);
    QDialog::showEvent(event);
}

void TWarten::closeEvent(QCloseEvent* event) {
    WBreak = true;
    ui->BitBtn1->setVisible(true);
    QDialog::closeEvent(event);
}

// Esc cancels like the button; the caller closes the window when it has stopped.
void TWarten::reject() {
    // Not passing on to QDialog::reject keeps the window open.
    WBreak = true;
}
