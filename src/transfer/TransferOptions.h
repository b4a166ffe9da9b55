#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

// How the transfer window restricts the rows by date. At most one of its three boxes is ticked.
enum class DateMode {
    None,     // no box ticked: the picked date, each transfer applies its own rule
    Complete, // "CB_Einschraenkung": shop rows of a kind are deleted first, then all written
    AllData,  // "CB_alleDaten": every row, effective date 1 January 1990, nothing deleted
    Since,    // "CB_abDatum": rows changed since the effective date (and time, for articles)
};

// The choices of one transfer run: one flag per check box of the transfer window, with the
// window's initial states, the date mode, the picked date and time of day, and the window tag
// (100 marks the unattended run).
struct TransferOptions {
    bool customers = false;     // CB_Kunden
    bool suppliers = false;     // CB_Lieferanten
    bool prospects = false;     // CB_Interessenten
    bool productGroups = false; // CB_Warengruppe
    bool articles = false;      // CB_Artikel
    bool paymentTypes = false;  // CB_Zahlungsarten
    bool specialPrices = false; // CB_Sonderpreise
    bool addressChanges = true; // CB_Adressen
    bool shipping = false;      // CB_Versandart
    bool news = false;          // CB_News
    bool countries = false;     // CB_Land
    bool faq = false;           // CB_FAQ
    bool newsletter = false;    // CB_Newsletter
    bool variants = false;      // CB_Varianten
    bool pictures = true;       // CB_Bilder
    bool rtfToHtml = false;     // RTFtoHTML

    DateMode dateMode = DateMode::Since;
    QDate pickedDate = QDate::currentDate(); // DateTimePicker2
    QTime timeOfDay = QTime(0, 0);           // time of day of DTP_Zeit

    int tag = 0;
    static constexpr int UnattendedTag = 100;
    bool unattended() const { return tag == UnattendedTag; }
    // Complete transfer: "CB_Einschraenkung" ticked.
    bool complete() const { return dateMode == DateMode::Complete; }

    // "alle": every kind box (not pictures, not RTFtoHTML) takes the given state.
    void setAllKinds(bool on);

    // Run step 1: the picked date, or 1 January 1990 for all data (DateTimePicker1).
    QDate effectiveDate() const;
    // The effective date with the chosen time of day (DTP_Zeit).
    QDateTime effectiveDateTime() const;
};

struct LocaleSettings;

// The date the transfer window shows first: StartDateText, the short date text of the day the
// first transfer window of the program run was made (filled with today when empty), read
// tolerantly; today when it is no date.
QDate InitialPickedDate(QString& startDateText, const LocaleSettings& locale);

// One check box of the transfer window and the option it sets, for windows and command lines
// that map boxes to options by name.
struct OptionBox {
    const char* objectName;
    QString caption;
    bool TransferOptions::*flag;
    bool kind; // a kind of data that "alle" switches
};
const QList<OptionBox>& TransferOptionBoxes();

// The date-mode boxes by name ("CB_Einschraenkung", "CB_alleDaten", "CB_abDatum").
const char* DateModeBoxName(DateMode mode);
