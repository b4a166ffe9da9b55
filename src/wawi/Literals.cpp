/*
 * Turns key values and field values into SQL literal text for one dialect. ConstValue tags each
 * value with a kind, and valueText renders it by that kind through the locale. ConstSqlValue then
 * escapes the text, maps empty text to NULL and can put date texts into neutral form.
 * FieldSqlValue goes from a typed stored value to a finished, quoted literal. DateTimeValue puts
 * dates on a day-number scale, and NormalizeDateText and FieldSqlValue use that scale to choose
 * between writing a date, a time or both.
 */
#include "wawi/Literals.h"

#include "core/DataSet.h"
#include "core/DataSetValues.h"

#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>

#include <cmath>

// Only the class name is kept as the value; a null object gives an empty text.
ConstValue::ConstValue(const QObject* object)
    : kind(Kind::Object),
      value(QString::fromLatin1(object ? object->metaObject()->className() : "")) {}

ConstValue::ConstValue(const QMetaObject* metaObject)
    : kind(Kind::Class), value(QString::fromLatin1(metaObject ? metaObject->className() : "")) {}

ConstValue ConstValue::currency(double amount) {
    return ConstValue(Kind::Currency, amount);
}

ConstValue ConstValue::ansiString(const QString& text) {
    return ConstValue(Kind::AnsiString, text);
}

ConstValue ConstValue::variant(const QVariant& v) {
    return ConstValue(Kind::Variant, v);
}

