#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The user's locale settings that texts shown to and typed by the user follow: short date
// format, long time format, decimal and thousands separator. One object is built from the
// system locale at start (AppContext::locale); tests set German or English explicitly.
//
// Formats use Qt's pattern letters ("dd.MM.yyyy", "h:mm:ss AP"). Date formats are purely
// numeric: day, month and year in some order with one separator.
struct LocaleSettings {
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';

    static LocaleSettings german();
    static LocaleSettings english();
    static LocaleSettings fromLocale(const QLocale& locale);
    static LocaleSettings fromSystem();

    QChar dateSeparator() const;

    // Date alone, time alone, and date followed by the time; the time is left out when it
    // is midnight exactly.
    QString dateText(const QDate& date) const;
    QString timeText(const QTime& time) const;
    QString dateTimeText(const QDateTime& dateTime) const;

    // Reads a date in the order of the short date format: day and month may have one or two
    // digits, the year two (within 50 years of today) or four; a missing year is this year.
    bool readDate(const QString& text, QDate* date) const;
    // Hours and minutes, optional seconds and milliseconds, optional AM/PM.
    bool readTime(const QString& text, QTime* time) const;
    // A date, optionally followed by a time; or a time alone (on 1899-12-30, the zero date).
    bool readDateTime(const QString& text, QDateTime* dateTime) const;

    // Shortest general form with up to 15 significant digits and the decimal separator;
    // exponent form ("1E20", "1,5E-7") only for very large or very small numbers.
    QString floatText(double value) const;
    // Optional sign, digits, the decimal separator, optional exponent; surrounding blanks are
    // allowed, thousands separators are not.
    bool readFloat(const QString& text, double* value) const;
    // A number pattern such as "#,###,###,##0.00": "0" and "#" digit places, "." the
    // decimal separator, "," thousands grouping, up to three sections for positive;negative;
    // zero, quoted or other text before and after the digits. An empty pattern gives
    // floatText.
    QString formatFloat(const QString& pattern, double value) const;
};

// The zero date of date-time values that hold a time of day only.
QDate ZeroDate();

// Without TZ the C library reads the system's time zone file again at every local time
// conversion, several per article of a transfer. Called once at start: names that file in TZ
// when TZ is unset (Qt and the C library read it as the system's zone), so it is read once.
void KeepLocalTimeZoneLoaded();
