/*
 * Lenient number parsing plus small text helpers that count positions from 1. TextToFloat tries
 * the text as written, then with commas as points, then with points as commas, and finally as a
 * German amount with thousands points; TextToInt and the settings readers build on it. The
 * position helpers return empty text or 0 instead of failing on out-of-range arguments.
 */
#include "core/TextUtils.h"

#include <cmath>

namespace {

// Reads a number with "." as decimal point: optional sign, digits, fraction, exponent.
// Returns whether the whole text was a number; value gets the leading part that could be
// read (0 if none).
bool readNumber(const QString& t, double& value) {
    const int n = t.size();
    int i = 0;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    int digits = 0;
    // Only ASCII digits count, so digits from other scripts end the number.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == u'.') {
        int j = i + 1;
        int fraction = 0;
        while (j < n && t[j].isDigit() && t[j].unicode() < 128) {
            ++j;
            ++fraction;
        }
        // A point counts only beside at least one digit, so ".5" is read while "." alone is no
        // number.
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) {
        value = 0;
        return false;
    }
    int end = i;
    // An exponent is taken only with digits after it: "2e" reads 2 and is not a whole number.
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        int j = i + 1;
        if (j < n && (t[j] == u'+' || t[j] == u'-'))
            ++j;
        int exponent = 0;
        while (j < n && t[j].isDigit() && t[j].unicode() < 128) {
            ++j;
            ++exponent;
        }
        if (exponent > 0)
            end = j;
    }
    bool ok = false;
    value = t.left(end).toDouble(&ok);
    // An overflow such as "1e999" gives 0 and false.
    if (!ok || !std::isfinite(value)) {
        value = 0;
        return false;
    }
    return end == n;
}

} // namespace

double TextToFloat(const QString& text) {
    QString t = text.trimmed();
    double value = 0;
    bool ok = readNumber(t, value);
    // A zero result is retried too, because "0,5" first reads as 0.
    if (!ok || value == 0) {
        t = ReplaceAll(t, ",", ".");
        ok = readNumber(t, value);
    }
    if (!ok || value == 0) {
        t = ReplaceAll(t, ".", ",");
        ok = readNumber(t, value);
    }
    // e.g. "1.234,56": the first try stops at "1.234", the second at "1.234.56", the third gives
    // "1,234,56"; its seventh character from the end is a comma, so the last three characters are
    // dropped, commas removed and the two decimals appended, giving "1234.56".
    if (!ok && t.size() > 1 && t.size() - 6 >= 1 && t[t.size() - 7] == u',') {
        // German amount with thousands points and two decimals: 1.234,56.
        const QString t2 = ReplaceAll(LeftText(t, t.size() - 3), ",", "") + "." + RightText(t, 2);
        return TextToFloat(t2);
    }
    return value;
}

qint64 TextToInt(const QString& text) {
    const double v = std::trunc(TextToFloat(text));
    // Values at or beyond ±9.2e18 give 0 so the cast stays inside qint64; others are truncated
    // toward zero, e.g. "-2,7" gives -2.
    if (v >= 9.2e18 || v <= -9.2e18)
        return 0;
    return static_cast<qint64>(v);
}

QString FixedText(int decimals, double number) {
    if (!std::isfinite(number) || decimals < 0)
        return QString();
    // Fixed notation, e.g. FixedText(2, 3.14159) gives "3.14"; infinity, NaN or a negative count
    // give empty text.
    return QString::number(number, 'f', decimals).trimmed();
}

// Each of space, the German umlauts, "ß", "#" and "&" becomes "_" one for one, so the length stays
// the same.
QString SafeFileName(const QString& text) {
    static const QString kReplaced = QStringLiteral(" äÄöÖüÜß#&");
    QString out = text;
    for (QChar& c : out) {
        if (kReplaced.contains(c))
            c = u'_';
    }
    return out;
}

QString StripTrailingSlash(const QString& text) {
    QString out = text;
    while (out.endsWith(u'/'))
        out.chop(1);
    while (out.endsWith(u'\\'))
        out.chop(1);
    return out;
}

// A start below 1 counts as 1, and one past the end gives empty text.
QString CopyFrom(const QString& text, int from) {
    if (from < 1)
        from = 1;
    return from > text.size() ? QString() : text.mid(from - 1);
}

// Inclusive at both ends, e.g. CopyRange("abcdef", 2, 4) gives "bcd".
QString CopyRange(const QString& text, int from, int to) {
    if (from < 1)
        from = 1;
    if (to < from || from > text.size())
        return QString();
    return text.mid(from - 1, to - from + 1);
}

QString LeftText(const QString& text, int n) {
    return n <= 0 ? QString() : text.left(n);
}

QString RightText(const QString& text, int n) {
    return n <= 0 ? QString() : text.right(n);
}

int PosFrom(int start, const QString& text, const QString& sub) {
    if (start < 1)
        start = 1;
    if (sub.isEmpty() || start > text.size())
        return 0;
    // indexOf's -1 plus 1 gives 0 for "not found".
    return static_cast<int>(text.indexOf(sub, start - 1)) + 1;
}

// Finds the last occurrence in the whole text and returns it only when it begins at or after
// start, e.g. PosBack(3, "abab", "ab") gives 3 and PosBack(4, "abab", "ab") gives 0.
int PosBack(int start, const QString& text, const QString& sub) {
    if (start < 1)
        start = 1;
    if (sub.isEmpty())
        return 0;
    const int last = static_cast<int>(text.lastIndexOf(sub)) + 1;
    return last >= start ? last : 0;
}

QString ReverseText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (auto it = text.crbegin(); it != text.crend(); ++it)
        out.append(*it);
    return out;
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText) {
    // Most texts hold nothing to replace: they are returned shared, without a copy.
    if (oldText.isEmpty() || !text.contains(oldText))
        return text;
    QString out = text;
    // QString::replace resumes after the inserted text, as required; one character is
    // replaced without building a string matcher.
    if (oldText.size() == 1)
        out.replace(oldText.front(), newText);
    else
        out.replace(oldText, newText, Qt::CaseSensitive);
    return out;
}

// Strips every leading code unit up to U+0020, control characters included; the end of the text is
// kept.
QString TrimLeftText(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].unicode() <= 0x20)
        ++i;
    return text.mid(i);
}

void AddNonBlank(QStringList& list, const QString& text) {
    if (!text.trimmed().isEmpty())
        list.append(text);
}

// Both sides are trimmed and case is ignored; the first match wins.
int IndexOfText(const QStringList& list, const QString& text) {
    const QString wanted = text.trimmed();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IndexOfContaining(const QStringList& list, const QString& text) {
    const QString wanted = text.trimmed();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].trimmed().contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}
