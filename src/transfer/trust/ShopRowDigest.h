#pragma once

#include "shopdb/BackslashMode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A shop value as text; no value stands for SQL NULL.
using ShopValue = std::optional<QString>;

// What a shop column's type makes of the values written into it.
struct ShopColumnType {
    enum Class { Integer, Decimal, Float, Double, Char, Text, Date, DateTime, Other };
    QString name; // lower case
    Class type = Other;
    int scale = 0;   // digits after the point (Decimal)
    int length = -1; // characters a CHAR or VARCHAR column keeps; -1 for no limit

    // From a column's name and its type as "SHOW COLUMNS" gives it ("decimal(12,2)").
    static ShopColumnType parse(const QString& name, const QString& typeText);
    // The value as the column holds it, in one canonical text: numbers at the column's scale,
    // dates as "yyyy-MM-dd", texts cut to the column's length. Two values the column stores
    // alike give the same text.
    QString normalized(const ShopValue& value) const;
};

// One INSERT, UPDATE or DELETE of a single table read back into its parts: the columns with
// the values their literals stand for, and the condition. Literals are read as the server reads
// them in the given backslash mode; a value that is no plain literal (an expression) makes the
// statement unreadable.
struct ShopWrite {
    enum Kind { None, Insert, Update, Delete };
    Kind kind = None;
    QString table;                           // lower case
    QString condition;                       // the WHERE text, empty for none
    QList<QPair<QString, ShopValue>> values; // column names in lower case
    // Where each value's literal stands in the statement, in the order of values.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        bool quoted = false; // a quoted text, not a number or a word
    };
    QList<Span> spans;
    bool readable = true; // every value was a plain literal

    static ShopWrite parse(const QString& sql, BackslashMode mode);
    // The key the condition names when it is exactly "keyColumn=<whole number>".
    std::optional<qint64> conditionKey(const QString& keyColumn) const;
    // The value given for column, if any.
    const ShopValue* value(const QString& column) const;
};

// A 64-bit digest of one column's normalized value. A row's digest is the sum of its
// columns' digests, so the order of the columns does not matter and rows written by
// several statements on different columns add up.
quint64 ColumnDigest(const QString& column, const QString& normalizedValue);

// The statement with every quoted text of an INSERT or UPDATE of a single row cut to the width
// its column has (table -> column -> width, lower case), counted as the shop stores it: after
// "´" became "&acute;" (ShopStatementText). A cut never splits a character, a pair of
// apostrophes or a "<br>". Each value cut adds a line to notes. Other statements, unknown
// columns and statements whose values are not all plain literals are left as they are.
QString FitTextsToWidths(const QString& sql, BackslashMode mode,
                         const QHash<QString, QHash<QString, int>>& widths, QStringList* notes);
