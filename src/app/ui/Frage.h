#pragma once

#include "core/UserPrompt.h"

#include <QDialog>
#include <QList>

class QPushButton;
namespace Ui {
class TFM_Frage;
}

// The question dialog "Frage": the text, and the buttons of one of four pages whose captions
// are the answers handed in. Result: the chosen answer's number, -1 for abort or closing.
class TFM_Frage : public QDialog {
    Q_OBJECT
public:
    explicit TFM_Frage(QWidget* parent = nullptr);
    ~TFM_Frage() override;

    // Pages: 0 "JaNein", 1 "EntwederOderAbbruch", 2 "3'er Auswahl", 3 "OK".
    void setup(int page, const QStringList& lines, const QStringList& answers);
    int result() const { return m_result; }
    // The buttons of the page shown, left to right.
    QList<QPushButton*> buttons() const;

    // AskQuestion: shows the dialog modally and returns the result.
    static int AskQuestion(QWidget* parent, int page, const QStringList& lines,
                           const QStringList& answers);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::TFM_Frage* ui;
    int m_page = 0;
    int m_result = -1;
};

// Messages and questions of the logic as dialogs over a parent window.
class DialogPrompt : public UserPrompt {
public:
    explicit DialogPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void showMessage(const QString& text) override;
    int askQuestion(int page, const QStringList& lines, const QStringList& answers) override;

private:
    QWidget* m_parent;
};

// Message texts use "\r" for line breaks.
QString MessageText(QString text);
