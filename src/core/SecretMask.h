#pragma once

#include <QString>
#include <QStringList>

// Values that must never be shown in clear, such as a customer's password inside a statement
// that fails: while a value is hidden, every line written through the mask shows it as
// "*****", in each form a statement may carry it (quotes doubled, backslashes doubled,
// "´" as "&acute;", pieces between double quotes).
class SecretMask {
public:
    void hide(const QString& value);
    // Undoes one hide of the same value.
    void reveal(const QString& value);
    bool isEmpty() const { return m_forms.isEmpty(); }
    QString apply(const QString& text) const;

    static QString masked() { return QStringLiteral("*****"); }

private:
    static QStringList formsOf(const QString& value);
    QStringList m_forms; // one entry per hidden form; a value hidden twice is listed twice
};
