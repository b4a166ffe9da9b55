/*
 * Maps each TransferKind to a report key and a German caption, and turns a RunSummary's per-kind
 * counters into totals, an exit status and report lines. Both tables hold TransferKindCount
 * entries in enum order and are indexed by the enum's value, so a new kind needs an entry in each
 * table at the same place. RunSummary keeps one KindSummary per kind in an array indexed the same
 * way. The transfer code fills it during a run, and exitStatus and reportLines read it afterwards.
 */
#include "transfer/RunSummary.h"

QString TransferKindKey(TransferKind kind) {
    static const char* const kKeys[TransferKindCount] = {
        "countries",
        "address_changes",
        "customers",
        "suppliers",
        "prospects",
        "payment_types",
        "shipping_methods",
        "shipping_costs",
        "product_groups",
        "group_assignments",
        "group_counts",
        "articles",
        "article_group_links",
        "quantity_prices",
        "variants",
        "special_prices",
        "news",
        "faq_groups",
        "faq_entries",
        "newsletter",
        "newsletter_excluded",
        "pictures",
        "schema",
    };
    // kind is used as an index without a check, so it must lie in 0..TransferKindCount-1.
    return QString::fromLatin1(kKeys[int(kind)]);
}

QString TransferKindCaption(TransferKind kind) {
    static const char16_t* const kCaptions[TransferKindCount] = {
        u"Länder",
        u"Adressänderungen aus dem Shop",
        u"Kunden",
        u"Lieferanten",
        u"Interessenten",
        u"Zahlungsarten",
        u"Versandarten",
        u"Versandkosten",
        u"Warengruppen",
        u"Zuordnungen zu weiteren Warengruppen",
        u"Artikelanzahl der Warengruppen",
        u"Artikel",
        u"Artikel in weiteren Warengruppen",
        u"Staffelpreise",
        u"Artikelvarianten",
        u"Sonderpreise",
        u"News",
        u"FAQ-Gruppen",
        u"FAQ-Themen",
        u"Newsletteradressen",
        u"gesperrte Newsletteradressen",
        u"Bilder",
        u"Shop-Datenbank",
    };
    return QString::fromUtf16(kCaptions[int(kind)]);
}

QString TransferKindCaptionOfKey(const QString& key) {
    // "addresses" stands for customers, suppliers and prospects together and has no kind of its
    // own, so it is answered before the search.
    if (key == QLatin1String("addresses"))
        return QStringLiteral("Adressen");
    // This is a linear search over all kinds. For example, "shipping_costs" finds the eighth kind
    // and gives "Versandkosten", while a key no kind has comes back unchanged.
    for (int i = 0; i < TransferKindCount; ++i) {
        if (TransferKindKey(TransferKind(i)) == key)
            return TransferKindCaption(TransferKind(i));
    }
    return key;
}

// dataErrors, durationMs and firstErrors are not consulted. A kind counts as touched only when one
// of the listed counters is nonzero, and only touched kinds get a report line.
bool KindSummary::touched() const {
    return read || inserted || updated || removed || sentForRemoval || skipped || rekeyed || cut ||
           statements || queries || failed || unknown || stepErrors;
}

// Only the first keptErrors (5) lines per kind are kept, and later ones are dropped. No counter
// changes here, so the caller raises the counts itself.
void RunSummary::addError(TransferKind kind, const QString& line) {
    KindSummary& k = (*this)[kind];
    if (k.firstErrors.size() < KindSummary::keptErrors)
        k.firstErrors.append(line);
}

void RunSummary::addUnknown(TransferKind kind, const QString& statement) {
    // The statement is counted against its kind and also kept in the run-wide list, so each
    // unknown outcome can be named later.
    ++(*this)[kind].unknown;
    unknownOutcomes.append({kind, statement});
}

void RunSummary::clear() {
    *this = RunSummary();
}

// count points to an int member of KindSummary, which is summed over every kind, as in
// total(&KindSummary::unknown).
int RunSummary::total(int KindSummary::*count) const {
    int n = 0;
    for (const KindSummary& k : m_kinds)
        n += k.*count;
    return n;
}

// Status 2 wins over 1: a run without a checked schema, or with a reason in unreachable, gives 2
// even when nothing failed. A stop request (stopped) does not change the status by itself.
int RunSummary::exitStatus() const {
    if (!schemaChecked || !unreachable.isEmpty())
        return 2;
    if (aborted || totalFailed() > 0 || total(&KindSummary::unknown) > 0 ||
        total(&KindSummary::stepErrors) > 0 || !skippedSteps.isEmpty())
        return 1;
    return 0;
}

// Kinds come out in enum order. The fixed part always shows ten counters and the time. The parts
// after it are appended only when nonzero; for example, a kind with cut 3 ends in ", Texte gekürzt
// 3".
QStringList RunSummary::reportLines() const {
    QStringList lines;
    for (int i = 0; i < TransferKindCount; ++i) {
        const KindSummary& k = m_kinds[size_t(i)];
        if (!k.touched())
            continue;
        QString line =
            QStringLiteral("%1: gelesen %2, eingefügt %3, geändert %4, gelöscht %5, übersprungen "
                           "%6, Anweisungen %7, Abfragen %8, fehlgeschlagen %9, Fehler %10, %11 ms")
                .arg(TransferKindCaption(TransferKind(i)))
                .arg(k.read)
                .arg(k.inserted)
                .arg(k.updated)
                .arg(k.removed)
                .arg(k.skipped)
                .arg(k.statements)
                .arg(k.queries)
                .arg(k.failed)
                .arg(k.stepErrors)
                .arg(k.durationMs);
        if (k.sentForRemoval)
            line += QStringLiteral(", zum Löschen gesendet %1").arg(k.sentForRemoval);
        if (k.dataErrors)
            line += QStringLiteral(", davon Datenfehler %1").arg(k.dataErrors);
        if (k.rekeyed)
            line += QStringLiteral(", Schlüssel übernommen %1").arg(k.rekeyed);
        if (k.cut)
            line += QStringLiteral(", Texte gekürzt %1").arg(k.cut);
        if (k.unknown)
            line += QStringLiteral(", Ausgang unbekannt %1").arg(k.unknown);
        lines.append(line);
    }
    return lines;
}
