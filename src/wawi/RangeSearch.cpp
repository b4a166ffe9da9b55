/*
 * Builds SELECT statements for the merchandise tables as text. Each builder starts from
 * BuildStatementStart, adds WHERE conditions and appends OrderByClause over the key fields. Ranges
 * and key seeks share keyStatement: keyConditions walks key fields and values in pairs and asks a
 * per-field callback for each condition, combineWhere merges the result with SQL_WHERE, and
 * nullComparisons and RewriteBrackets adapt it to the server. Field names are written in square
 * brackets; only the range and seek builders rewrite them for the server. The Cut helpers trim a
 * finished statement back to its leading part.
 */
#include "wawi/RangeSearch.h"

#include "wawi/Literals.h"
#include "wawi/SqlDialect.h"

// SQL_SELECT replaces the default SELECT * entirely. SQL_SELECT_TABNAME replaces only the
// reference used for the prefix, and a blank one is ignored. The prefix is set only when the
// lowercased statement contains " join ", so single-table statements keep bare field names.
// Example: SQL_SELECT_TABNAME "A" with a joining SQL_SELECT gives the prefix "[A].".
StatementStart BuildStatementStart(const QString& tableName, const TableSql& sql) {
    StatementStart start;
    start.tableRef = SqlTableName(tableName);
    start.statement = QStringLiteral("SELECT * FROM ") + start.tableRef;
    if (!sql.SQL_SELECT.isEmpty())
        start.statement = sql.SQL_SELECT;
    if (!sql.SQL_SELECT_TABNAME.trimmed().isEmpty())
        start.tableRef = sql.SQL_SELECT_TABNAME;
    if (start.statement.toLower().contains(QLatin1String(" join ")))
        start.prefix = u'[' + start.tableRef + QStringLiteral("].");
    return start;
}

// ';' and ',' both separate fields. A list that already holds any '[' comes back with its
// separators normalised but no brackets added. Example: "Nr;Datum" becomes "[Nr],[Datum]".
QString BracketedKeyFields(const QString& fields) {
    QString list = fields;
    list.replace(u';', u',');
    if (list.isEmpty() || list.contains(u'['))
        return list;
    return u'[' + list.replace(u',', QStringLiteral("],[")) + u']';
}

// Goes the other way: "[Nr];[Datum]" becomes "Nr,Datum", and every bracket is removed.
QString PlainKeyFields(const QString& fields) {
    QString list = fields;
    list.replace(u';', u',');
    list.remove(u'[').remove(u']');
    return list;
}

// An empty SQL_ORDER orders by the key fields, each with the prefix: "[Nr],[Datum]" with prefix
// "[A]." gives " ORDER BY [A].[Nr],[A].[Datum]". Any other SQL_ORDER is used verbatim, except
// "<<", which suppresses ordering.
QString OrderByClause(const TableSql& sql, const QString& bracketedKeyFields,
                      const QString& prefix) {
    if (sql.SQL_ORDER.isEmpty()) {
        QStringList fields = bracketedKeyFields.split(u',', Qt::SkipEmptyParts);
        if (fields.isEmpty())
            return QString();
        for (QString& field : fields)
            field.prepend(prefix);
        return QStringLiteral(" ORDER BY ") + fields.join(u',');
    }
    if (sql.SQL_ORDER != QLatin1String("<<"))
        return QStringLiteral(" ORDER BY ") + sql.SQL_ORDER;
    return QString();
}

// With a master link, only the first key field is compared, unbracketed, against the named
// parameter built from masterFields. SQL_WHERE then follows in parentheses after SQL_WHERE_LOGIG.
// Example: key "Nr;Pos" and master "BelegNr" give " WHERE Nr=:BelegNr". Without a master link,
// SQL_WHERE alone forms the WHERE.
QString BuildOpenStatement(const QString& tableName, const TableSql& sql, const QString& keyFields,
                           const QString& masterFields, ServerType serverType) {
    const StatementStart start = BuildStatementStart(tableName, sql);
    QString statement = start.statement;
    if (!masterFields.trimmed().isEmpty()) {
        const QString firstKey = PlainKeyFields(keyFields).section(u',', 0, 0);
        statement += QStringLiteral(" WHERE ") + start.prefix + firstKey + QStringLiteral("=:") +
                     masterFields;
        if (!sql.SQL_WHERE.isEmpty())
            statement += u' ' + sql.SQL_WHERE_LOGIG + QStringLiteral(" (") +
                         TranslateSql(sql.SQL_WHERE, serverType) + u')';
    } else if (!sql.SQL_WHERE.isEmpty()) {
        statement += QStringLiteral(" WHERE ") + TranslateSql(sql.SQL_WHERE, serverType);
    }
    return statement + OrderByClause(sql, BracketedKeyFields(keyFields), start.prefix);
}

