#pragma once

#include <QDialog>

namespace Ui {
class TFM_Suche;
}

// "Suchen ...": sort column (only for tables of the merchandise-management database), search
// column and search text; Enter moves on to the next control.
class TFM_Suche : public QDialog {
    Q_OBJECT
public:
    explicit TFM_Suche(QWidget* parent = nullptr);
    ~TFM_Suche() override;

    void setup(const QStringList& titles, bool sortShown, int sortColumn, int searchColumn,
               const QString& text);
    // -1 when the sort field is not shown.
    int sortColumn() const;
    int searchColumn() const;
    QString searchText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::TFM_Suche* ui;
};
