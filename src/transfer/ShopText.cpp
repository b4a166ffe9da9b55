/*
 * Converts a text for the shop in one pass over its pieces: the text before an <HTML> tag, the
 * block up to </HTML>, then the text after it, with tags matched in any case. The tags themselves
 * are not copied into the result.
 */
#include "transfer/ShopText.h"

namespace {

// Replaces apostrophes and double quotes inside an HTML block.
QString htmlBlockQuotes(QString text) {
    text.replace(QLatin1String("'"), QLatin1String("''"));
    text.replace(QLatin1String("\""), QLatin1String("''"));
    return text;
}

} // namespace

QString Text_HTML(const QString& text) {
    static const QString kOpen = QStringLiteral("<HTML>");
    static const QString kClose = QStringLiteral("</HTML>");
    // One pass over the pieces: text, block, text after the block, ...
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(kOpen, pos, Qt::CaseInsensitive);
        QString head = text.mid(pos, (open >= 0 ? open : text.size()) - pos);
        // The <BR> test applies to each piece, so a piece with its own <br> keeps its CR LF.
        if (!head.contains(QLatin1String("<BR>"), Qt::CaseInsensitive))
            head.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        // Apostrophes are doubled before double quotes become four apostrophes, so those are not
        // doubled again: a"b'c gives a''''b''c.
        head.replace(QLatin1String("'"), QLatin1String("''"));
        head.replace(QLatin1String("\""), QLatin1String("''''"));
        out += head;
        const qsizetype blockStart = open + kOpen.size();
        if (open < 0 || blockStart >= text.size())
            return out;
        const qsizetype close = text.indexOf(kClose, blockStart, Qt::CaseInsensitive);
        // An unclosed block runs to the end of the text.
        if (close < 0)
            return out + htmlBlockQuotes(text.mid(blockStart));
        out += htmlBlockQuotes(text.mid(blockStart, close - blockStart));
        pos = close + kClose.size();
    }
}
