#include "core/LogLine.h"

#include <algorithm>

QString EscapeLogLine(const QString& text) {
    const auto isControl = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u))
            out.append(c);
        else if (u == u'\n')
            out.append(QStringLiteral("\\n"));
        else if (u == u'\r')
            out.append(QStringLiteral("\\r"));
        else if (u == u'\t')
            out.append(QStringLiteral("\\t"));
        else if (u < 0x100)
            out.append(QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0')));
        else
            out.append(QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')));
    }
    return out;
}