namespace {

// Compares field names without regard to case.
bool isField(const QString& field, const char* name) {
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Only the first occurrence is replaced; a text without the character comes back unchanged.
QString replaceFirst(QString text, QChar what, const QString& with) {
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, 1, with);
    return text;
}

// One key field's view while conditions are built. The references point into the caller's objects,
// which must outlive the Cond.
struct Cond {
    const TableSql& sql;
    const QString& prefix;
    const QString& field;
    QString quote; // the field's quote as fbegrenz answers it

    QString name() const { return prefix + u'[' + field + u']'; }
    // A value is quoted whenever it would not be a plain number when written bare.
    QString literal(const QString& value) const {
        const QString q = SafeQuote(quote, value);
        return q + value + q;
    }
    QString like(const QString& pattern) const {
        return QStringLiteral(" (") + name() + QStringLiteral(" LIKE ") + literal(pattern) + u')';
    }
    // SQL_ARTIN is inserted verbatim as the IN list; the value given for the field plays no part.
    QString artIn() const {
        return QStringLiteral(" (") + name() + QStringLiteral(" IN (") + sql.SQL_ARTIN +
               QStringLiteral(") )");
    }
    // Only a field named ART, in any case, with a non-empty SQL_ARTIN gets the IN treatment.
    bool isArt() const { return !sql.SQL_ARTIN.isEmpty() && isField(field, "ART"); }
};

// "~" (any word) and "*" (all words) contains-matches; only blanks when no word is given.
QString wordConditions(const Cond& c, const QString& end, QChar separator, ServerType serverType) {
    // The first range-end marker becomes one more separator, and the text is split on the
    // separator. For '*' on MySQL with the field listed in SQL_FULLTEXT, each non-blank word
    // becomes a required "+word" of a boolean MATCH. Otherwise each word becomes a LIKE on %word%,
    // joined by OR for '~' and by AND for '*'. When no word remains, the group is just " ()", and
    // removing "()" leaves a blank text for the caller to detect.
    const QStringList parts =
        SplitText(replaceFirst(end, QChar(kRangeEnd), separator), QString(separator), 15);
    QString out;
    if (separator == u'*' && serverType == ServerType::MySql &&
        TextInList(c.field, c.sql.SQL_FULLTEXT)) {
        out = QStringLiteral(" ( MATCH(") + c.name() + QStringLiteral(") AGAINST('");
        for (const QString& part : parts) {
            if (!part.trimmed().isEmpty())
                out += QStringLiteral(" +") + part;
        }
        out += QStringLiteral("' IN BOOLEAN MODE))");
    } else {
        const QString join = separator == u'~' ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        out = QStringLiteral(" (");
        bool first = true;
        for (const QString& part : parts) {
            if (part.trimmed().isEmpty())
                continue;
            if (!first)
                out += join;
            out += c.like(u'%' + part + u'%');
            first = false;
        }
        out += u')';
    }
    return out.remove(QStringLiteral("()"));
}

QString rangeCondition(const Cond& c, const QString& start, const QString& end,
                       ServerType serverType) {
    // Under NoMandant a MANDANT field contributes no condition at all.
    if (c.sql.NoMandant && isField(c.field, "MANDANT"))
        return QString();
    // Equal start and end is an exact match, or the SQL_ARTIN list for ART.
    if (start == end) {
        if (c.isArt())
            return c.artIn();
        return QStringLiteral(" (") + c.name() + u'=' + c.literal(start) + u')';
    }
    // Without the end marker the range is a BETWEEN. Only the first NUL character in the start
    // value is dropped. For ART the SQL_ARTIN list is OR-ed in. Example: start 100 and end 199
    // give a BETWEEN 100 AND 199, quoted as literal decides.
    if (!end.contains(QChar(kRangeEnd))) {
        QString from = start;
        const qsizetype nul = from.indexOf(QChar(0));
        if (nul >= 0)
            from.remove(nul, 1);
        QString out = u'(' + c.name() + QStringLiteral(" BETWEEN ") + c.literal(from) +
                      QStringLiteral(" AND ") + c.literal(end);
        if (c.isArt())
            out += QStringLiteral(" OR (") + c.name() + QStringLiteral(" IN (") + c.sql.SQL_ARTIN +
                   QStringLiteral(")) ");
        return out + u')';
    }
    // With the marker, its first occurrence becomes '%', so "Abc" plus the marker matches values
    // that begin with Abc. An end holding '*' or '~' is split into words instead, '*' winning when
    // both occur, and the begins-with LIKE serves when no word remains. A bare marker means no
    // condition for this field.
    const QString beginsWith = replaceFirst(end, QChar(kRangeEnd), QStringLiteral("%"));
    const bool words = end.contains(u'*') || end.contains(u'~');
    if (words) {
        const QString out = wordConditions(c, end, end.contains(u'*') ? u'*' : u'~', serverType);
        if (!out.trimmed().isEmpty())
            return out;
        return c.like(beginsWith);
    }
    if (end == QString(QChar(kRangeEnd)))
        return QString();
    return c.like(beginsWith);
}

// SQL_WHERE joined with the key conditions; the "<<" form replaces them.
QString combineWhere(const TableSql& sql, const QString& conditions, bool replaceForm,
                     ServerType serverType) {
    // A leading "<<" is stripped. In a range, the rest then stands alone in parentheses and the
    // key conditions are dropped; in a key seek it is joined like an ordinary SQL_WHERE. Example:
    // SQL_WHERE "Aktiv=1", conditions C and logic AND give "(Aktiv=1) AND (C)", after
    // TranslateSql.
    QString where = sql.SQL_WHERE;
    if (where.startsWith(QLatin1String("<<"))) {
        where = where.mid(2);
        if (replaceForm)
            return u'(' + TranslateSql(where, serverType) + u')';
    }
    if (where.isEmpty())
        return conditions;
    const QString own = u'(' + TranslateSql(where, serverType) + u')';
    if (conditions.isEmpty())
        return own;
    return own + u' ' + sql.SQL_WHERE_LOGIG + QStringLiteral(" (") + conditions + u')';
}

// Outside quoted text, "=)" (a condition whose value came out as nothing) and "=NULL" become IS
// NULL tests, because an equality with NULL never matches in SQL.
QString nullComparisons(const QString& statement, ServerType serverType) {
    return RewriteOutsideQuotes(statement, serverType, [](QString part) {
        part.replace(QStringLiteral("=)"), QStringLiteral(" IS NULL)"));
        part.replace(QStringLiteral("=NULL"), QStringLiteral(" IS NULL"));
        return part;
    });
}

// The table without index information: the first field against the first value(s).
QString firstFieldCondition(const KeyStatementInput& in, const QString& prefix, bool range) {
    // Without key fields, the first field is compared with the first start value and, for a range,
    // with the first end value, which defaults to the start. The field name gets the prefix but no
    // brackets, and the values are quoted by SafeQuote with no field quote. Without start values
    // both sides are empty text.
    const QString start = in.startValues.value(0);
    const QString end = range ? in.endValues.value(0, start) : start;
    const auto bare = [](const QString& v) {
        const QString q = SafeQuote(QString(), v);
        return q + v + q;
    };
    QString out = QStringLiteral(" WHERE ") + prefix + in.firstFieldName;
    if (start == end)
        return out + QStringLiteral(" = ") + bare(start);
    return out + QStringLiteral(" BETWEEN ") + bare(start) + QStringLiteral(" AND ") + bare(end);
}

// The conditions of the key fields that have a value, joined with " AND ".
QString keyConditions(const TableSql& sql, const KeyStatementInput& in, const QString& prefix,
                      const std::function<QString(const Cond&, qsizetype, bool)>& condition) {
    // Fields and values pair by position, and the shorter list sets the count, so key fields
    // without a value are left out. Example: key "Nr;Pos;Lfd" with values 5 and 2 gives conditions
    // on Nr and Pos, and Pos counts as the last. Each field's quote comes from in.quote with its
    // start value, or is empty without a callback. Empty conditions are skipped, so the AND join
    // never doubles.
    const QStringList fields = SplitText(in.keyFields, QStringLiteral(";"), 10);
    QStringList conditions;
    const qsizetype count = qMin(fields.size(), in.startValues.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Cond c{sql, prefix, fields[i],
                     in.quote ? in.quote(fields[i], in.startValues[i]) : QString()};
        const QString text = condition(c, i, i == count - 1);
        if (!text.isEmpty())
            conditions.append(text);
    }
    return conditions.join(QStringLiteral(" AND "));
}

// With key fields, the range or seek conditions pass through combineWhere and then
// nullComparisons. Without key fields the first-field condition applies and neither step runs.
// ORDER BY and the server's bracket rewrite apply in both cases.
QString keyStatement(const QString& tableName, const TableSql& sql, const KeyStatementInput& in,
                     ServerType serverType, bool range) {
    const StatementStart start = BuildStatementStart(tableName, sql);
    QString statement = start.statement;
    if (!in.keyFields.isEmpty()) {
        const QString conditions =
            range
                ? RangeConditions(sql, in, start.prefix, serverType)
                : keyConditions(sql, in, start.prefix, [&](const Cond& c, qsizetype i, bool last) {
                      // Seek rule for each field: a MANDANT field under NoMandant is skipped, ART
                      // uses SQL_ARTIN, the last field becomes a begins-with LIKE when
                      // lastBeginsWith is set, and every other field becomes an equality.
                      const QString& value = in.startValues[i];
                      if (sql.NoMandant && isField(c.field, "MANDANT"))
                          return QString();
                      if (c.isArt())
                          return c.artIn();
                      if (in.lastBeginsWith && last)
                          return c.like(value + u'%');
                      return QStringLiteral(" (") + c.name() + u'=' + c.literal(value) + u')';
                  });
        const QString where = combineWhere(sql, conditions, range, serverType);
        if (!where.isEmpty())
            statement += QStringLiteral(" WHERE ") + where;
        statement = nullComparisons(statement, serverType);
    } else {
        statement += firstFieldCondition(in, start.prefix, range);
    }
    const QString order = OrderByClause(sql, BracketedKeyFields(in.keyFields), start.prefix);
    return RewriteBrackets(statement + order, serverType);
}

} // namespace

