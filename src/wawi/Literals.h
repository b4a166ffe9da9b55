#pragma once

#include "core/DataSetTypes.h"
#include "wawi/SqlDialect.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class Field;
class QMetaObject;
class QObject;

// One key or range value as callers pass it to FindKey, SetRange and the like, tagged with
// its kind: the kind decides how the value is written and whether an empty one means NULL.
struct ConstValue {
    enum class Kind {
        Integer,
        Int64,
        Boolean,
        Char,
        WideChar,
        Float,
        Currency,
        ShortString,
        AnsiString,
        WideString,
        UnicodeString,
        PChar,
        PWideChar,
        Variant,
        Object,
        Class,
    };

    Kind kind = Kind::UnicodeString;
    QVariant value;

    ConstValue(int v) : kind(Kind::Integer), value(v) {}
    ConstValue(qint64 v) : kind(Kind::Int64), value(v) {}
    ConstValue(bool v) : kind(Kind::Boolean), value(v) {}
    ConstValue(double v) : kind(Kind::Float), value(v) {}
    ConstValue(char v) : kind(Kind::Char), value(QString(QChar::fromLatin1(v))) {}
    ConstValue(QChar v) : kind(Kind::WideChar), value(QString(v)) {}
    ConstValue(const char* v) : kind(Kind::PChar), value(QString::fromUtf8(v)) {}
    ConstValue(const QString& v) : kind(Kind::UnicodeString), value(v) {}
    ConstValue(const QObject* object);
    ConstValue(const QMetaObject* metaObject);

    static ConstValue currency(double amount);
    static ConstValue ansiString(const QString& text);
    static ConstValue variant(const QVariant& v);

private:
    ConstValue(Kind k, QVariant v) : kind(k), value(std::move(v)) {}
};

using ConstValues = QList<ConstValue>;

// The plain text of values[index] by its kind (numbers by the locale, booleans 1/0), neither
// escaped nor normalised; empty when index is beyond the list.
QString ConstValueText(const ConstValues& values, int index, const SqlDialect& dialect);

// The value text of values[index] for the server, escaped but not quoted (empty when index is
// beyond the list). An empty value is "NULL" except for the short, ANSI and PChar kinds; text
// kinds go through NormalizeDateText when normalizeDates is set.
QString ConstSqlValue(const ConstValues& values, int index, bool normalizeDates,
                      const SqlDialect& dialect);

// Date and time texts typed in the locale's form ("12.03.2015", "12:30:00") in the server's
// neutral form; everything else unchanged. Only with the neutral forms in force.
QString NormalizeDateText(const QString& text, const SqlDialect& dialect);

// The locale's date reading, then "d.m.y", "m/d/y" or "d/m/y", "y-m-d" by the separator found.
bool TextToDateTolerant(const QString& text, const LocaleSettings& locale, QDate* date);

// Days since 1899-12-30 with the time of day as fraction: the scale on which the date rules
// decide between dates, times and both.
double DateTimeValue(const QDateTime& dateTime);

// Text with the quote doubled (and on MySQL the backslash doubled), so that inside single
// quotes it can never end the literal.
QString EscapeSqlText(const QString& text, const SqlDialect& dialect);

// The quote character values of a field type are written with: "'" for texts, dates and
// times; empty for numbers, booleans and blobs.
QString QuoteForFieldType(FieldType type);

// A value meant to be written bare that is not a plain number (nor NULL, nor empty) is put
// in quotes all the same, so that it stays a value whatever its text.
QString SafeQuote(const QString& quote, const QString& value);

// The literal of a field value for INSERT, UPDATE and the change log: NULL for empty, dates
// in the server's neutral form where needed, escaped, quoted by type; on MySQL double quotes
// inside a text are spliced in through CONCAT and CHAR(34).
QString FieldSqlValue(FieldType type, const QVariant& stored, const SqlDialect& dialect);
// The same for the current value of a field of an open data set.
QString FieldSqlValue(const Field& field, const SqlDialect& dialect);
