#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The kinds of data a transfer run moves, in the order of the run.
enum class TransferKind {
    Countries,
    AddressChanges,
    Customers,
    Suppliers,
    Prospects,
    PaymentTypes,
    ShippingMethods,
    ShippingCosts,
    ProductGroups,
    GroupAssignments, // additional article-to-group links of the local set
    GroupCounts,      // article counts of the product groups
    Articles,
    ArticleGroupLinks,
    QuantityPrices,
    Variants,
    SpecialPrices,
    News,
    FaqGroups,
    FaqEntries,
    NewsletterRecipients,
    NewsletterExcluded,
    Pictures,
    Schema, // the shop's schema check and what the run sends outside the kinds above
};
constexpr int TransferKindCount = int(TransferKind::Schema) + 1;

// A stable English key for reports ("countries", "shipping_methods", ...).
QString TransferKindKey(TransferKind kind);
// The German caption a person reads for a kind ("Länder", "Versandkosten", ...): the transfer
// window's captions of its steps, and the status texts for the kinds without a box of their own.
QString TransferKindCaption(TransferKind kind);
// The caption of the kind whose key is key; "addresses" (customers, suppliers and prospects
// together) is "Adressen"; any other text is given back as it is.
QString TransferKindCaptionOfKey(const QString& key);

// What a run did with one kind of data.
struct KindSummary {
    int read = 0;            // source rows looked at
    int inserted = 0;        // rows written by inserts that succeeded
    int updated = 0;         // rows written by updates that succeeded
    int removed = 0;         // rows the shop reported removed by statements that succeeded
    int sentForRemoval = 0;  // keys sent for removal where the shop did not say how many went
    int skipped = 0;         // source rows passed over
    int rekeyed = 0;         // shop rows that received their merchandise-management key
    int cut = 0;             // values longer than their field (cut, or a password left out)
    int statements = 0;      // statements sent
    int queries = 0;         // queries sent
    int failed = 0;          // statements and queries that failed
    int unknown = 0;         // statements sent whose answer did not come ("Ausgang unbekannt")
    int stepErrors = 0;      // errors caught by a failure guard
    int dataErrors = 0;      // of them, errors in the values of a row ("Datenfehler")
    QStringList firstErrors; // the first few failure lines
    qint64 durationMs = 0;

    bool touched() const;
    static constexpr int keptErrors = 5;
};

// The result of a run, filled as it goes by the transfer context's helpers; reports and exit
// statuses build on it.
class RunSummary {
public:
    KindSummary& operator[](TransferKind kind) { return m_kinds[size_t(kind)]; }
    const KindSummary& operator[](TransferKind kind) const { return m_kinds[size_t(kind)]; }

    void addError(TransferKind kind, const QString& line);
    void clear();

    QDateTime started;
    QDateTime finished;
    bool schemaChecked = false;       // the shop answered and its schema is current
    bool stopped = false;             // the run ended early because a stop was requested
    bool aborted = false;             // an error ended the run
    QList<TransferKind> skippedSteps; // ticked steps that have no transfer (their kinds)
    // Why the run could not go on (the shop stopped answering, the deadline passed): the run
    // ends with status 2. Empty when it could.
    QString unreachable;
    // Statements whose outcome is unknown: sent, but no answer came in time; the shop may or
    // may not have run them, so their rows are to be checked or sent again. The statement is
    // the text as sent, passwords masked.
    struct UnknownOutcome {
        TransferKind kind;
        QString statement;
    };
    QList<UnknownOutcome> unknownOutcomes;
    void addUnknown(TransferKind kind, const QString& statement);
    // The steps that ran, with their time; each kind's own time is kept by the code that
    // handles it (KindTimer).
    struct StepTime {
        QString routine;
        qint64 durationMs = 0;
    };
    QList<StepTime> stepsRun;

    // A count summed over all kinds: total(&KindSummary::failed).
    int total(int KindSummary::*count) const;
    int totalFailed() const { return total(&KindSummary::failed); }
    int totalStatements() const { return total(&KindSummary::statements); }
    // 0 everything went through, 1 done with failures or unknown outcomes, 2 nothing could run
    // or the run could not go on.
    int exitStatus() const;
    // One German line per kind that was touched, for logs and the unattended run.
    QStringList reportLines() const;

private:
    std::array<KindSummary, TransferKindCount> m_kinds{};
};
