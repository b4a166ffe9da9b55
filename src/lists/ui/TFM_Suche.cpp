/*
 * Modal search dialog. setup fills both column lists with the same titles and restores the
 * previous choices, and after exec the caller reads the chosen columns and text back. Enter in
 * either list or in the text field moves the focus on instead of reaching the dialog.
 */
#include "lists/ui/TFM_Suche.h"

#include "ui_TFM_Suche.h"

#include <QKeyEvent>

TFM_Suche::TFM_Suche(QWidget* parent) : QDialog(parent), ui(new Ui::TFM_Suche) {
    ui->setupUi(this);
    // The filter sees Enter on these three controls before the dialog's default-button handling
    // can.
    for (QWidget* w : {static_cast<QWidget*>(ui->CB_Sort), static_cast<QWidget*>(ui->CB_Search),
                       static_cast<QWidget*>(ui->ED_Search)})
        w->installEventFilter(this);
    connect(ui->BT_Suchen, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BT_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
}

TFM_Suche::~TFM_Suche() {
    delete ui;
}

void TFM_Suche::setup(const QStringList& titles, bool sortShown, int sortColumn, int searchColumn,
                      const QString& text) {
    ui->CB_Sort->addItems(titles);
    ui->CB_Search->addItems(titles);
    ui->LB_Sort->setVisible(sortShown);
    ui->CB_Sort->setVisible(sortShown);
    // An out-of-range column, such as -1, leaves the box at its current item instead of failing.
    if (sortColumn >= 0 && sortColumn < titles.size())
        ui->CB_Sort->setCurrentIndex(sortColumn);
    if (searchColumn >= 0 && searchColumn < titles.size())
        ui->CB_Search->setCurrentIndex(searchColumn);
    ui->ED_Search->setText(text);
    ui->ED_Search->selectAll();
    ui->ED_Search->setFocus();
}

int TFM_Suche::sortColumn() const {
    // isVisibleTo(this) reflects the setup flag even before the dialog is shown or after it
    // closed, when isVisible would be false.
    return ui->CB_Sort->isVisibleTo(this) ? ui->CB_Sort->currentIndex() : -1;
}

int TFM_Suche::searchColumn() const {
    return ui->CB_Search->currentIndex();
}

QString TFM_Suche::searchText() const {
    return ui->ED_Search->text();
}

bool TFM_Suche::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Consuming the key keeps Enter from accepting the dialog, so a search starts only
            // through BT_Suchen.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
