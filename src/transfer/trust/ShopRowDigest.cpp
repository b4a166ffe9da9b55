/*
 * Mirrors how the shop's database server stores values, so that values can be compared and texts
 * fitted to their columns before they are sent. ShopColumnType::parse reads a column's declared
 * type, and normalized() turns a value into the text the server would keep for that type.
 * ColumnDigest folds a column name and a normalized value into 64 bits. ShopWrite::parse reads
 * INSERT, UPDATE and DELETE statements with a small Scanner, recording each value's column and
 * where its literal stands in the text. FitTextsToWidths uses those positions to swap over-long
 * quoted texts for shortened literals, working from the last value back.
 */
#include "transfer/trust/ShopRowDigest.h"

#include "shopdb/ShopStatementText.h"
#include "shopdb/SqlText.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// NULL normalizes to this one-character marker rather than to empty text, so NULL and '' give
// different results.
const QString kNullMark = QStringLiteral("\x01");

// The leading number of a text as the server converts text to a number ("12abc" is 12,
// "abc" 0).
QString numberPrefix(const QString& text) {
    // E.g. "  -3.5kg" gives "-3.5" and "1e3x" gives "1e3"; text with no leading number gives "0".
    static const QRegularExpression kPrefix(
        QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = kPrefix.match(text);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("0");
}

// A decimal number rounded half away from zero to scale digits, exactly, in canonical form.
QString roundedDecimal(const QString& number, int scale) {
    // Exponent forms go through a double to fixed notation with two spare digits, then round as
    // text; e.g. "1.25e1" at scale 1 becomes "12.500" and then "12.5".
    if (number.contains(u'e', Qt::CaseInsensitive)) {
        const double v = number.toDouble();
        return roundedDecimal(QString::number(v, 'f', std::min(scale + 2, 30)), scale);
    }
    QString text = number;
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // Only the first dropped digit decides: "2.345" at scale 2 keeps "34" and rounds up on the 5,
    // giving "2.35".
    const bool roundUp = fraction.size() > scale && fraction.at(scale) >= u'5';
    fraction = fraction.left(scale).leftJustified(scale, u'0');
    QString digits = whole + fraction;
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    // The carry runs over the whole and fraction digits together: "9.99" at scale 1 gives digits
    // "99", which carry to "100" and end as "10.0".
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == u'9')
            digits[i--] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    // Leading zeros go but one digit always stays, so "007" becomes "7" and an empty integer part
    // becomes "0".
    QString intPart = digits.left(digits.size() - scale);
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString fracPart = digits.right(scale);
    QString out = intPart;
    if (scale > 0)
        out += u'.' + fracPart;
    // A result made only of zeros drops its minus sign: "-0.001" at scale 2 gives "0.00", not
    // "-0.00".
    const bool zero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative && !zero ? u'-' + out : out;
}

QString twoDigits(const QString& n) {
    return n.rightJustified(2, u'0');
}

QString dateText(const QString& value, bool withTime) {
    // Year, month and day may be separated by any non-digit, and an optional time follows after a
    // "T" or blanks; seconds may be left out.
    static const QRegularExpression kDate(QStringLiteral(
        "^\\s*(\\d{1,4})[^\\d](\\d{1,2})[^\\d](\\d{1,2})(?:[T ]+(\\d{1,2})[^\\d](\\d{1,2})"
        "(?:[^\\d](\\d{1,2}))?)?"));
    // The compact form is exactly eight digits: four for the year, then two for the month and two
    // for the day.
    static const QRegularExpression kCompact(QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})\\s*$"));
    QRegularExpressionMatch m = kDate.match(value);
    if (!m.hasMatch())
        m = kCompact.match(value);
    // Text that is not a date becomes the all-zero date, with an all-zero time when withTime is
    // set.
    if (!m.hasMatch())
        return withTime ? QStringLiteral("0000-00-00 00:00:00") : QStringLiteral("0000-00-00");
    // The parts are only zero-padded, never range-checked, so a month of 13 stays 13.
    QString out = m.captured(1).rightJustified(4, u'0') + u'-' + twoDigits(m.captured(2)) + u'-' +
                  twoDigits(m.captured(3));
    if (withTime) {
        const QString h = m.captured(4);
        // A missing hour, minute or second becomes "00".
        out += u' ' + twoDigits(h.isEmpty() ? QStringLiteral("0") : h) + u':' +
               twoDigits(m.captured(5).isEmpty() ? QStringLiteral("0") : m.captured(5)) + u':' +
               twoDigits(m.captured(6).isEmpty() ? QStringLiteral("0") : m.captured(6));
    }
    return out;
}

