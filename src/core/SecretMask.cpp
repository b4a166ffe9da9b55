/*
 * Builds every textual form a hidden value may take in a statement, keeps them in one list, and
 * replaces each by the mask in any text passed to apply. hide adds a value's forms and reveal
 * removes one copy of each, so a value hidden twice stays masked until it is revealed twice.
 */
#include "core/SecretMask.h"

#include <algorithm>

QStringList SecretMask::formsOf(const QString& value) {
    QStringList forms;
    if (value.isEmpty())
        return forms;
    QString quotes = value;
    quotes.replace(u'\'', QStringLiteral("''"));
    QString slashes = value;
    slashes.replace(u'\\', QStringLiteral("\\\\"));
    QString both = quotes;
    both.replace(u'\\', QStringLiteral("\\\\"));
    QStringList base{value, quotes, slashes, both};
    // Loops over a copy because the body appends to base; each of the four forms gets an "&acute;"
    // variant, so a plain value such as "abc" yields eight equal forms that removeDuplicates then
    // reduces to one.
    for (const QString& form : QStringList(base)) {
        QString acute = form;
        acute.replace(QChar(0x00B4), QStringLiteral("&acute;"));
        base.append(acute);
    }
    for (const QString& form : std::as_const(base)) {
        forms.append(form);
        // Texts with double quotes may be spliced together around them.
        if (form.contains(u'"'))
            forms += form.split(u'"', Qt::SkipEmptyParts);
    }
    forms.removeDuplicates();
    return forms;
}

void SecretMask::hide(const QString& value) {
    m_forms += formsOf(value);
}

void SecretMask::reveal(const QString& value) {
    for (const QString& form : formsOf(value))
        m_forms.removeOne(form);
}

QString SecretMask::apply(const QString& text) const {
    if (m_forms.isEmpty() || text.isEmpty())
        return text;
    QStringList forms = m_forms;
    // Longer forms first, so that no piece of a value is left beside its mask.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString out = text;
    for (const QString& form : std::as_const(forms))
        out.replace(form, masked());
    return out;
}
