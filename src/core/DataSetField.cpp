/*
 * Reads and writes one column of its DataSet's current record, converting between the stored form
 * and public QVariant, text, integer, float, boolean and date values. Every read goes through
 * m_dataSet->currentValue(m_index), and every write calls checkWritable before setCurrentValue, so
 * conversion lives in FieldValues and record state lives in the DataSet. Display and edit text
 * apply the numeric formats held on the field, and setEditText removes digit grouping so that
 * formatted edit text can be typed back. Conversions that cannot be done throw DataSetError.
 */
#include "core/DataSet.h"

#include "core/DataSetValues.h"

#include <cmath>

namespace {

// Never returns, so switch defaults that call it need no return after it; the message names the
// field and the kind it was read as.
[[noreturn]] void cannotRead(const QString& field, const char* kind) {
    throw DataSetError(QStringLiteral("Feld '%1' kann nicht als %2 gelesen werden")
                           .arg(field, QString::fromLatin1(kind)));
}

// Removes thousands separators that group digits properly ("1.234,50"), so that text shown
// by an edit format can be typed back; anything else is left for the number reader to refuse.
QString withoutGrouping(const QString& text, QChar separator) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != separator) {
            out += text[i];
            continue;
        }
        // A separator counts as grouping only with a digit before it and exactly three digits
        // after it. In "1.234,50" with '.', the separator has '1' before and "234" then ',' after,
        // giving "1234,50"; in "1.2345" the fourth digit refuses the grouping.
        const bool grouped = i > 0 && text[i - 1].isDigit() && i + 3 < text.size() &&
                             text[i + 1].isDigit() && text[i + 2].isDigit() &&
                             text[i + 3].isDigit() &&
                             (i + 4 == text.size() || !text[i + 4].isDigit());
        // One misplaced separator returns the whole input unchanged rather than a partly stripped
        // copy, so the number reader sees what was typed.
        if (!grouped)
            return text;
    }
    return out;
}

} // namespace

Field::Field(DataSet* dataSet, int index, FieldDef def)
    : m_dataSet(dataSet), m_index(index), m_def(std::move(def)),
      m_readOnly(m_def.type == FieldType::AutoInc) {}

QVariant Field::value() const {
    return FieldValues::toPublic(type(), m_dataSet->currentValue(m_index));
}

// checkWritable runs before conversion, and a conversion error from fromVariant propagates before
// setCurrentValue, leaving the current value as it was.
void Field::setValue(const QVariant& value) {
    m_dataSet->checkWritable(m_index);
    m_dataSet->setCurrentValue(m_index, FieldValues::fromVariant(m_def, value));
}

bool Field::isNull() const {
    return !m_dataSet->currentValue(m_index).isValid();
}

void Field::clear() {
    setValue(QVariant());
}

QString Field::asString() const {
    return FieldValues::toText(type(), m_dataSet->currentValue(m_index), m_dataSet->locale());
}

// Text is parsed with the data set's locale, so decimal and date separators must follow its
// settings.
void Field::setAsString(const QString& text) {
    m_dataSet->checkWritable(m_index);
    m_dataSet->setCurrentValue(m_index, FieldValues::fromText(m_def, text, m_dataSet->locale()));
}

// Null reads as 0. Float, Currency and Bcd round half away from zero (2.5 gives 3, -2.5 gives -3),
// and magnitudes above 9.2e18 throw because they would pass the qint64 limit near 9.22e18. Text
// types are parsed as if the field were LargeInt.
qint64 Field::asInteger() const {
    const QVariant v = m_dataSet->currentValue(m_index);
    if (!v.isValid())
        return 0;
    if (IsIntegerType(type()))
        return FieldValues::integerOf(v);
    switch (type()) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: {
        const double d = std::round(FieldValues::floatOf(v));
        if (std::fabs(d) > 9.2e18)
            cannotRead(name(), "Integer");
        return qint64(d);
    }
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return FieldValues::integerOf(FieldValues::fromText(
            FieldDef(name(), FieldType::LargeInt), FieldValues::textOf(v), m_dataSet->locale()));
    default:
        cannotRead(name(), "Integer");
    }
}

void Field::setAsInteger(qint64 value) {
    setValue(QVariant(qlonglong(value)));
}

// Null reads as 0. Integer types widen to double, text types are parsed as a Float field with the
// locale, and the remaining types, Boolean among them, throw.
double Field::asFloat() const {
    const QVariant v = m_dataSet->currentValue(m_index);
    if (!v.isValid())
        return 0;
    if (IsIntegerType(type()))
        return double(FieldValues::integerOf(v));
    switch (type()) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
        return FieldValues::floatOf(v);
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return FieldValues::floatOf(FieldValues::fromText(
            FieldDef(name(), FieldType::Float), FieldValues::textOf(v), m_dataSet->locale()));
    default:
        cannotRead(name(), "Gleitkommazahl");
    }
}

