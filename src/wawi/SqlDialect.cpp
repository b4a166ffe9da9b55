/*
 * Detects the server type and database name from connection strings, supplies plain text helpers,
 * and rewrites desktop-era SQL for a server. QuotedSpans is the base the rewrites build on.
 * RewriteOutsideQuotes, IndexOutsideQuotes and RewriteBrackets walk its spans so that string
 * literals and quoted names stay untouched, and TranslateSql and ApplyRowLimit combine them. The
 * server type matters even to span finding: on MySQL a backslash escapes inside string literals,
 * so the same text can split differently per server.
 */
#include "wawi/SqlDialect.h"

// The checks run in order, so a string containing both "SQLOLEDB" and "MySQL" counts as SQL
// Server.
ServerType DetectServerType(const QString& connectionString, ServerType previous) {
    if (connectionString.contains(QLatin1String("SQLOLEDB")))
        return ServerType::SqlServer;
    if (connectionString.contains(QLatin1String("MySQL")))
        return ServerType::MySql;
    if (connectionString.contains(QLatin1String("Microsoft.Jet")))
        return ServerType::Access;
    return previous;
}

namespace {

// Takes at most 255 characters after the first occurrence of the key, cut at the next ";".
// Example: "Provider=SQLOLEDB;Initial Catalog=Shop;User ID=x" with "Initial Catalog=" gives
// "Shop".
QString valueAfterKey(const QString& text, const QString& key) {
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return QString();
    QString value = text.mid(at + key.size(), 255);
    const qsizetype end = value.indexOf(u';');
    if (end >= 0)
        return value.left(end);
    // The last key of an enclosing quoted value ("Extended Properties=\"...;DATABASE=x\"").
    if (value.endsWith(u'"') && !value.startsWith(u'"'))
        value.chop(1);
    return value;
}

} // namespace

QString GetDataBaseName(const QString& connectionString) {
    QString name;
    if (connectionString.contains(QLatin1String("{MySQL")))
        name = valueAfterKey(connectionString, QStringLiteral("DATABASE="));
    // When both markers occur, this second lookup overwrites the MySQL name.
    if (connectionString.contains(QLatin1String("Provider=SQLOLEDB")))
        name = valueAfterKey(connectionString, QStringLiteral("Initial Catalog="));
    return name;
}