namespace {

using Kind = ConstValue::Kind;

// The kinds that NormalizeDateText may rewrite in ConstSqlValue.
bool isTextKind(Kind kind) {
    return kind == Kind::ShortString || kind == Kind::AnsiString || kind == Kind::UnicodeString ||
           kind == Kind::PChar;
}

// Kinds whose empty value stays empty instead of becoming NULL.
bool keepsEmpty(Kind kind) {
    return kind == Kind::ShortString || kind == Kind::AnsiString || kind == Kind::PChar;
}

// Floating values, dates and times follow the locale's forms, and booleans become "True" or
// "False"; any other type uses QVariant's own text.
QString variantText(const QVariant& v, const LocaleSettings& locale) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return locale.floatText(v.toDouble());
    case QMetaType::QDate:
        return locale.dateText(v.toDate());
    case QMetaType::QTime:
        return locale.timeText(v.toTime());
    case QMetaType::QDateTime:
        return locale.dateTimeText(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

// Booleans become 1 or 0 here, not the "True"/"False" that variantText gives a Variant holding a
// bool.
QString valueText(const ConstValue& v, const LocaleSettings& locale) {
    switch (v.kind) {
    case Kind::Integer:
    case Kind::Int64:
        return QString::number(v.value.toLongLong());
    case Kind::Boolean:
        return v.value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Float:
        return locale.floatText(v.value.toDouble());
    case Kind::Currency:
        // Currency keeps four decimals.
        return locale.floatText(std::round(v.value.toDouble() * 10000.0) / 10000.0);
    case Kind::Variant:
        return variantText(v.value, locale);
    default:
        return v.value.toString();
    }
}

QString neutralDate(const QDate& date, bool mySql) {
    return date.toString(mySql ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd"));
}

QString neutralDateTime(const QDateTime& dt, bool mySql) {
    return neutralDate(dt.date(), mySql) + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

QString hexLiteral(const QByteArray& bytes, const SqlDialect& dialect) {
    const QString hex = QString::fromLatin1(bytes.toHex());
    if (dialect.isMySql())
        return QStringLiteral("X'") + hex + u'\'';
    return QStringLiteral("0x") + hex;
}

} // namespace

// For example, 1900-01-01 12:00 gives 2 days plus 0.5, so 2.5; 1899-12-29 06:00 gives -1 - 0.25 =
// -1.25, not -0.75.
double DateTimeValue(const QDateTime& dateTime) {
    const double days = double(QDate(1899, 12, 30).daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // A date before the zero date counts its time away from zero, as the old scale did.
    return days < 0 ? days - fraction : days + fraction;
}

// O'Brien becomes O''Brien; on MySQL a\b also becomes a\\b.
QString EscapeSqlText(const QString& text, const SqlDialect& dialect) {
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    if (dialect.isMySql())
        s.replace(u'\\', QStringLiteral("\\\\"));
    return s;
}

QString ConstValueText(const ConstValues& values, int index, const SqlDialect& dialect) {
    if (index < 0 || index >= values.size())
        return QString();
    return valueText(values[index], dialect.locale);
}

// An out-of-range index gives an empty string, which the caller cannot tell apart from a kept
// empty value.
QString ConstSqlValue(const ConstValues& values, int index, bool normalizeDates,
                      const SqlDialect& dialect) {
    if (index < 0 || index >= values.size())
        return QString();
    const ConstValue& v = values[index];
    QString text = EscapeSqlText(valueText(v, dialect.locale), dialect);
    // Escaping never empties a non-empty text, so this test still sees the caller's value. Short,
    // ANSI and PChar kinds return an empty string rather than NULL.
    if (text.isEmpty())
        return keepsEmpty(v.kind) ? QString() : QStringLiteral("NULL");
    if (isTextKind(v.kind) && normalizeDates && dialect.neutralForms())
        text = NormalizeDateText(text, dialect);
    return text;
}

// Tries the locale first. For example, "12.03.2015" then reads as day 12, month 3, year 2015.
// Every part must be an integer and the date must be valid, or the result is false and date is
// left unchanged.
bool TextToDateTolerant(const QString& text, const LocaleSettings& locale, QDate* date) {
    if (locale.readDate(text, date))
        return true;
    QStringList parts;
    int day = 0, month = 0, year = 0;
    if (text.contains(u'.')) {
        parts = SplitText(text, QStringLiteral("."), 10);
        day = 0, month = 1, year = 2;
    } else if (text.contains(u'/')) {
        parts = SplitText(text, QStringLiteral("/"), 10);
        // The locale's own order has just failed, so try the other one.
        if (locale.shortDateFormat.startsWith(u'd'))
            month = 0, day = 1, year = 2;
        else
            day = 0, month = 1, year = 2;
    } else if (text.contains(u'-')) {
        parts = SplitText(text, QStringLiteral("-"), 10);
        year = 0, month = 1, day = 2;
    } else {
        return false;
    }
    if (parts.size() < 3)
        return false;
    bool okDay = false, okMonth = false, okYear = false;
    const QDate result(parts[year].trimmed().toInt(&okYear), parts[month].trimmed().toInt(&okMonth),
                       parts[day].trimmed().toInt(&okDay));
    if (!okDay || !okMonth || !okYear || !result.isValid())
        return false;
    *date = result;
    return true;
}

QString NormalizeDateText(const QString& text, const SqlDialect& dialect) {
    // Only texts longer than four characters that start with a digit and hold exactly two dots or
    // exactly two colons are considered. Anything else comes back unchanged.
    if (!dialect.neutralForms() || text.size() <= 4 || text[0] < u'0' || text[0] > u'9')
        return text;
    if (CountText(QStringLiteral("."), text) != 2 && CountText(QStringLiteral(":"), text) != 2)
        return text;
    QDateTime dt;
    // A text that only reads as a date is taken as midnight of that day.
    if (!dialect.locale.readDateTime(text, &dt)) {
        QDate date;
        if (!TextToDateTolerant(text, dialect.locale, &date))
            return text;
        dt = QDateTime(date, QTime(0, 0));
    }
    const double value = DateTimeValue(dt);
    const bool hasColon = text.contains(u':');
    // A whole positive day value with more than six characters becomes a date only. For example,
    // "12.03.2015" gives 2015-03-12 on MySQL and 20150312 elsewhere.
    if (value > 0 && value == std::floor(value) && text.size() > 6)
        return neutralDate(dt.date(), dialect.isMySql());
    // A value between -1 and 1, that is, a time on or next to the zero date, becomes HH:mm only.
    if (value > -1 && value < 1 && hasColon)
        return dt.time().toString(QStringLiteral("HH:mm"));
    if (value > 0 && text.size() > 10 && hasColon)
        return neutralDateTime(dt, dialect.isMySql());
    return text;
}

QString QuoteForFieldType(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return QStringLiteral("'");
    default:
        return QString();
    }
}

// The quote is kept when it is already set, or when the value is empty, NULL or a plain decimal
// such as -3 or 12.5. Any other bare value, for example 1e5 or abc, gets "'".
QString SafeQuote(const QString& quote, const QString& value) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!quote.isEmpty() || value.isEmpty() || value == QLatin1String("NULL") ||
        number.match(value).hasMatch())
        return quote;
    return QStringLiteral("'");
}

// The result is always a full literal, never empty. Invalid or empty values give NULL.
QString FieldSqlValue(FieldType type, const QVariant& stored, const SqlDialect& dialect) {
    if (!stored.isValid())
        return QStringLiteral("NULL");
    if (type == FieldType::Blob) {
        const QByteArray bytes = stored.toByteArray();
        if (bytes.isEmpty())
            return QStringLiteral("NULL");
        // On Access a blob falls through to the text path below.
        if (dialect.serverType != ServerType::Access)
            return hexLiteral(bytes, dialect);
    }
    QString text = FieldValues::toText(type, stored, dialect.locale);
    if (text.isEmpty())
        return QStringLiteral("NULL");
    if (dialect.neutralForms()) {
        const bool mySql = dialect.isMySql();
        if (type == FieldType::Date || type == FieldType::DateTime) {
            const QDateTime dt = type == FieldType::Date ? QDateTime(stored.toDate(), QTime(0, 0))
                                                         : stored.toDateTime();
            const double value = DateTimeValue(dt);
            // A fractional value up to 0.99 is written as a time only. For example, 1899-12-30
            // 08:00 gives 0.333 → "08:00:00". Larger fractional values are written as date and
            // time, and whole values as a date.
            if (value != std::floor(value))
                text = value <= 0.99 ? dt.time().toString(QStringLiteral("HH:mm:ss"))
                                     : neutralDateTime(dt, mySql);
            else
                text = neutralDate(dt.date(), mySql);
        } else if (type == FieldType::Time) {
            text = stored.toTime().toString(QStringLiteral("HH:mm:ss"));
        }
    }
    text = EscapeSqlText(text, dialect);
    if (type == FieldType::Float || type == FieldType::Currency || type == FieldType::Bcd)
        text.replace(u',', u'.');
    if (type == FieldType::Boolean) {
        const int all = ReplaceAllOccurrences | ReplaceIgnoreCase;
        // The words are matched regardless of case, so "wahr" also becomes 1.
        for (const char* word : {"WAHR", "TRUE"})
            text = ReplaceText(text, QString::fromLatin1(word), QStringLiteral("1"), all);
        for (const char* word : {"FALSCH", "FALSE"})
            text = ReplaceText(text, QString::fromLatin1(word), QStringLiteral("0"), all);
    }
    text.remove(QChar(0));
    const QString quote = SafeQuote(QuoteForFieldType(type), text);
    // A non-empty quote here is always "'". A text like a"b becomes CONCAT('a',CHAR(34),'b').
    if (dialect.isMySql() && !quote.isEmpty() && text.contains(u'"'))
        return QStringLiteral("CONCAT('") + text.replace(u'"', QStringLiteral("',CHAR(34),'")) +
               QStringLiteral("')");
    return quote + text + quote;
}

QString FieldSqlValue(const Field& field, const SqlDialect& dialect) {
    return FieldSqlValue(field.type(), field.value(), dialect);
}
