/*
 * Checks and converts field values between what callers pass in (variants or locale text), what
 * DataSet stores and what it hands back out. fromVariant and fromText both normalise per
 * FieldType: they check integer ranges, round Bcd values, truncate String values and check date
 * years. Bad input raises a DataSetError naming the field. An invalid QVariant is the stored null:
 * null variants, empty text and, outside text fields, blank text all become one. toText, toPublic
 * and compare read stored values back, and compare sorts nulls first.
 */
#include "core/DataSetValues.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

bool IsIntegerType(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

bool IsNumericType(FieldType type) {
    return IsIntegerType(type) || type == FieldType::Float || type == FieldType::Currency ||
           type == FieldType::Bcd;
}

bool IsTextType(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FormattedMemo;
}

namespace FieldValues {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw DataSetError(message);
}

// "'abc' ist kein gültiger Integerwert (Feld 'zahl')"
[[noreturn]] void invalid(const QString& text, const char* what, const FieldDef& def) {
    // The message is built from the offending text, a description of what was expected and the
    // field name.
    fail(QStringLiteral("'%1' ist %2 (Feld '%3')").arg(text, QString::fromUtf8(what), def.name));
}

// Only SmallInt, Word, Integer and AutoInc get a narrower range, and every other type keeps the
// full qlonglong range. For example, -1 for a Word field fails with the range 0 to 65535.
void checkRange(const FieldDef& def, qlonglong v) {
    qlonglong low = std::numeric_limits<qlonglong>::min();
    qlonglong high = std::numeric_limits<qlonglong>::max();
    switch (def.type) {
    case FieldType::SmallInt:
        low = -32768;
        high = 32767;
        break;
    case FieldType::Word:
        low = 0;
        high = 65535;
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
        break;
    default:
        break;
    }
    if (v < low || v > high)
        fail(QStringLiteral("%1 ist kein gültiger Wert für Feld '%2'. Der erlaubte Bereich ist "
                            "%3 bis %4")
                 .arg(v)
                 .arg(def.name)
                 .arg(low)
                 .arg(high));
}

QVariant integerValue(const FieldDef& def, qlonglong v) {
    checkRange(def, v);
    return QVariant(v);
}

// NaN and infinities are rejected. A Bcd value is rounded to size decimals, with size clamped to
// 0..18. For example, size 2 turns 3.14159 into round(314.159)/100 = 3.14.
QVariant floatValue(const FieldDef& def, double v) {
    if (!std::isfinite(v))
        fail(QStringLiteral("Feld '%1' kann keinen unendlichen Wert aufnehmen").arg(def.name));
    if (def.type == FieldType::Bcd) {
        const double scale = std::pow(10.0, std::clamp(def.size, 0, 18));
        v = std::round(v * scale) / scale;
    }
    return QVariant(v);
}

// Empty text becomes null. Only String fields with a positive size are cut, silently: size 3 turns
// "abcdef" into "abc". Memo fields are never cut.
QVariant textValue(const FieldDef& def, QString text) {
    if (text.isEmpty())
        return QVariant();
    if (def.type == FieldType::String && def.size > 0 && text.size() > def.size)
        text.truncate(def.size);
    return QVariant(std::move(text));
}

// Only years 1 to 9999 count as valid.
bool validDate(const QDate& d) {
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

// The value shown in an error message is formatted only when there is an error: bulk loads
// of dates pass here for every cell.
QVariant dateValue(const FieldDef& def, const QDate& d, const QVariant& shown) {
    if (!validDate(d))
        invalid(shown.toString(), "kein gültiges Datum", def);
    return QVariant(d);
}

QVariant dateTimeValue(const FieldDef& def, const QDate& d, const QTime& t, const QVariant& shown) {
    if (!validDate(d) || !t.isValid())
        invalid(shown.toString(), "kein gültiges Datum und Zeit", def);
    // The date and time are kept as given, with a UTC time spec, and toPublic and toText later
    // drop that spec again.
    return QVariant(QDateTime(d, t, Qt::UTC));
}

// Accepts any non-empty prefix of "true" or "false", ignoring case. So "t", "TR" and "F" are
// accepted, while "yes" and "1" are not.
bool booleanFromText(const QString& text, bool* value) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (QStringLiteral("true").startsWith(t, Qt::CaseInsensitive)) {
        *value = true;
        return true;
    }
    if (QStringLiteral("false").startsWith(t, Qt::CaseInsensitive)) {
        *value = false;
        return true;
    }
    return false;
}

// Tries ISO 8601 with milliseconds, then "yyyy-MM-dd HH:mm:ss", then a date alone at midnight. It
// returns an invalid QDateTime when none of these match.
QDateTime isoDateTime(const QString& text) {
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

} // namespace

// Reads an optional sign and 1 to 19 digits without trimming, and returns false for "", "+" or any
// other character. Nineteen digits cannot overflow quint64. A negative value may reach max + 1, so
// "-9223372036854775808" is accepted, and the unsigned 0 - v gives that value's bit pattern.
bool readInteger(QStringView text, qlonglong* value) {
    const bool negative = !text.isEmpty() && text[0] == u'-';
    const QStringView digits = text.mid(!text.isEmpty() && (negative || text[0] == u'+') ? 1 : 0);
    if (digits.isEmpty() || digits.size() > 19)
        return false;
    quint64 v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    const quint64 limit = quint64(std::numeric_limits<qlonglong>::max()) + (negative ? 1 : 0);
    if (v > limit)
        return false;
    *value = negative ? qlonglong(0 - v) : qlonglong(v);
    return true;
}

// Chooses the parse by the target field type and the variant's own type.
QVariant fromVariant(const FieldDef& def, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.metaType().id();
    const bool isString = id == QMetaType::QString;
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        if (id == QMetaType::Bool)
            return QVariant(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        return textValue(def, value.toString());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc: {
        qlonglong v = 0;
        if (isString) {
            if (!readInteger(QStringView(value.toString()).trimmed(), &v))
                invalid(value.toString(), "kein gültiger Integerwert", def);
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // A double must be finite, whole and within ±9.2e18, so the cast below stays in range.
            // For example, 2.5 fails here.
            if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18)
                fail(QStringLiteral("%1 ist kein gültiger Integerwert (Feld '%2')")
                         .arg(d)
                         .arg(def.name));
            v = qlonglong(d);
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("Ungültiger Wert für Integerfeld '%1'").arg(def.name));
        }
        return integerValue(def, v);
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: {
        bool ok = false;
        const double d = isString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            invalid(value.toString(), "kein gültiger Gleitkommawert", def);
        return floatValue(def, d);
    }
    case FieldType::Boolean: {
        if (isString) {
            const QString t = value.toString().trimmed().toLower();
            // A string must be exactly true, false, 1 or 0 after trimming and lowering, which is
            // stricter than fromText's prefix rule.
            if (t == u"true" || t == u"1")
                return QVariant(true);
            if (t == u"false" || t == u"0")
                return QVariant(false);
            invalid(value.toString(), "kein gültiger boolescher Wert", def);
        }
        // Non-string variants go through QVariant's own bool conversion.
        if (!value.canConvert<bool>())
            fail(QStringLiteral("Ungültiger Wert für boolesches Feld '%1'").arg(def.name));
        return QVariant(value.toBool());
    }
    case FieldType::Date: {
        QDate d;
        if (id == QMetaType::QDate)
            d = value.toDate();
        else if (id == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else if (isString)
            d = isoDateTime(value.toString()).date();
        // A variant of any other type leaves d null, and dateValue then rejects it.
        return dateValue(def, d, value);
    }
    case FieldType::Time: {
        QTime t;
        if (id == QMetaType::QTime)
            t = value.toTime();
        else if (id == QMetaType::QDateTime)
            t = value.toDateTime().time();
        else if (isString)
            t = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        // Time strings are read only as ISO 8601, and other variant types fail here.
        if (!t.isValid())
            invalid(value.toString(), "keine gültige Zeit", def);
        return QVariant(t);
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (id == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else if (isString)
            dt = isoDateTime(value.toString());
        return dateTimeValue(def, dt.date(), dt.time(), value);
    }
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return value.toByteArray().isEmpty() ? QVariant() : value;
        return fromText(def, value.toString(), LocaleSettings());
    }
    return QVariant();
}

// Text fields keep their text untrimmed, and Blob takes its Latin-1 bytes. For every other type,
// blank text means null, and floats, dates and times are read through the locale's parsers.
QVariant fromText(const FieldDef& def, const QString& text, const LocaleSettings& locale) {
    if (IsTextType(def.type))
        return textValue(def, text);
    if (def.type == FieldType::Blob)
        return text.isEmpty() ? QVariant() : QVariant(text.toLatin1());
    if (text.trimmed().isEmpty())
        return QVariant();
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc: {
        qlonglong v = 0;
        if (!readInteger(QStringView(text).trimmed(), &v))
            invalid(text, "kein gültiger Integerwert", def);
        return integerValue(def, v);
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: {
        double v = 0;
        if (!locale.readFloat(text, &v))
            invalid(text, "kein gültiger Gleitkommawert", def);
        return floatValue(def, v);
    }
    case FieldType::Boolean: {
        bool v = false;
        if (!booleanFromText(text, &v))
            invalid(text, "kein gültiger boolescher Wert", def);
        return QVariant(v);
    }
    case FieldType::Date: {
        QDate d;
        if (!locale.readDate(text, &d))
            invalid(text, "kein gültiges Datum", def);
        return dateValue(def, d, text);
    }
    case FieldType::Time: {
        QTime t;
        if (!locale.readTime(text, &t))
            invalid(text, "keine gültige Zeit", def);
        return QVariant(t);
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (!locale.readDateTime(text, &dt))
            invalid(text, "kein gültiges Datum und Zeit", def);
        return dateTimeValue(def, dt.date(), dt.time(), text);
    }
    default:
        return QVariant();
    }
}

// Null gives an empty string.
QString toText(FieldType type, const QVariant& stored, const LocaleSettings& locale) {
    if (!stored.isValid())
        return QString();
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return textOf(stored);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return QString::number(integerOf(stored));
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
        return locale.floatText(floatOf(stored));
    case FieldType::Boolean:
        return stored.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return locale.dateText(stored.toDate());
    case FieldType::Time:
        return locale.timeText(stored.toTime());
    case FieldType::DateTime: {
        const QDateTime dt = stored.toDateTime();
        // The UTC spec is dropped so the locale formats the stored date and time unchanged.
        return locale.dateTimeText(QDateTime(dt.date(), dt.time()));
    }
    case FieldType::Blob:
        return QString::fromLatin1(stored.toByteArray());
    }
    return QString();
}

// Only DateTime is changed: the same date and time come back without the UTC spec.
QVariant toPublic(FieldType type, const QVariant& stored) {
    if (type == FieldType::DateTime && stored.isValid()) {
        const QDateTime dt = stored.toDateTime();
        return QVariant(QDateTime(dt.date(), dt.time()));
    }
    return stored;
}

// Returns -1, 0 or 1, and a null sorts before any value. Text is compared ignoring case first. A
// tie is then broken case-sensitively unless caseInsensitive is set, so "abc" and "ABC" are equal
// only in that mode.
int compare(FieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive) {
    const bool aNull = !a.isValid();
    const bool bNull = !b.isValid();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo: {
        const QString& x = textOf(a);
        const QString& y = textOf(b);
        const int ci = x.compare(y, Qt::CaseInsensitive);
        if (ci != 0 || caseInsensitive)
            return ci < 0 ? -1 : (ci > 0 ? 1 : 0);
        const int cs = x.compare(y, Qt::CaseSensitive);
        return cs < 0 ? -1 : (cs > 0 ? 1 : 0);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return order(integerOf(a), integerOf(b));
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
        return order(floatOf(a), floatOf(b));
    case FieldType::Boolean:
        return order(a.toBool(), b.toBool());
    case FieldType::Date:
        return order(a.toDate().toJulianDay(), b.toDate().toJulianDay());
    case FieldType::Time:
        return order(a.toTime().msecsSinceStartOfDay(), b.toTime().msecsSinceStartOfDay());
    case FieldType::DateTime:
        // Date-times are ordered by milliseconds since the epoch.
        return order(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case FieldType::Blob: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

} // namespace FieldValues
