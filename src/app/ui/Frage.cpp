/*
 * A modal question dialog whose page selects the button row (two, three or four choices, or a lone
 * OK), plus the dialog prompt that sends messages and questions to it. setup fills in the text and
 * wires each button to record its answer value and close the dialog; AskQuestion calls setup and
 * then exec.
 */
#include "app/ui/Frage.h"

#include "ui_Frage.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

const QString kAbort = QStringLiteral("&Abbruch");

} // namespace

TFM_Frage::TFM_Frage(QWidget* parent) : QDialog(parent), ui(new Ui::TFM_Frage) {
    ui->setupUi(this);
    ui->Memo1->setAlignment(Qt::AlignCenter);
}

TFM_Frage::~TFM_Frage() {
    delete ui;
}

QList<QPushButton*> TFM_Frage::buttons() const {
    switch (m_page) {
    case 0:
        return {ui->BB_JaNein1, ui->BB_JaNein2};
    case 1:
        return {ui->BB_Entweder1, ui->BB_Entweder2, ui->BB_Entweder3};
    case 2:
        return {ui->BB_Auswahl1, ui->BB_Auswahl2, ui->BB_Auswahl3, ui->BB_Auswahl4};
    default:
        return {ui->BB_OK1};
    }
}

void TFM_Frage::setup(int page, const QStringList& lines, const QStringList& answers) {
    // An out-of-range page is clamped, so page 7 shows the OK page.
    m_page = std::clamp(page, 0, 3);
    m_result = -1;
    ui->PageControl1->setCurrentIndex(m_page);
    ui->Memo1->clear();
    for (const QString& line : lines) {
        ui->Memo1->append(line);
        // Each appended line is a new paragraph, so the centering is applied again for every line.
        ui->Memo1->setAlignment(Qt::AlignCenter);
    }
    const QList<QPushButton*> row = buttons();
    for (int i = 0; i < row.size(); ++i) {
        QPushButton* button = row[i];
        // The last button of every page but "OK" aborts; its caption is the answer when one
        // is given for it.
        const bool abort = i == row.size() - 1 && m_page != 3;
        // For page 0 with answers {"Ja"}, button 0 reads "Ja" and returns 1, and button 1 reads
        // "&Abbruch" and returns -1.
        button->setText(abort && answers.size() <= i ? kAbort : answers.value(i));
        const int value = abort ? -1 : i + 1;
        // Dropping earlier connections keeps a repeated setup from firing stale values.
        button->disconnect(this);
        connect(button, &QPushButton::clicked, this, [this, value] {
            m_result = value;
            accept();
        });
    }
}

void TFM_Frage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QList<QPushButton*> row = buttons();
    // This way the keyboard starts at the first answer.
    if (!row.isEmpty())
        row.first()->setFocus();
}

int TFM_Frage::AskQuestion(QWidget* parent, int page, const QStringList& lines,
                           const QStringList& answers) {
    TFM_Frage dialog(parent);
    dialog.setup(page, lines, answers);
    dialog.exec();
    return dialog.result();
}

QString MessageText(QString text) {
    // A CRLF pair and a lone CR both become LF; CRLF is replaced first so it yields one break
    // rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void DialogPrompt::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ShopMod"), MessageText(text),
                    QMessageBox::Ok, m_parent);
    box.exec();
}

int DialogPrompt::askQuestion(int page, const QStringList& lines, const QStringList& answers) {
    return TFM_Frage::AskQuestion(m_parent, page, lines, answers);
}
