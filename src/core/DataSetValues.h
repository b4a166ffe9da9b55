#pragma once

#include "core/DataSetTypes.h"
#include "core/LocaleSettings.h"

#include <QVariant>

// Conversions between field values and their typed and text forms, and the order of values.
//
// Stored form of a value by field type: the integer types qlonglong, Float, Currency and Bcd
// double, Boolean bool, Date QDate, Time QTime, DateTime QDateTime in UTC holding the wall
// clock, the text types QString (never empty: an empty text is null), Blob QByteArray; null
// is an invalid QVariant.
namespace FieldValues {

// Optional sign and decimal digits, nothing else; false also when it does not fit 64 bits.
bool readInteger(QStringView text, qlonglong* value);

// A typed value as programs hand it over (numbers, bool, QDate/QTime/QDateTime of any time
// spec, QByteArray, QString in C-locale or ISO form) to the stored form. Throws DataSetError
// when it does not fit the field.
QVariant fromVariant(const FieldDef& def, const QVariant& value);

// Text as the user types it (locale numbers and dates, "True"/"False" and their beginnings)
// to the stored form; blank text is null except for text fields. Throws DataSetError.
QVariant fromText(const FieldDef& def, const QString& text, const LocaleSettings& locale);

// The text of a stored value as the field's text reads it: numbers and dates by the locale,
// booleans "True"/"False", null as empty text.
QString toText(FieldType type, const QVariant& stored, const LocaleSettings& locale);

// The stored value as handed out: date-times become local-time QDateTime values with the same
// wall clock, everything else stays as stored.
QVariant toPublic(FieldType type, const QVariant& stored);

// Order of two stored values of one field: null first, texts without letter case first and
// then with it (so only equal texts compare equal unless caseInsensitive is set).
int compare(FieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive = false);

// Stored values of the integer types and of the float types, for hot paths.
inline qlonglong integerOf(const QVariant& v) {
    return *static_cast<const qlonglong*>(v.constData());
}
inline double floatOf(const QVariant& v) {
    return *static_cast<const double*>(v.constData());
}
inline const QString& textOf(const QVariant& v) {
    return *static_cast<const QString*>(v.constData());
}

} // namespace FieldValues
