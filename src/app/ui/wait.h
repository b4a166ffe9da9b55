#pragma once

#include <QDialog>

namespace Ui {
class TWarten;
}

// The wait window "bitte warten ....": headline, action text and progress of a long import,
// with "&Abbrechen" (also Esc). The caller checks WBreak after each item and closes it at the
// end; showing clears WBreak, cancelling or closing sets it.
class TWarten : public QDialog {
    Q_OBJECT
public:
    explicit TWarten(QWidget* parent = nullptr);
    ~TWarten() override;

    bool WBreak = false;

    void setHeadLine(const QString& text);
    void setAction(const QString& text);
    void setProgress(int percent);
    int progress() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    Ui::TWarten* ui;
};
