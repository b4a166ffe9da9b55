#pragma once

#include "wawi/SqlDialect.h"

#include <QString>
#include <QStringList>

#include <functional>

// Statement building of the merchandise-management tables: the ordinary open, ranges and key
// seeks turned into SELECT statements with WHERE and ORDER BY over the current index. Pure
// text work; the table supplies its SQL parts, key fields, value texts and field quotes.

// The character that ends a range value in the desktop-table conventions (begins with,
// contains, no condition).
inline constexpr char16_t kRangeEnd = 127;

// The SQL parts a table keeps beside its name; every statement it builds starts from them.
struct TableSql {
    QString SQL_SELECT;
    QString SQL_SELECT_TABNAME;
    QString SQL_WHERE;
    QString SQL_WHERE_LOGIG = QStringLiteral("AND");
    QString SQL_ORDER;
    QString SQL_ARTIN;
    QStringList SQL_FULLTEXT;
    bool NoMandant = false;
};

// "SELECT * FROM <table>" (or SQL_SELECT), the table reference and the prefix "[<ref>]." that
// key fields get when the statement joins.
struct StatementStart {
    QString statement;
    QString tableRef;
    QString prefix;
};
// tableName as configured, "Artikel.DB".
StatementStart BuildStatementStart(const QString& tableName, const TableSql& sql);

// "a;b" or "a,b" → "[a],[b]" (unchanged when it already holds brackets) and back to "a,b".
QString BracketedKeyFields(const QString& fields);
QString PlainKeyFields(const QString& fields);

// " ORDER BY " + the bracketed key fields (each with the prefix) or SQL_ORDER; nothing for
// "<<" or an empty list.
QString OrderByClause(const TableSql& sql, const QString& bracketedKeyFields,
                      const QString& prefix);

// The statement of an ordinary open before row limit and bracket rewrite. masterFields empty
// means no master link; keyFields are the index key fields, not bracketed.
QString BuildOpenStatement(const QString& tableName, const TableSql& sql, const QString& keyFields,
                           const QString& masterFields, ServerType serverType);

// The quote a value of a field is written with (fbegrenz).
using FieldQuote = std::function<QString(const QString& field, const QString& value)>;

// What a range or key seek is built from: key fields (";"-separated, not bracketed), the value
// texts already converted and escaped, the quote of each field, and the first field of the
// table for a table without index information.
struct KeyStatementInput {
    QString keyFields;
    QStringList startValues;
    QStringList endValues; // SetRange only; a missing end equals its start
    FieldQuote quote;
    QString firstFieldName;
    // Key seek only: the last value matches the beginning of its field (GotoNearest).
    bool lastBeginsWith = false;
};

// The conditions of a range over the key fields, joined with " AND " (empty when none).
QString RangeConditions(const TableSql& sql, const KeyStatementInput& in, const QString& prefix,
                        ServerType serverType);
// The whole range statement, ORDER BY and MySQL rewrite included.
QString BuildRangeStatement(const QString& tableName, const TableSql& sql,
                            const KeyStatementInput& in, ServerType serverType);
// The whole key-seek statement: equality on each key field.
QString BuildKeySeekStatement(const QString& tableName, const TableSql& sql,
                              const KeyStatementInput& in, ServerType serverType);

// Cuts the statement just before its first "where" (any case); without one, unchanged.
QString CutBeforeWhere(const QString& statement);
// Cuts the statement just before its first "order by" (any case).
QString CutBeforeOrderBy(const QString& statement);
// Cuts before "where", or without one before "order by".
QString CutBeforeWhereOrOrder(const QString& statement);
