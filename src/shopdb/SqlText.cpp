/*
 * Checks MySQL statement text without a parser. skipSpace and withoutLiterals prepare the text so
 * that comments, quoted values and quoted names cannot be mistaken for keywords or separators.
 * isReadOnly, parseDelete, parseInsert and parseUpdate then apply keyword checks or anchored
 * regular expressions to the blanked copy. They take table names and conditions from the original
 * at the same positions, which works because blanking never changes a character's position.
 * isOneStatement scans the original itself, following the given backslash mode.
 */
#include "shopdb/SqlText.h"

#include <QRegularExpression>

namespace SqlText {

namespace {

// Skips blanks and comments ("-- ", "#", "/* */") from position i.
qsizetype skipSpace(const QString& sql, qsizetype i) {
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'#' ||
                   (c == u'-' && i + 2 < n && sql[i + 1] == u'-' && sql[i + 2].isSpace())) {
            // A line comment runs up to the newline, which the next round skips as space.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The text with every quoted literal and quoted name blanked out, so that keywords and ";"
// inside values are not read as SQL.
QString withoutLiterals(const QString& sql) {
    // Only the characters between quotes become spaces. The quote characters stay and the length
    // never changes: a 'x;y' b becomes a '   ' b.
    QString out = sql;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"' || c == u'`')
                quote = c;
            continue;
        }
        // Inside string quotes a backslash and the character after it are blanked together, so \'
        // does not end the literal. Backticks have no escapes.
        if (c == u'\\' && quote != u'`' && i + 1 < out.size()) {
            out[i] = u' ';
            out[i + 1] = u' ';
            ++i;
            continue;
        }
        if (c == quote) {
            // A doubled quote inside a literal is blanked as a pair, and the literal goes on.
            if (i + 1 < out.size() && out[i + 1] == quote) {
                out[i] = u' ';
                out[i + 1] = u' ';
                ++i;
                continue;
            }
            quote = QChar();
            continue;
        }
        out[i] = u' ';
    }
    return out;
}

bool hasSecondStatement(const QString& bare) {
    // Only the first ";" counts. A trailing ";" with nothing but blanks after it leaves one
    // statement, while "SELECT 1; SELECT 2" has a second.
    const qsizetype semicolon = bare.indexOf(u';');
    return semicolon >= 0 && !bare.mid(semicolon + 1).trimmed().isEmpty();
}

// Strips one pair of backticks and lowercases, so `Orders` and orders compare equal.
QString unquoteName(QString name) {
    name = name.trimmed();
    if (name.startsWith(u'`') && name.endsWith(u'`') && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
    return name.toLower();
}

} // namespace

QString firstKeyword(const QString& sql) {
    qsizetype i = skipSpace(sql, 0);
    qsizetype start = i;
    // Only letters are taken: "SELECT*" gives SELECT, and a text that starts with "(" or a digit
    // gives an empty keyword.
    while (i < sql.size() && sql[i].isLetter())
        ++i;
    return sql.mid(start, i - start).toUpper();
}

bool isReadOnly(const QString& sql) {
    const QString keyword = firstKeyword(sql);
    // The leading keyword must be one of five reading commands, so a parenthesised SELECT is not
    // counted as read-only.
    if (keyword != QLatin1String("SELECT") && keyword != QLatin1String("SHOW") &&
        keyword != QLatin1String("DESCRIBE") && keyword != QLatin1String("DESC") &&
        keyword != QLatin1String("EXPLAIN"))
        return false;
    const QString bare = withoutLiterals(sql);
    if (hasSecondStatement(bare))
        return false;
    static const QRegularExpression kInto(QStringLiteral("\\bINTO\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // INTO outside literals rejects SELECT ... INTO forms, which write. The word inside a string
    // or a quoted name does not count.
    return !bare.contains(kInto);
}

bool isOneStatement(const QString& sql, BackslashMode mode) {
    const qsizetype n = sql.size();
    bool any = false;
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // NUL characters, unclosed quotes, and any ";" or comment start outside quotes are
        // rejected. So is text of nothing but spaces.
        if (c.isNull())
            return false;
        if (!quote.isNull()) {
            // With Escapes a backslash skips the next character, and a trailing backslash is
            // rejected. In the other mode a backslash is an ordinary character.
            if (c == u'\\' && quote != u'`' && mode == BackslashMode::Escapes) {
                if (++i >= n || sql[i].isNull())
                    return false;
            } else if (c == quote) {
                // A doubled quote stays inside: the next round sees the second one as a new
                // opening.
                quote = QChar();
            }
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            any = true;
        } else if (c == u';' || c == u'#' || (c == u'-' && i + 1 < n && sql[i + 1] == u'-') ||
                   (c == u'/' && i + 1 < n && sql[i + 1] == u'*')) {
            return false;
        } else if (!c.isSpace()) {
            any = true;
        }
    }
    return any && quote.isNull();
}

// Accepts TRUNCATE [TABLE] name or DELETE FROM name [WHERE condition]. "DELETE FROM `Orders` WHERE
// id = 5;" gives table orders and condition "id = 5"; without WHERE the condition is empty.
bool parseDelete(const QString& sql, QString* table, QString* condition) {
    const QString bare = withoutLiterals(sql);
    if (hasSecondStatement(bare))
        return false;
    static const QRegularExpression kDelete(
        QStringLiteral("^\\s*DELETE\\s+FROM\\s+(`[^`]+`|\\w+)\\s*(?:\\bWHERE\\b(.*))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kTruncate(
        QStringLiteral("^\\s*TRUNCATE\\s+(?:TABLE\\s+)?(`[^`]+`|\\w+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kTail(QStringLiteral("\\b(ORDER\\s+BY|LIMIT)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString text = bare.trimmed();
    if (text.endsWith(u';'))
        text.chop(1);
    // Positions in text are those of the original after offset; names and conditions come
    // from the original, where quoted names and literals are intact.
    const qsizetype offset = bare.indexOf(text);
    if (const QRegularExpressionMatch t = kTruncate.match(text); t.hasMatch()) {
        *table = unquoteName(sql.mid(offset + t.capturedStart(1), t.capturedLength(1)));
        condition->clear();
        return true;
    }
    const QRegularExpressionMatch m = kDelete.match(text);
    // A DELETE with ORDER BY or LIMIT is refused, since it may remove only part of what WHERE
    // matches.
    if (!m.hasMatch() || text.contains(kTail))
        return false;
    *table = unquoteName(sql.mid(offset + m.capturedStart(1), m.capturedLength(1)));
    condition->clear();
    if (m.capturedStart(2) >= 0)
        *condition = sql.mid(offset + m.capturedStart(2), m.capturedLength(2)).trimmed();
    return true;
}

bool parseInsert(const QString& sql, QString* table) {
    static const QRegularExpression kInsert(
        QStringLiteral("^\\s*(?:INSERT|REPLACE)\\s+(?:IGNORE\\s+)?(?:INTO\\s+)?(`[^`]+`|\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches INSERT or REPLACE, with optional IGNORE and INTO, at the start: "INSERT INTO `Items`
    // (a) VALUES (1)" gives items.
    const QRegularExpressionMatch m = kInsert.match(withoutLiterals(sql));
    if (!m.hasMatch())
        return false;
    *table = unquoteName(sql.mid(m.capturedStart(1), m.capturedLength(1)));
    return true;
}

bool parseUpdate(const QString& sql, QString* table) {
    static const QRegularExpression kUpdate(
        QStringLiteral(
            "^\\s*UPDATE\\s+(?:LOW_PRIORITY\\s+)?(?:IGNORE\\s+)?(`[^`]+`|\\w+)\\s+SET\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // SET must follow the table directly, so a multi-table UPDATE does not match.
    const QRegularExpressionMatch m = kUpdate.match(withoutLiterals(sql));
    if (!m.hasMatch())
        return false;
    *table = unquoteName(sql.mid(m.capturedStart(1), m.capturedLength(1)));
    return true;
}

} // namespace SqlText
