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
    return QString::fromLatin1(kKeys[int(kind)]);
}

bool KindSummary::touched() const {
    return read || inserted || updated || removed || skipped || rekeyed || cut || statements ||
           queries || failed || unknown || stepErrors;
}

void RunSummary::addError(TransferKind kind, const QString& line) {
    KindSummary& k = (*this)[kind];
    if (k.firstErrors.size() < KindSummary::keptErrors)
        k.firstErrors.append(line);
}

void RunSummary::addUnknown(TransferKind kind, const QString& statement) {
    ++(*this)[kind].unknown;
    unknownOutcomes.append({kind, statement});
}

void RunSummary::clear() {
    *this = RunSummary();
}

int RunSummary::total(int KindSummary::*count) const {
    int n = 0;
    for (const KindSummary& k : m_kinds)
        n += k.*count;
    return n;
}

int RunSummary::exitStatus() const {
    if (!schemaChecked || !unreachable.isEmpty())
        return 2;
    if (aborted || totalFailed() > 0 || total(&KindSummary::unknown) > 0 ||
        total(&KindSummary::stepErrors) > 0 || !skippedSteps.isEmpty())
        return 1;
    return 0;
}

QStringList RunSummary::reportLines() const {
    QStringList lines;
    for (int i = 0; i < TransferKindCount; ++i) {
        const KindSummary& k = m_kinds[size_t(i)];
        if (!k.touched())
            continue;
        QString line =
            QStringLiteral("%1: read %2, inserted %3, updated %4, removed %5, skipped "
                           "%6, statements %7, queries %8, failed %9, errors %10, %11 ms")
                .arg(TransferKindKey(TransferKind(i)))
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
        if (k.rekeyed)
            line += QStringLiteral(", re-keyed %1").arg(k.rekeyed);
        if (k.cut)
            line += QStringLiteral(", values cut %1").arg(k.cut);
        if (k.unknown)
            line += QStringLiteral(", outcome unknown %1").arg(k.unknown);
        lines.append(line);
    }
    return lines;
}