QString ReplaceText(const QString& text, const QString& pattern, const QString& replacement,
                    int options) {
    if (pattern.isEmpty())
        return text;
    const Qt::CaseSensitivity cs =
        (options & ReplaceIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString result = text;
    // Without ReplaceAllOccurrences (ReplaceFirst is 0), only the first match is replaced.
    if (options & ReplaceAllOccurrences)
        return result.replace(pattern, replacement, cs);
    const qsizetype at = result.indexOf(pattern, 0, cs);
    if (at >= 0)
        result.replace(at, pattern.size(), replacement);
    return result;
}

int CountText(const QString& pattern, const QString& text) {
    if (pattern.isEmpty() || text.isEmpty())
        return 0;
    int count = 0;
    qsizetype at = text.indexOf(pattern);
    while (at >= 0) {
        ++count;
        // The search resumes after the whole match, so "aa" in "aaaa" counts 2, not 3.
        at = text.indexOf(pattern, at + pattern.size());
    }
    return count;
}

QStringList SplitText(const QString& text, const QString& delimiter, int maxCount) {
    QStringList parts;
    QString rest = text.trimmed();
    if (rest.isEmpty() || maxCount < 1)
        return parts;
    qsizetype at;
    // At most maxCount-1 cuts are made, so the last part keeps later delimiters, and the parts
    // themselves are not trimmed. An empty delimiter yields the whole trimmed text. Example: ("
    // a;b;c ", ";", 2) gives ["a", "b;c"].
    while (parts.size() < maxCount - 1 && !delimiter.isEmpty() &&
           (at = rest.indexOf(delimiter)) >= 0) {
        parts.append(rest.left(at));
        rest = rest.mid(at + delimiter.size());
    }
    parts.append(rest);
    return parts;
}

bool TextInList(const QString& text, const QStringList& list) {
    for (const QString& entry : list) {
        if (entry.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString BracketName(const QString& name) {
    return u'[' + name + u']';
}

QString EnglishBooleans(const QString& filter) {
    const int all = ReplaceAllOccurrences | ReplaceIgnoreCase;
    // Unknown means spans are found without MySQL backslash escapes.
    return RewriteOutsideQuotes(filter, ServerType::Unknown, [all](const QString& part) {
        return ReplaceText(
            ReplaceText(part, QStringLiteral("FALSCH"), QStringLiteral("FALSE"), all),
            QStringLiteral("WAHR"), QStringLiteral("TRUE"), all);
    });
}

QString TranslateSql(const QString& sql, ServerType serverType) {
    const int all = ReplaceAllOccurrences | ReplaceIgnoreCase;
    QString s = RewriteOutsideQuotes(sql, serverType, [all](const QString& part) {
        QString t = part;
        // The German words go first, and all replacements ignore case. The ".db" removal needs a
        // following blank or carriage return, so ".db" at the very end of a stretch stays.
        t = ReplaceText(t, QStringLiteral("WAHR"), QStringLiteral("1"), all);
        t = ReplaceText(t, QStringLiteral("FALSCH"), QStringLiteral("0"), all);
        t = ReplaceText(t, QStringLiteral("TRUE"), QStringLiteral("1"), all);
        t = ReplaceText(t, QStringLiteral("FALSE"), QStringLiteral("0"), all);
        t = ReplaceText(t, QStringLiteral(".db "), QStringLiteral(" "), all);
        return ReplaceText(t, QStringLiteral(".db\r"), QStringLiteral("\r"), all);
    });
    // MySQL gets a second pass after the brackets become back-quotes. The ISNULL pattern includes
    // its leading blank, so only " ISNULL(" is renamed.
    if (serverType == ServerType::MySql) {
        s = RewriteBrackets(s, serverType);
        s = RewriteOutsideQuotes(s, serverType, [all](const QString& part) {
            return ReplaceText(part, QStringLiteral(" ISNULL("), QStringLiteral(" IFNULL("), all);
        });
    }
    return s;
}

QString RewriteBrackets(const QString& sql, ServerType serverType) {
    if (serverType != ServerType::MySql)
        return sql;
    QString out;
    out.reserve(sql.size() + 8);
    qsizetype at = 0;
    // Only a lone "]" can reach here, because "[" always opens a span in QuotedSpans.
    const auto stray = [&out](QStringView part) {
        for (QChar c : part)
            out += (c == u'[' || c == u']') ? QChar(u'`') : c;
    };
    for (const SqlQuotedSpan& span : QuotedSpans(sql, serverType)) {
        stray(QStringView(sql).mid(at, span.begin - at));
        at = span.end;
        // String literals and already back-quoted names are copied unchanged.
        if (sql[span.begin] != u'[') {
            out += QStringView(sql).mid(span.begin, span.end - span.begin);
            continue;
        }
        // An unclosed "[name" becomes "`name" with no closing back-quote. For "[Art]]ikel]", the
        // doubled "]]" collapses and inner back-quotes are doubled, giving "`Art]ikel`".
        const bool closed = span.end - span.begin >= 2 && sql[span.end - 1] == u']';
        QString name = sql.mid(span.begin + 1, span.end - span.begin - (closed ? 2 : 1));
        name.replace(QStringLiteral("]]"), QStringLiteral("]")).replace(u'`', QStringLiteral("``"));
        out += u'`' + name + (closed ? QStringLiteral("`") : QString());
    }
    stray(QStringView(sql).mid(at));
    return out;
}

QString SqlTableName(const QString& tableName) {
    // The search ignores case: "artikel.db" also gives "artikel".
    if (tableName.toUpper().contains(QLatin1String(".DB")))
        return tableName.left(tableName.size() - 3);
    return tableName;
}

QString ApplyRowLimit(const QString& sql, int limit, ServerType serverType, bool forQuery) {
    const QString select = QStringLiteral("select");
    // With forQuery the text must start with "select"; otherwise "select" anywhere outside quotes
    // is enough.
    const bool applies = forQuery ? sql.trimmed().startsWith(select, Qt::CaseInsensitive)
                                  : IndexOutsideQuotes(sql, select, serverType) >= 0;
    if (!applies)
        return sql;
    if (serverType == ServerType::MySql) {
        QString s = sql;
        // Everything from the first " limit " outside quotes is cut, keeping its blank, and a new
        // LIMIT is appended only for limit > 0. Example: "select * from T limit 5" with 10 gives
        // "select * from T  LIMIT 10".
        const qsizetype at = IndexOutsideQuotes(sql, QStringLiteral(" limit "), serverType);
        if (at >= 0)
            s = s.left(at + 1);
        if (limit > 0)
            s += QStringLiteral(" LIMIT ") + QString::number(limit);
        return s;
    }
    const qsizetype selectAt = IndexOutsideQuotes(sql, select, serverType);
    const qsizetype from = IndexOutsideQuotes(sql, QStringLiteral(" from "), serverType);
    qsizetype top = IndexOutsideQuotes(sql, QStringLiteral(" top "), serverType);
    // A " top " after the first " from " is ignored, so only a TOP between select and from is
    // replaced.
    if (from >= 0 && top > from)
        top = -1;
    qsizetype insertAt;
    if (top >= 0) {
        // This skips " top " and its digits. Example: "select top 10 * from T" with limit 3:
        // top=6, insertAt moves 11→13, then past the blank to 14, giving "SELECT TOP 3 * from T".
        insertAt = top + 5;
        while (insertAt < sql.size() && sql[insertAt].isDigit())
            ++insertAt;
    } else {
        // Text before the found "select" is dropped, because the result always starts with
        // "SELECT". Example: "select * from T" with limit 0 gives "SELECT * from T".
        insertAt = selectAt + 6;
    }
    if (insertAt < sql.size() && sql[insertAt] == u' ')
        ++insertAt;
    const QString head =
        limit > 0 ? QStringLiteral(" TOP ") + QString::number(limit) + u' ' : QStringLiteral(" ");
    return QStringLiteral("SELECT") + head + sql.mid(insertAt);
}

QList<SqlQuotedSpan> QuotedSpans(const QString& sql, ServerType serverType) {
    QList<SqlQuotedSpan> spans;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar open = sql[i];
        QChar close;
        if (open == u'\'' || open == u'"' || open == u'`')
            close = open;
        else if (open == u'[')
            close = u']';
        if (close.isNull()) {
            ++i;
            continue;
        }
        // Backslash escapes apply only to MySQL string literals, never to quoted names.
        const bool backslash = serverType == ServerType::MySql && (open == u'\'' || open == u'"');
        qsizetype j = i + 1;
        while (j < n) {
            if (backslash && sql[j] == u'\\') {
                // A trailing backslash can push j past n; qMin below clamps the end.
                j += 2;
            } else if (sql[j] != close) {
                ++j;
            } else if (j + 1 < n && sql[j + 1] == close) {
                j += 2;
            } else {
                break;
            }
        }
        // For an unclosed quote, j reaches n and the span runs to the end of the text.
        const qsizetype end = qMin(j + 1, n);
        spans.append({i, end});
        i = end;
    }
    return spans;
}

QString RewriteOutsideQuotes(const QString& sql, ServerType serverType,
                             const std::function<QString(const QString&)>& rewrite) {
    QString out;
    out.reserve(sql.size());
    qsizetype at = 0;
    for (const SqlQuotedSpan& span : QuotedSpans(sql, serverType)) {
        // rewrite also runs on empty stretches: before the first span, between adjacent spans and
        // after the last span.
        out += rewrite(sql.mid(at, span.begin - at));
        out += QStringView(sql).mid(span.begin, span.end - span.begin);
        at = span.end;
    }
    out += rewrite(sql.mid(at));
    return out;
}

qsizetype IndexOutsideQuotes(const QString& sql, const QString& pattern, ServerType serverType,
                             qsizetype from) {
    if (pattern.isEmpty())
        return -1;
    qsizetype at = from;
    for (const SqlQuotedSpan& span : QuotedSpans(sql, serverType)) {
        // The view is cut at the span's start, so a match must end before the quote. `at` then
        // jumps past each span.
        if (span.begin > at) {
            const qsizetype found =
                QStringView(sql).mid(0, span.begin).indexOf(pattern, at, Qt::CaseInsensitive);
            if (found >= 0)
                return found;
        }
        at = qMax(at, span.end);
    }
    // The stretch after the last span is searched in full.
    return sql.indexOf(pattern, at, Qt::CaseInsensitive);
}
