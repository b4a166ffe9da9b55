/*
 * Turns the transfer window's choices into run values: the effective date and date-time, the check
 * boxes mapped by name to option flags, the date-mode box names, and the first date the window
 * shows.
 */
#include "transfer/TransferOptions.h"

#include "core/LocaleSettings.h"
#include "wawi/Literals.h"

void TransferOptions::setAllKinds(bool on) {
    for (const OptionBox& box : TransferOptionBoxes()) {
        // Only boxes marked as a kind change; pictures and RTFtoHTML keep their state. Each flag
        // is set through its member pointer.
        if (box.kind)
            this->*box.flag = on;
    }
}

QDate TransferOptions::effectiveDate() const {
    if (dateMode == DateMode::AllData)
        return QDate(1990, 1, 1);
    return pickedDate;
}

QDateTime TransferOptions::effectiveDateTime() const {
    return QDateTime(effectiveDate(), timeOfDay);
}

const QList<OptionBox>& TransferOptionBoxes() {
    // The list is built once on the first call and then shared by every caller.
    static const QList<OptionBox> kBoxes = {
        {"CB_Kunden", QStringLiteral("Kunden"), &TransferOptions::customers, true},
        {"CB_Lieferanten", QStringLiteral("Lieferanten"), &TransferOptions::suppliers, true},
        {"CB_Interessenten", QStringLiteral("Interessenten"), &TransferOptions::prospects, true},
        {"CB_Warengruppe", QStringLiteral("Warengruppen"), &TransferOptions::productGroups, true},
        {"CB_Artikel", QStringLiteral("Artikel"), &TransferOptions::articles, true},
        {"CB_Zahlungsarten", QStringLiteral("Zahlungsarten"), &TransferOptions::paymentTypes, true},
        {"CB_Sonderpreise", QStringLiteral("Sonderpreise"), &TransferOptions::specialPrices, true},
        {"CB_Adressen", QStringLiteral("Adressänderungen aus dem Shop holen"),
         &TransferOptions::addressChanges, true},
        {"CB_Versandart", QStringLiteral("Versandarten"), &TransferOptions::shipping, true},
        {"CB_News", QStringLiteral("News"), &TransferOptions::news, true},
        {"CB_Land", QStringLiteral("Länder"), &TransferOptions::countries, true},
        {"CB_FAQ", QStringLiteral("FAQ"), &TransferOptions::faq, true},
        {"CB_Newsletter", QStringLiteral("Newsletteradressen"), &TransferOptions::newsletter, true},
        {"CB_Varianten", QStringLiteral("Artikelvarianten"), &TransferOptions::variants, true},
        {"CB_Bilder", QStringLiteral("Bilder"), &TransferOptions::pictures, false},
        {"RTFtoHTML", QStringLiteral("RTFtoHTML"), &TransferOptions::rtfToHtml, false},
    };
    return kBoxes;
}

const char* DateModeBoxName(DateMode mode) {
    switch (mode) {
    case DateMode::Complete:
        return "CB_Einschraenkung";
    case DateMode::AllData:
        return "CB_alleDaten";
    case DateMode::Since:
        return "CB_abDatum";
    case DateMode::None:
        // None has no box of its own and gives no box name.
        break;
    }
    return "";
}

QDate InitialPickedDate(QString& startDateText, const LocaleSettings& locale) {
    // An empty text is replaced in the caller's string by today's date text, so it stays set for
    // later calls.
    if (startDateText.isEmpty())
        startDateText = locale.dateText(QDate::currentDate());
    QDate date;
    if (TextToDateTolerant(startDateText, locale, &date) && date.isValid())
        return date;
    return QDate::currentDate();
}