// Reads shop SQL text from a position on.
class Scanner {
public:
    // Holds only a reference to the text, which must outlive the scanner; every read skips leading
    // blanks first.
    Scanner(const QString& text, BackslashMode mode) : m_text(text), m_mode(mode) {}

    void skipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Trailing semicolons and blanks count as the end, so "...;  " still reads as a complete
    // statement.
    bool atEnd() {
        skipBlanks();
        while (m_pos < m_text.size() && m_text[m_pos] == u';')
            ++m_pos;
        skipBlanks();
        return m_pos >= m_text.size();
    }
    bool take(QChar c) {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // A keyword (letter case ignored) followed by a non-word character.
    bool takeWord(QLatin1String word) {
        skipBlanks();
        const qsizetype end = m_pos + word.size();
        if (end > m_text.size() ||
            QStringView(m_text).mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // The keyword must end where the text ends or at a non-word character, so "INSERTX" or
        // "SET_" do not match.
        if (end < m_text.size() && isWordChar(m_text[end]))
            return false;
        m_pos = end;
        return true;
    }
    // A plain or back-quoted name, in lower case; empty when there is none.
    QString name() {
        skipBlanks();
        // An unclosed back-quote gives an empty name without moving the position, which the
        // callers treat as a failure.
        if (m_pos < m_text.size() && m_text[m_pos] == u'`') {
            const qsizetype close = m_text.indexOf(u'`', m_pos + 1);
            if (close < 0)
                return QString();
            const QString n = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            return n.toLower();
        }
        const qsizetype start = m_pos;
        // Dots are kept, so a qualified "db.table" reads as one name.
        while (m_pos < m_text.size() && (isWordChar(m_text[m_pos]) || m_text[m_pos] == u'.'))
            ++m_pos;
        return m_text.mid(start, m_pos - start).toLower();
    }
    // One literal: a quoted text, a number, NULL, TRUE or FALSE. False for anything else.
    // span (if given) receives where it stands.
    bool literal(ShopValue* value, ShopWrite::Span* span = nullptr) {
        skipBlanks();
        if (m_pos >= m_text.size())
            return false;
        const qsizetype begin = m_pos;
        const bool ok = plainLiteral(value);
        // The span is filled even when parsing fails; its quoted flag is what FitTextsToWidths
        // checks before it shortens a value.
        if (span)
            *span = ShopWrite::Span{begin, m_pos - begin,
                                    m_text[begin] == u'\'' || m_text[begin] == u'"'};
        return ok;
    }
    QString rest() const { return m_text.mid(m_pos).trimmed(); }

private:
    bool plainLiteral(ShopValue* value) {
        const QChar quote = m_text[m_pos];
        if (quote == u'\'' || quote == u'"')
            return quoted(quote, value);
        const qsizetype start = m_pos;
        // Takes a run of word characters, dots and signs, then classifies it; e.g. "-1.5e+3" is a
        // number and is kept exactly as written.
        while (m_pos < m_text.size() && (isWordChar(m_text[m_pos]) || m_text[m_pos] == u'.' ||
                                         m_text[m_pos] == u'+' || m_text[m_pos] == u'-'))
            ++m_pos;
        const QString token = m_text.mid(start, m_pos - start);
        static const QRegularExpression kNumber(
            QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
        // NULL becomes an empty value, TRUE and FALSE become "1" and "0"; any other bare word,
        // such as a column name or function call, is not a literal.
        if (token.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            *value = std::nullopt;
        else if (token.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            *value = QStringLiteral("1");
        else if (token.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            *value = QStringLiteral("0");
        else if (kNumber.match(token).hasMatch())
            *value = token;
        else
            return false;
        return true;
    }

    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

    bool quoted(QChar quote, ShopValue* value) {
        QString out;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == quote) {
                // A doubled quote inside the text stands for one quote character.
                if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                *value = out;
                return true;
            }
            // Backslash escapes apply only in Escapes mode; in the other mode a backslash is an
            // ordinary character.
            if (c == u'\\' && m_mode == BackslashMode::Escapes && m_pos < m_text.size()) {
                const QChar e = m_text[m_pos++];
                switch (e.unicode()) {
                case '0':
                    out += QChar(0);
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'b':
                    out += u'\b';
                    break;
                case 'Z':
                    out += QChar(26);
                    break;
                // "\%" and "\_" keep their backslash, unlike every other escape here.
                case '%':
                case '_':
                    out += u'\\';
                    out += e;
                    break;
                // Any other escaped character stands for itself, e.g. "\'" gives an apostrophe.
                default:
                    out += e;
                }
                continue;
            }
            out += c;
        }
        // The text ended before its closing quote, so this is not a literal.
        return false;
    }

    const QString& m_text;
    BackslashMode m_mode;
    qsizetype m_pos = 0;
};

ShopWrite parseInsert(Scanner& s, ShopWrite w) {
    // INTO is optional and is skipped when present.
    s.takeWord(QLatin1String("INTO"));
    w.table = s.name();
    QStringList columns;
    // Without a table or a column list the default ShopWrite comes back, not marked as an insert.
    if (w.table.isEmpty() || !s.take(u'('))
        return ShopWrite();
    do {
        const QString column = s.name();
        if (column.isEmpty())
            return ShopWrite();
        columns.append(column);
    } while (s.take(u','));
    if (!s.take(u')') || !s.takeWord(QLatin1String("VALUES")) || !s.take(u'('))
        return ShopWrite();
    w.kind = ShopWrite::Insert;
    // One literal per column, in order; the first that fails leaves an insert marked unreadable,
    // holding the values read up to that point.
    for (int i = 0; i < columns.size(); ++i) {
        ShopValue value;
        ShopWrite::Span span;
        if ((i > 0 && !s.take(u',')) || !s.literal(&value, &span)) {
            w.readable = false;
            return w;
        }
        w.values.append({columns[i], value});
        w.spans.append(span);
    }
    // Readable only when the value list closes and nothing but blanks or semicolons follows, so a
    // VALUES list with several rows is not readable.
    w.readable = s.take(u')') && s.atEnd();
    return w;
}

ShopWrite parseUpdate(Scanner& s, ShopWrite w) {
    w.table = s.name();
    if (w.table.isEmpty() || !s.takeWord(QLatin1String("SET")))
        return ShopWrite();
    w.kind = ShopWrite::Update;
    do {
        const QString column = s.name();
        ShopValue value;
        ShopWrite::Span span;
        if (column.isEmpty() || !s.take(u'=') || !s.literal(&value, &span)) {
            w.readable = false;
            return w;
        }
        w.values.append({column, value});
        w.spans.append(span);
    } while (s.take(u','));
    // After WHERE the rest is kept as condition text without being checked; without WHERE,
    // anything left after the assignments makes the write unreadable.
    if (s.takeWord(QLatin1String("WHERE")))
        w.condition = s.rest();
    else
        w.readable = s.atEnd();
    return w;
}

} // namespace

ShopColumnType ShopColumnType::parse(const QString& name, const QString& typeText) {
    ShopColumnType t;
    t.name = name.toLower();
    const QString type = typeText.trimmed().toLower();
    // Captures the base name and up to two numbers: "decimal(10, 2)" gives "decimal", size 10 and
    // scale 2.
    static const QRegularExpression kType(
        QStringLiteral("^([a-z]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    const QRegularExpressionMatch m = kType.match(type);
    const QString base = m.captured(1);
    const int size = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    static const QStringList kIntegers = {"tinyint", "smallint", "mediumint", "int",     "integer",
                                          "bigint",  "year",     "bool",      "boolean", "serial"};
    // bool, boolean, year and serial are treated as integers like the int family.
    if (kIntegers.contains(base)) {
        t.type = Integer;
    } else if (base == QLatin1String("decimal") || base == QLatin1String("numeric") ||
               base == QLatin1String("dec") || base == QLatin1String("fixed")) {
        t.type = Decimal;
        t.scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    } else if (base == QLatin1String("float")) {
        t.type = Float;
    } else if (base == QLatin1String("double") || base == QLatin1String("real")) {
        t.type = Double;
    } else if (base == QLatin1String("char")) {
        t.type = Char;
        // A char declared without a length holds one character.
        t.length = size < 0 ? 1 : size;
    } else if (base == QLatin1String("varchar")) {
        t.type = Text;
        // A varchar without a length keeps -1, which normalized() reads as no cut.
        t.length = size;
    } else if (base.endsWith(QLatin1String("text"))) {
        t.type = Text;
    } else if (base == QLatin1String("date")) {
        t.type = Date;
    } else if (base == QLatin1String("datetime") || base == QLatin1String("timestamp")) {
        t.type = DateTime;
    }
    return t;
}

QString ShopColumnType::normalized(const ShopValue& value) const {
    if (!value)
        return kNullMark;
    const QString& v = *value;
    switch (type) {
    // Integers round half away from zero like decimals of scale 0: "2.5" gives "3" and "abc" gives
    // "0".
    case Integer:
        return roundedDecimal(numberPrefix(v), 0);
    case Decimal:
        return roundedDecimal(numberPrefix(v), scale);
    case Double:
        // Doubles compare by 15 significant digits, floats by 6 after passing through single
        // precision, so small binary differences do not count as changes.
        return QString::number(numberPrefix(v).toDouble(), 'g', 15);
    case Float:
        return QString::number(double(float(numberPrefix(v).toDouble())), 'g', 6);
    // CHAR values are cut to their length and lose trailing spaces, so "ab " and "ab" normalize
    // alike.
    case Char: {
        QString text = v.left(length);
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    }
    case Text:
        return length >= 0 ? v.left(length) : v;
    case Date:
        return dateText(v, false);
    case DateTime:
        return dateText(v, true);
    case Other:
        break;
    }
    return v;
}

ShopWrite ShopWrite::parse(const QString& sql, BackslashMode mode) {
    ShopWrite w;
    Scanner s(sql, mode);
    if (s.takeWord(QLatin1String("INSERT")))
        return parseInsert(s, w);
    if (s.takeWord(QLatin1String("UPDATE")))
        return parseUpdate(s, w);
    QString table;
    QString condition;
    // Anything SqlText recognises as a DELETE gives a Delete with its table and condition; any
    // other statement comes back as the default write.
    if (SqlText::parseDelete(sql, &table, &condition)) {
        w.kind = Delete;
        w.table = table;
        w.condition = condition;
    }
    return w;
}

std::optional<qint64> ShopWrite::conditionKey(const QString& keyColumn) const {
    // Matches only one equality of a column with an integer, optionally back-quoted, quoted or in
    // parentheses: "(`zaehler` = '42')" gives 42, while "zaehler = 42 AND x = 1" gives nothing.
    static const QRegularExpression kKey(QStringLiteral(
        "^\\(*\\s*`?([A-Za-z_][A-Za-z0-9_]*)`?\\s*=\\s*'?\\s*([+-]?\\d+)\\s*'?\\s*\\)*$"));
    const QRegularExpressionMatch m = kKey.match(condition.trimmed());
    if (!m.hasMatch() || m.captured(1).compare(keyColumn, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    bool ok = false;
    const qint64 key = m.captured(2).toLongLong(&ok);
    // A number too large for 64 bits gives nothing as well.
    return ok ? std::optional<qint64>(key) : std::nullopt;
}

const ShopValue* ShopWrite::value(const QString& column) const {
    // Column names match regardless of case, and the first match wins when a column appears twice.
    for (const auto& [name, value] : values) {
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

quint64 ColumnDigest(const QString& column, const QString& normalizedValue) {
    // Folds in each UTF-16 unit of the lower-cased column, then one separator step, then the
    // value; the separator keeps column "ab" with value "c" apart from "a" with "bc".
    quint64 h = 14695981039346656037ull;
    const auto feed = [&h](const QString& text) {
        for (QChar c : text) {
            h ^= c.unicode();
            h *= 1099511628211ull;
        }
    };
    feed(column.toLower());
    h ^= 0x1f;
    h *= 1099511628211ull;
    feed(normalizedValue);
    // Spread the bits, so sums of digests do not cancel by accident.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    // Column names ignore letter case but values do not, so only a value's own text changes the
    // result.
    return h;
}

namespace {

// Characters a text takes in the shop once "´" became "&acute;".
qsizetype storedLength(const QString& text) {
    // An acute accent counts 7, the length of "&acute;", and a surrogate pair counts as one
    // character; e.g. "a´b" counts 9.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        n += text[i] == QChar(0x00B4) ? 7 : 1;
    }
    return n;
}

// The longest start of text that keeps within width stored characters, made of whole units: a
// character (a surrogate pair is one), two apostrophes (what a double quote became), "<br>".
QString cutToWidth(const QString& text, qsizetype width) {
    // Stops before the first unit that would pass the width; e.g. width 5 on "ab<br>c" keeps "ab",
    // since "<br>" costs 4 and 2 + 4 > 5.
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype unit = 1;
        qsizetype cost = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            unit = 2;
        } else if (text[i] == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'') {
            // Two apostrophes move as one unit, so a cut never leaves half of the pair.
            unit = cost = 2;
        } else if (QStringView(text).mid(i, 4).compare(QLatin1String("<br>"),
                                                       Qt::CaseInsensitive) == 0) {
            unit = cost = 4;
        } else if (text[i] == QChar(0x00B4)) {
            cost = 7;
        }
        if (used + cost > width)
            break;
        used += cost;
        i += unit;
    }
    return text.left(i);
}

// Apostrophes are always doubled, while backslash and NUL are escaped only in Escapes mode,
// matching what Scanner::quoted reads back.
QString textLiteral(const QString& text, BackslashMode mode) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c == u'\'')
            out += QLatin1String("''");
        else if (mode == BackslashMode::Escapes && c == u'\\')
            out += QLatin1String("\\\\");
        else if (mode == BackslashMode::Escapes && c.unicode() == 0)
            out += QLatin1String("\\0");
        else
            out += c;
    }
    out += u'\'';
    return out;
}

} // namespace

QString FitTextsToWidths(const QString& sql, BackslashMode mode,
                         const QHash<QString, QHash<QString, int>>& widths, QStringList* notes) {
    QString table;
    // Only INSERT and UPDATE statements on a table with known widths are touched; every other
    // statement comes back unchanged.
    if (!SqlText::parseInsert(sql, &table) && !SqlText::parseUpdate(sql, &table))
        return sql;
    const auto columns = widths.constFind(table.toLower());
    if (columns == widths.constEnd() || columns->isEmpty())
        return sql;
    const ShopWrite w = ShopWrite::parse(sql, mode);
    // An unreadable statement, or spans that do not pair with the values, also comes back
    // unchanged, since replacing by position would hit the wrong text.
    if ((w.kind != ShopWrite::Insert && w.kind != ShopWrite::Update) || !w.readable ||
        w.spans.size() != w.values.size())
        return sql;
    QString out = sql;
    // From the last value on, so the places of the earlier ones stay.
    for (qsizetype i = w.values.size() - 1; i >= 0; --i) {
        const auto& [column, value] = w.values[i];
        const int width = columns->value(column, -1);
        // Skipped: columns without a width, NULLs, unquoted values such as numbers, and texts that
        // already fit.
        if (width < 0 || !value || !w.spans[i].quoted || storedLength(*value) <= width)
            continue;
        const QString cut = cutToWidth(*value, width);
        // The new literal uses the same backslash mode, so it reads back as exactly the shortened
        // text.
        out.replace(w.spans[i].start, w.spans[i].length, textLiteral(cut, mode));
        // Notes are prepended while the loop runs backwards, so they end up in column order.
        if (notes) {
            // The row by its first value (an insert) or its condition (an update).
            const QString row =
                w.kind == ShopWrite::Update
                    ? w.condition
                    : w.values.first().first + u'=' + w.values.first().second.value_or("NULL");
            // Without the text itself: it may be a password.
            notes->prepend(QStringLiteral("Text für %1.%2 auf %3 Zeichen gekürzt (%4)")
                               .arg(w.table, column)
                               .arg(width)
                               .arg(row.left(80)));
        }
    }
    return out;
}
