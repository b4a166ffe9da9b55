#pragma once

#include "core/DataSetTypes.h"
#include "shopdb/BackslashMode.h"

#include <QList>
#include <QString>

#include <optional>

// Columns of a shop numeric type (integers, floats, booleans, auto-increment) take their
// values unquoted; all others take text literals.
bool IsNumericShopColumn(FieldType type);

// Collects (column, literal) pairs of one shop row and gives the column list, the value list
// and the assignment list of its INSERT or UPDATE. Every transfer builds its statements here.
//
//   StatementBuilder row(ctx.backslashMode());
//   row.addLiteral("zaehler", "17");
//   row.addValue("bezeichnung", name, false);     // the shop literal rules
//   row.addLiteral("kfmwg", "17", StatementBuilder::InsertOnly);
//   ctx.exec(kind, Statement::Insert, row.insertStatement("wgruppen"));
class StatementBuilder {
public:
    enum Use { Both, InsertOnly, UpdateOnly };

    explicit StatementBuilder(BackslashMode mode = BackslashMode::Escapes) : m_mode(mode) {}

    // A literal already in its SQL form (a number, NULL, a quoted text).
    void addLiteral(const QString& column, const QString& literal, Use use = Both);
    // A value by the shop literal rules: Text_HTML quoted for text columns, unquoted numbers
    // for numeric ones, NULL when empty.
    void addValue(const QString& column, const QString& value, bool numericColumn, Use use = Both);
    // A text that must arrive as it is, quoted without Text_HTML; empty text stays ''.
    void addQuoted(const QString& column, const QString& text, Use use = Both);
    // A text through Text_HTML in quotes, where empty text stays '' rather than NULL.
    void addText(const QString& column, const QString& text, Use use = Both);

    bool isEmpty() const { return m_items.isEmpty(); }
    bool hasColumn(const QString& column) const; // letter case ignored
    // The literal an insert or an update writes into column; nullopt when it leaves it out.
    std::optional<QString> insertLiteral(const QString& column) const;
    std::optional<QString> updateLiteral(const QString& column) const;
    void clear() { m_items.clear(); }
    BackslashMode mode() const { return m_mode; }

    // "a,b,c" of the insert columns.
    QString columnList() const;
    // "1,'x',NULL" in the same order.
    QString valueList() const;
    // "a=1,b='x'" of the update columns.
    QString assignmentList() const;

    // "insert into table (columns) values (values)".
    QString insertStatement(const QString& table) const;
    // "UPDATE table SET assignments WHERE condition"; empty when nothing is assigned.
    QString updateStatement(const QString& table, const QString& condition) const;

private:
    struct Item {
        QString column;
        QString literal;
        Use use;
    };
    QList<Item> m_items;
    BackslashMode m_mode;
};
