/*
 * Builds the entries of a record's change log and shortens a finished log. Creation, change and
 * overflow entries share one byline ("user on station") and end in the markers that LimitChangeLog
 * later searches for. The creation marker closes the first entry, and each change list sits
 * between the list start and list end markers. ChangeLogDiffers and ChangeListItem decide what
 * goes into a list. LimitChangeLog shrinks the whole text in three steps, each tried only while
 * the text is still over kChangeLogLimit.
 */
#include "wawi/ChangeLog.h"

namespace {

const QString kCreated = QStringLiteral("#~#");
const QString kListStart = QStringLiteral("#@#");
const QString kListEnd = QStringLiteral("#@@#");

// The caller's text carries its own spaces. For example, byline(" change by ", {"ab", "K1"}) gives
// " change by ab on K1".
QString byline(const char* what, const ChangeLogAuthor& by) {
    return QLatin1String(what) + by.user + QStringLiteral(" on ") + by.station;
}

// Removes only the first dash, so "-1" reads as "1", while "True" and "False" pass unchanged.
QString booleanText(QString text) {
    const qsizetype dash = text.indexOf(u'-');
    if (dash >= 0)
        text.remove(dash, 1);
    return text;
}

} // namespace

QString ChangeLogCreation(const QString& date, const ChangeLogAuthor& by) {
    return date + byline(" create by ", by) + kCreated;
}

QString ChangeLogChange(const QString& dateTime, const ChangeLogAuthor& by, const QString& list) {
    return QStringLiteral("\r\n") + dateTime + byline(" change by ", by) + kListStart + list +
           kListEnd;
}

QString ChangeLogOverflow(const QString& date, const ChangeLogAuthor& by) {
    return date + byline(" clear overflow by ", by) + kCreated;
}

bool ChangeLogDiffers(FieldType type, const QString& oldText, const QString& newText) {
    if (type != FieldType::Boolean)
        return oldText != newText;
    const QString before = booleanText(oldText);
    const QString after = booleanText(newText);
    // Only these two pairs, old "0" with new "False" and old "1" with new "True", count as equal
    // despite different text. Any other pair is compared as plain text after the dash is dropped.
    if ((before == QLatin1String("0") && after == QLatin1String("False")) ||
        (before == QLatin1String("1") && after == QLatin1String("True")))
        return false;
    return before != after;
}

QString ChangeListItem(const QString& name, FieldType type, const QString& oldText,
                       const QString& newText) {
    // A memo's contents never enter the list, only the fact that the column changed.
    if (type == FieldType::Memo || type == FieldType::FormattedMemo)
        return name + u';';
    return name + u':' + oldText + QStringLiteral("->") + newText + u';';
}

QString LimitChangeLog(const QString& log, const QString& date, const QString& dateTime,
                       const ChangeLogAuthor& by) {
    QString text = log;
    // Each round removes the first list in the text, which is the oldest, from its start marker
    // through its end marker, and keeps the header line before it. Rounds are capped at 50000. The
    // loop also stops when either marker is missing or an end marker comes before the first start
    // marker.
    for (int round = 0; text.size() > kChangeLogLimit && round < 50000; ++round) {
        const qsizetype start = text.indexOf(kListStart);
        const qsizetype end = text.indexOf(kListEnd);
        if (start < 0 || end < 0 || start > end)
            break;
        // For example, with "#@#Preis:10->12;#@@#" at start 20, end is 36, so 36 + 4 - 20 = 20
        // characters go.
        text.remove(start, end + kListEnd.size() - start);
    }
    if (text.size() > kChangeLogLimit) {
        // The creation entry and the character after it, then a bare change header.
        const qsizetype created = text.indexOf(kCreated);
        // Without a creation marker nothing is kept, and the text becomes only the new change
        // header.
        const QString kept = created < 0 ? QString() : text.left(created + kCreated.size() + 1);
        text = kept + QStringLiteral("\r\n") + dateTime + byline(" change by ", by);
    }
    // Even the kept entry plus a header is too long, so a single overflow entry replaces the whole
    // log.
    if (text.size() > kChangeLogLimit)
        text = ChangeLogOverflow(date, by);
    return text;
}