void Field::setAsFloat(double value) {
    setValue(QVariant(value));
}

// Null reads as false, and numbers are true when non-zero. Text is true when its first character
// is T or Y in either case, so "yes" and "true" give true and "1" gives false.
bool Field::asBoolean() const {
    const QVariant v = m_dataSet->currentValue(m_index);
    if (!v.isValid())
        return false;
    if (IsIntegerType(type()))
        return FieldValues::integerOf(v) != 0;
    switch (type()) {
    case FieldType::Boolean:
        return v.toBool();
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
        return FieldValues::floatOf(v) != 0;
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo: {
        const QChar c = FieldValues::textOf(v).at(0).toUpper();
        return c == u'T' || c == u'Y';
    }
    default:
        cannotRead(name(), "Boolean");
    }
}

void Field::setAsBoolean(bool value) {
    setValue(QVariant(value));
}

// Null gives an invalid QDateTime. A Date becomes that day at midnight, a Time is placed on
// ZeroDate(), and text is parsed as a DateTime field with the locale.
QDateTime Field::asDateTime() const {
    const QVariant v = m_dataSet->currentValue(m_index);
    if (!v.isValid())
        return QDateTime();
    switch (type()) {
    case FieldType::Date:
        return QDateTime(v.toDate(), QTime(0, 0));
    case FieldType::Time:
        return QDateTime(ZeroDate(), v.toTime());
    case FieldType::DateTime:
        return FieldValues::toPublic(type(), v).toDateTime();
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return FieldValues::toPublic(FieldType::DateTime,
                                     FieldValues::fromText(FieldDef(name(), FieldType::DateTime),
                                                           FieldValues::textOf(v),
                                                           m_dataSet->locale()))
            .toDateTime();
    default:
        cannotRead(name(), "Datum");
    }
}

void Field::setAsDateTime(const QDateTime& value) {
    setValue(QVariant(value));
}

// Calculated fields and states other than Edit have no separate old value: Insert gives null and
// any other state gives the current value. In Edit the cell of row m_current is read directly
// through storageOf, bypassing currentValue.
QVariant Field::oldValue() const {
    const DataSet& ds = *m_dataSet;
    if (isCalculated() || ds.m_state != DataSetState::Edit)
        return ds.m_state == DataSetState::Insert ? QVariant() : value();
    return FieldValues::toPublic(type(), ds.cell(ds.m_current, ds.storageOf(m_index)));
}

// Callers pass only non-null values of numeric fields. Integer types convert through integerOf and
// the rest through floatOf before the locale formats the number.
QString Field::formatted(const QString& format, const QVariant& stored) const {
    const double number = IsIntegerType(type()) ? double(FieldValues::integerOf(stored))
                                                : FieldValues::floatOf(stored);
    return m_dataSet->locale().formatFloat(format, number);
}

QString Field::displayTextFor(const QVariant& stored) const {
    if (stored.isValid() && isNumeric() && !m_displayFormat.isEmpty())
        return formatted(m_displayFormat, stored);
    return FieldValues::toText(type(), stored, m_dataSet->locale());
}

QString Field::displayText() const {
    return displayTextFor(m_dataSet->currentValue(m_index));
}

QString Field::editText() const {
    const QVariant stored = m_dataSet->currentValue(m_index);
    // An empty edit format falls back to the display format, so a field with only a display format
    // edits in that same format.
    const QString& format = m_editFormat.isEmpty() ? m_displayFormat : m_editFormat;
    if (stored.isValid() && isNumeric() && !format.isEmpty())
        return formatted(format, stored);
    return FieldValues::toText(type(), stored, m_dataSet->locale());
}

// Grouping is stripped only for numeric fields whose two separators differ, because otherwise a
// separator could not be told apart from the decimal point. Only that branch trims surrounding
// spaces.
void Field::setEditText(const QString& text) {
    const LocaleSettings& locale = m_dataSet->locale();
    if (isNumeric() && locale.thousandSeparator != locale.decimalSeparator)
        setAsString(withoutGrouping(text.trimmed(), locale.thousandSeparator));
    else
        setAsString(text);
}

// Null pointers and non-numeric fields are ignored. The same format serves display and edit, so
// editText shows what displayText shows.
void ApplyNumberFormat(Field* field, const QString& format) {
    if (!field || !field->isNumeric())
        return;
    field->setDisplayFormat(format);
    field->setEditFormat(format);
}

// Any state other than Browse returns true without calling edit. From Browse, a DataSetError from
// edit gives false, and success is judged by the state reached afterwards.
bool EnsureEdit(DataSet& dataSet) {
    if (dataSet.state() != DataSetState::Browse)
        return true;
    try {
        dataSet.edit();
    } catch (const DataSetError&) {
        return false;
    }
    return dataSet.state() == DataSetState::Edit || dataSet.state() == DataSetState::Insert;
}