QString RangeConditions(const TableSql& sql, const KeyStatementInput& in, const QString& prefix,
                        ServerType serverType) {
    // A missing end value takes its start value, so that field becomes an exact match.
    return keyConditions(sql, in, prefix, [&](const Cond& c, qsizetype i, bool) {
        return rangeCondition(c, in.startValues[i], in.endValues.value(i, in.startValues[i]),
                              serverType);
    });
}

QString BuildRangeStatement(const QString& tableName, const TableSql& sql,
                            const KeyStatementInput& in, ServerType serverType) {
    return keyStatement(tableName, sql, in, serverType, true);
}

QString BuildKeySeekStatement(const QString& tableName, const TableSql& sql,
                              const KeyStatementInput& in, ServerType serverType) {
    return keyStatement(tableName, sql, in, serverType, false);
}

QString CutBeforeWhere(const QString& statement) {
    // Searches a lowercased copy, so WHERE, Where and where all match; the text before the first
    // match is returned in its original case.
    const qsizetype at = statement.toLower().indexOf(QLatin1String("where"));
    return at < 0 ? statement : statement.left(at);
}

QString CutBeforeOrderBy(const QString& statement) {
    const qsizetype at = statement.toLower().indexOf(QLatin1String("order by"));
    return at < 0 ? statement : statement.left(at);
}

QString CutBeforeWhereOrOrder(const QString& statement) {
    const QString lower = statement.toLower();
    // A statement with a WHERE is cut there even when an ORDER BY follows, so both are dropped.
    qsizetype at = lower.indexOf(QLatin1String("where"));
    if (at < 0)
        at = lower.indexOf(QLatin1String("order by"));
    return at < 0 ? statement : statement.left(at);
}
