#include "wawi/SqlDialect.h"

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
    return ReplaceText(ReplaceText(filter, QStringLiteral("FALSCH"), QStringLiteral("FALSE"), all),
                       QStringLiteral("WAHR"), QStringLiteral("TRUE"), all);
}

QString TranslateSql(const QString& sql, ServerType serverType) {
    const int all = ReplaceAllOccurrences | ReplaceIgnoreCase;
    QString s = sql;
    s = ReplaceText(s, QStringLiteral("WAHR"), QStringLiteral("1"), all);
    s = ReplaceText(s, QStringLiteral("FALSCH"), QStringLiteral("0"), all);
    s = ReplaceText(s, QStringLiteral("TRUE"), QStringLiteral("1"), all);
    s = ReplaceText(s, QStringLiteral("FALSE"), QStringLiteral("0"), all);
    s = ReplaceText(s, QStringLiteral(".db "), QStringLiteral(" "), all);
    s = ReplaceText(s, QStringLiteral(".db\r"), QStringLiteral("\r"), all);
    if (serverType == ServerType::MySql) {
        s = RewriteBrackets(s, serverType);
        s = ReplaceText(s, QStringLiteral(" ISNULL("), QStringLiteral(" IFNULL("), all);
    }
    return s;
}

QString RewriteBrackets(const QString& sql, ServerType serverType) {
    if (serverType != ServerType::MySql)
        return sql;
    QString s = sql;
    s.replace(u'[', u'`').replace(u']', u'`');
    return s;
}

QString SqlTableName(const QString& tableName) {
    if (tableName.toUpper().contains(QLatin1String(".DB")))
        return tableName.left(tableName.size() - 3);
    return tableName;
}

QString ApplyRowLimit(const QString& sql, int limit, ServerType serverType, bool forQuery) {
    const QString lower = sql.toLower();
    const bool applies = forQuery ? lower.trimmed().startsWith(QLatin1String("select"))
                                  : lower.contains(QLatin1String("select"));
    if (!applies)
        return sql;
    if (serverType == ServerType::MySql) {
        QString s = sql;
        const qsizetype at = lower.indexOf(QLatin1String(" limit "));
        if (at >= 0)
            s = s.left(at + 1);
        if (limit > 0)
            s += QStringLiteral(" LIMIT ") + QString::number(limit);
        return s;
    }
    const qsizetype select = lower.indexOf(QLatin1String("select"));
    const qsizetype from = lower.indexOf(QLatin1String(" from "));
    const qsizetype top =
        lower.left(from < 0 ? lower.size() : from).indexOf(QLatin1String(" top "));
    qsizetype insertAt;
    if (top >= 0) {
        insertAt = top + 5;
        while (insertAt < sql.size() && sql[insertAt].isDigit())
            ++insertAt;
    } else {
        insertAt = select + 6;
    }
    if (insertAt < sql.size() && sql[insertAt] == u' ')
        ++insertAt;
    const QString head =
        limit > 0 ? QStringLiteral(" TOP ") + QString::number(limit) + u' ' : QStringLiteral(" ");
    return QStringLiteral("SELECT") + head + sql.mid(insertAt);
}
