#pragma once

#include <QString>
#include <QStringList>

// Messages and questions that logic puts to the user. Windows implement it with dialogs;
// unattended runs and tests use SilentPrompt, so no logic ever waits for a person there.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;

    // A message box with an OK button.
    virtual void showMessage(const QString& text) = 0;

    // The question dialog: page 0 "JaNein", 1 "EntwederOderAbbruch", 2 "3'er Auswahl",
    // 3 "OK"; answers are the button captions. Returns the chosen answer's number (1-based)
    // or -1 for abort / closed without a button.
    virtual int askQuestion(int page, const QStringList& lines, const QStringList& answers) = 0;

    // A yes/no question on page 0; true only for the first answer.
    bool confirm(const QString& text, const QString& yes = QStringLiteral("&Ja"),
                 const QString& no = QStringLiteral("&Nein")) {
        return askQuestion(0, text.split(QLatin1Char('\n')), {yes, no}) == 1;
    }
};

// Answers every question with a fixed result (by default -1: nobody said yes) and keeps what
// was shown, for the unattended run's log and for tests.
class SilentPrompt : public UserPrompt {
public:
    explicit SilentPrompt(int answer = -1) : m_answer(answer) {}

    void showMessage(const QString& text) override { messages.append(text); }
    int askQuestion(int page, const QStringList& lines, const QStringList& answers) override {
        (void)page;
        (void)answers;
        questions.append(lines.join(QLatin1Char('\n')));
        return m_answer;
    }
    void setAnswer(int answer) { m_answer = answer; }

    QStringList messages;
    QStringList questions;

private:
    int m_answer;
};
