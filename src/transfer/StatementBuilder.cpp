/*
 * Collects a row's column values as ready shop literals, each marked for insert, update or both,
 * and builds INSERT and UPDATE statements from them. The add methods differ only in how they turn
 * a value into a literal. Column look-ups ignore case and return the first matching item.
 */
#include "transfer/StatementBuilder.h"

#include "transfer/ValueConversion.h"

bool IsNumericShopColumn(FieldType type) {
    return IsNumericType(type) || type == FieldType::Boolean;
}

void StatementBuilder::addLiteral(const QString& column, const QString& literal, Use use) {
    m_items.append({column, literal, use});
}

void StatementBuilder::addValue(const QString& column, const QString& value, bool numericColumn,
                                Use use) {
    addLiteral(column, ShopLiteral(value, numericColumn, m_mode), use);
}

void StatementBuilder::addQuoted(const QString& column, const QString& text, Use use) {
    addLiteral(column, SqlQuoted(text, m_mode), use);
}

void StatementBuilder::addText(const QString& column, const QString& text, Use use) {
    // An empty text is written as '' directly, not through ShopTextLiteral.
    addLiteral(column, text.isEmpty() ? QStringLiteral("''") : ShopTextLiteral(text, m_mode), use);
}

bool StatementBuilder::hasColumn(const QString& column) const {
    for (const Item& item : m_items) {
        if (item.column.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QString> StatementBuilder::insertLiteral(const QString& column) const {
    for (const Item& item : m_items) {
        if (item.use != UpdateOnly && item.column.compare(column, Qt::CaseInsensitive) == 0)
            return item.literal;
    }
    return std::nullopt;
}

std::optional<QString> StatementBuilder::updateLiteral(const QString& column) const {
    for (const Item& item : m_items) {
        if (item.use != InsertOnly && item.column.compare(column, Qt::CaseInsensitive) == 0)
            return item.literal;
    }
    return std::nullopt;
}

// columnList and valueList skip the same UpdateOnly items in the same order, so the nth column
// pairs with the nth value.
QString StatementBuilder::columnList() const {
    QString out;
    for (const Item& item : m_items) {
        if (item.use == UpdateOnly)
            continue;
        if (!out.isEmpty())
            out += u',';
        out += item.column;
    }
    return out;
}

QString StatementBuilder::valueList() const {
    QString out;
    // A flag is used rather than out.isEmpty(), because an empty first literal would otherwise
    // lose the comma after it and shift every later value.
    bool first = true;
    for (const Item& item : m_items) {
        if (item.use == UpdateOnly)
            continue;
        if (!first)
            out += u',';
        first = false;
        out += item.literal;
    }
    return out;
}

QString StatementBuilder::assignmentList() const {
    QString out;
    for (const Item& item : m_items) {
        if (item.use == InsertOnly)
            continue;
        if (!out.isEmpty())
            out += u',';
        out += item.column + u'=' + item.literal;
    }
    return out;
}

// With no items outside UpdateOnly the statement reads "insert into t () values ()".
QString StatementBuilder::insertStatement(const QString& table) const {
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + columnList() +
           QStringLiteral(") values (") + valueList() + u')';
}

QString StatementBuilder::updateStatement(const QString& table, const QString& condition) const {
    // When every item is InsertOnly, or there are none, an empty string comes back, so an UPDATE
    // with nothing to set is never built.
    const QString assignments = assignmentList();
    if (assignments.isEmpty())
        return QString();
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + assignments +
           QStringLiteral(" WHERE ") + condition;
}
