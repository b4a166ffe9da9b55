/*
 * Builds the locale settings that user-facing dates, times and numbers follow, and formats and
 * reads texts by them. The factories fill the four fields either from fixed values or from a
 * QLocale, with Qt's formats changed to four-digit years, numeric dates and no zone letter. The
 * text methods format through the C locale with those patterns, and the read methods parse the
 * same layouts back. formatFloat splits a number pattern into sections, reads the chosen one into
 * a NumberSection, then rounds the value and lays it out. The free functions set the program's
 * default locale and the TZ variable at start.
 */
#include "core/LocaleSettings.h"
#include "core/ProgramLocale.h"

#include <cmath>
#include <ctime>

namespace {

// Qt's short formats use two-digit years, which lose the century on a round trip.
QString withFourDigitYear(QString format) {
    // Only a format without "yyyy" is widened: "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// True for formats made of d, M and y groups and one separator character.
bool isNumericDateFormat(const QString& format) {
    QChar separator;
    for (QChar c : format) {
        if (c == u'd' || c == u'M' || c == u'y')
            continue;
        if (c.isLetterOrNumber() || c.isSpace())
            return false;
        if (!separator.isNull() && c != separator)
            return false;
        separator = c;
    }
    // Formats with month names are refused, since "MMM" counts three M: "dd.MM.yyyy" and
    // "M/d/yyyy" pass, while "d MMM yyyy" fails at the space.
    return !separator.isNull() && format.count(u'M') <= 2 && format.count(u'd') <= 2;
}

// Strips the time-zone letter that Qt's long time formats carry.
QString withoutTimeZone(QString format) {
    // Every 't' is removed, so "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(u't');
    return format.trimmed();
}

bool readDigits(QStringView text, int* value) {
    // At most nine digits keep the result within int; 999999999 is the largest value.
    if (text.isEmpty() || text.size() > 9)
        return false;
    int v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    *value = v;
    return true;
}

int expandYear(int year, int digits) {
    // Only years typed with one or two digits are widened. With a current year of 2030, "85" gives
    // 2085, more than 50 years ahead, so 1985; "79" gives 2079 and stays.
    if (digits > 2)
        return year;
    const int current = QDate::currentDate().year();
    int full = current / 100 * 100 + year;
    if (full > current + 50)
        full -= 100;
    else if (full <= current - 50)
        full += 100;
    return full;
}

} // namespace

QDate ZeroDate() {
    return QDate(1899, 12, 30);
}

LocaleSettings LocaleSettings::german() {
    return LocaleSettings{QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"), u',', u'.'};
}

LocaleSettings LocaleSettings::english() {
    return LocaleSettings{QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"), u'.', u','};
}

LocaleSettings LocaleSettings::fromLocale(const QLocale& locale) {
    LocaleSettings s;
    const QString date = withFourDigitYear(locale.dateFormat(QLocale::ShortFormat));
    // A format that is not purely numeric is replaced by the ISO layout, which readDate can still
    // parse.
    s.shortDateFormat = isNumericDateFormat(date) ? date : QStringLiteral("yyyy-MM-dd");
    s.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    if (s.longTimeFormat.isEmpty())
        s.longTimeFormat = QStringLiteral("HH:mm:ss");
    const QString decimal = locale.decimalPoint();
    // A separator longer than one character falls back to '.' for decimals and ',' for thousands.
    s.decimalSeparator = decimal.size() == 1 ? decimal[0] : QChar(u'.');
    const QString group = locale.groupSeparator();
    s.thousandSeparator = group.size() == 1 ? group[0] : QChar(u',');
    // Equal separators would make numbers ambiguous, so the thousands separator takes whichever of
    // ',' and '.' the decimal separator is not.
    if (s.thousandSeparator == s.decimalSeparator)
        s.thousandSeparator = s.decimalSeparator == u',' ? u'.' : u',';
    return s;
}

// The program's default locale: the system's unless UseProgramLocale set it.
LocaleSettings LocaleSettings::fromSystem() {
    return fromLocale(QLocale());
}

void UseProgramLocale() {
    // After this, QLocale() and so fromSystem give German settings.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

QChar LocaleSettings::dateSeparator() const {
    // The first character that is not d, M or y; readDate splits on it.
    for (QChar c : shortDateFormat) {
        if (c != u'd' && c != u'M' && c != u'y')
            return c;
    }
    return u'.';
}

QString LocaleSettings::dateText(const QDate& date) const {
    // The C locale keeps digits Latin and writes AP as "AM"/"PM", which readTime reads back.
    return QLocale::c().toString(date, shortDateFormat);
}

QString LocaleSettings::timeText(const QTime& time) const {
    return QLocale::c().toString(time, longTimeFormat);
}

QString LocaleSettings::dateTimeText(const QDateTime& dateTime) const {
    const QTime time = dateTime.time();
    if (time == QTime(0, 0))
        return dateText(dateTime.date());
    return dateText(dateTime.date()) + u' ' + timeText(time);
}

bool LocaleSettings::readDate(const QString& text, QDate* date) const {
    // The order of day, month and year follows the format.
    QString order;
    // Example: "dd.MM.yyyy" gives "dmy" and "M/d/yyyy" gives "mdy"; each letter counts once
    // however often it repeats.
    for (QChar c : shortDateFormat) {
        const QChar key = c == u'M' ? u'm' : c;
        if ((key == u'd' || key == u'm' || key == u'y') && !order.contains(key))
            order += key;
    }
    if (order.size() != 3)
        return false;
    QList<QStringView> parts = QStringView(text).trimmed().split(dateSeparator());
    if (parts.size() == 3 && parts[2].isEmpty())
        parts.removeLast(); // "3.3." leaves the year out
    int values[3] = {0, 0, 0};
    // Stays 4 when the year is left out, so the current year filled in below is not widened.
    int yearDigits = 4;
    if (parts.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            if (!readDigits(parts[i].trimmed(), &values[i]))
                return false;
            if (order[i] == u'y')
                yearDigits = int(parts[i].trimmed().size());
        }
    } else if (parts.size() == 2) {
        int k = 0;
        for (int i = 0; i < 3; ++i) {
            if (order[i] == u'y') {
                values[i] = QDate::currentDate().year();
                continue;
            }
            if (!readDigits(parts[k++].trimmed(), &values[i]))
                return false;
        }
    } else {
        return false;
    }
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == u'd')
            day = values[i];
        else if (order[i] == u'm')
            month = values[i];
        else
            year = expandYear(values[i], yearDigits);
    }
    // QDate refuses impossible dates, so "31.2.2030" fails here.
    const QDate result(year, month, day);
    if (!result.isValid())
        return false;
    *date = result;
    return true;
}

bool LocaleSettings::readTime(const QString& text, QTime* time) const {
    QString t = text.trimmed();
    int pm = -1;
    const QString upper = t.toUpper();
    // The suffix may be in any letter case, with or without a blank before it.
    if (upper.endsWith(QStringLiteral("AM")) || upper.endsWith(QStringLiteral("PM"))) {
        pm = upper.endsWith(QStringLiteral("PM")) ? 1 : 0;
        t = t.left(t.size() - 2).trimmed();
    }
    const QList<QStringView> parts = QStringView(t).split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!readDigits(parts[0], &hour) || !readDigits(parts[1], &minute))
        return false;
    if (parts.size() == 3) {
        QStringView secText = parts[2];
        const qsizetype dot = secText.indexOf(u'.');
        if (dot >= 0) {
            QStringView fraction = secText.mid(dot + 1);
            if (fraction.isEmpty() || fraction.size() > 3 || !readDigits(fraction, &msec))
                return false;
            // Scales the fraction to milliseconds: ".5" gives 500 and ".05" gives 50.
            for (qsizetype i = fraction.size(); i < 3; ++i)
                msec *= 10;
            secText = secText.left(dot);
        }
        if (!readDigits(secText, &second))
            return false;
    }
    if (pm >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    const QTime result(hour, minute, second, msec);
    if (!result.isValid())
        return false;
    *time = result;
    return true;
}

bool LocaleSettings::readDateTime(const QString& text, QDateTime* dateTime) const {
    const QString t = text.trimmed();
    QDate date;
    QTime time;
    // A date alone is tried first, then a date, a blank and a time, and last a time alone.
    if (readDate(t, &date)) {
        *dateTime = QDateTime(date, QTime(0, 0));
        return true;
    }
    const qsizetype space = t.indexOf(u' ');
    if (space > 0 && readDate(t.left(space), &date) && readTime(t.mid(space + 1), &time)) {
        *dateTime = QDateTime(date, time);
        return true;
    }
    if (readTime(t, &time)) {
        *dateTime = QDateTime(ZeroDate(), time);
        return true;
    }
    return false;
}

QString LocaleSettings::floatText(double value) const {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    // %.15g chooses the shorter form: 1e20 prints "1e+20", whose exponent toInt turns into 20,
    // giving "1E20"; 1.5e-7 prints "1.5e-07" and, with a comma separator, becomes "1,5E-7".
    const QString g = QString::asprintf("%.15g", value);
    const qsizetype e = g.indexOf(u'e');
    QString mantissa = e < 0 ? g : g.left(e);
    mantissa.replace(u'.', decimalSeparator);
    if (e < 0)
        return mantissa;
    return mantissa + u'E' + QString::number(g.mid(e + 1).toInt());
}

bool LocaleSettings::readFloat(const QString& text, double* value) const {
    const QString t = text.trimmed();
    QByteArray c;
    c.reserve(t.size());
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        c.append(char(t[i++].unicode()));
    int digits = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
        c.append(char(t[i++].unicode()));
        ++digits;
    }
    // Only the decimal separator is accepted here; with German settings "1.234" stops at the '.'
    // and then fails the i != n check.
    if (i < n && t[i] == decimalSeparator) {
        c.append('.');
        ++i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            c.append(char(t[i++].unicode()));
            ++digits;
        }
    }
    // Digits count across both parts, so ",5" reads as 0.5 while "-" or "," alone fail.
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        c.append('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            c.append(char(t[i++].unicode()));
        int exponent = 0;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            c.append(char(t[i++].unicode()));
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = c.toDouble(&ok);
    // A result too large for a double, such as "1e999", is refused instead of being stored as
    // infinity.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

namespace {

struct NumberSection {
    QString prefix;
    QString suffix;
    int intZeros = 0;
    int fracZeros = 0;
    int fracHashes = 0;
    bool grouping = false;
    bool hasDigits = false;
};

// A ';' inside single or double quotes stays in its section, and so do the quotes, since
// parseSection reads them again.
QStringList splitSections(const QString& pattern) {
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

NumberSection parseSection(const QString& section) {
    NumberSection s;
    bool afterPoint = false;
    bool digitsEnded = false;
    QChar quote;
    for (QChar c : section) {
        // Literal text goes to the prefix until the first digit place and to the suffix after it.
        QString* literal = s.hasDigits ? &s.suffix : &s.prefix;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal->append(c);
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if ((c == u'0' || c == u'#') && !digitsEnded) {
            s.hasDigits = true;
            if (!afterPoint && c == u'0')
                ++s.intZeros;
            else if (afterPoint)
                ++(c == u'0' ? s.fracZeros : s.fracHashes);
        } else if (c == u'.' && !afterPoint && !digitsEnded) {
            afterPoint = true;
            s.hasDigits = true;
        } else if (c == u',' && !afterPoint && !digitsEnded) {
            s.grouping = s.grouping || s.hasDigits;
        } else {
            // Any literal after the digit places ends them, so a later '0', '#' or '.' is plain
            // suffix text.
            if (s.hasDigits)
                digitsEnded = true;
            literal->append(c);
        }
    }
    return s;
}

} // namespace

QString LocaleSettings::formatFloat(const QString& pattern, double value) const {
    // Non-finite values ignore the pattern and print as NAN, INF or -INF.
    if (pattern.isEmpty() || !std::isfinite(value))
        return floatText(value);
    const QStringList sections = splitSections(pattern);
    QString sectionText = sections[0];
    bool sign = value < 0;
    // A negative section brings its own layout, so no minus sign is added; an empty section falls
    // back to the first one.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        sectionText = sections[1];
        sign = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        sectionText = sections[2];
    }
    const NumberSection s = parseSection(sectionText);
    if (!s.hasDigits)
        return s.prefix;
    // Rounds to the most decimal places the pattern allows, then trims trailing zeros down to the
    // required count: under "0.0#", 2.5 gives "2.50", then "2.5", and 2 gives "2.0".
    const QString fixed = QString::number(std::fabs(value), 'f', s.fracZeros + s.fracHashes);
    const qsizetype point = fixed.indexOf(u'.');
    QString intPart = point < 0 ? fixed : fixed.left(point);
    QString fracPart = point < 0 ? QString() : fixed.mid(point + 1);
    while (fracPart.size() > s.fracZeros && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    // With no required integer digit, 0.5 under "#.##" prints ",5" with German settings.
    if (intPart == u'0' && s.intZeros == 0)
        intPart.clear();
    while (intPart.size() < s.intZeros)
        intPart.prepend(u'0');
    if (s.grouping) {
        // A separator goes in every third place from the right: "1234567" becomes "1.234.567".
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, thousandSeparator);
    }
    // True when only zeros and separators remain: -0.001 under "0.00" gives "0.00", which then
    // prints without a minus.
    const bool allZero = (intPart + fracPart).count(u'0') + (intPart.count(thousandSeparator)) ==
                         intPart.size() + fracPart.size();
    QString out = (sign && !allZero ? QStringLiteral("-") : QString()) + s.prefix + intPart;
    if (!fracPart.isEmpty())
        out += decimalSeparator + fracPart;
    return out + s.suffix;
}

void KeepLocalTimeZoneLoaded() {
    // A TZ that is already set is left as it is.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    // tzset makes the C library take the new TZ at once.
    tzset();
}
