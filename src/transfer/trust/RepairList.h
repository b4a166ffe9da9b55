#pragma once

#include "transfer/RunSummary.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class AppContext;
class TransferContext;
struct ReconciliationResult;

// What later unattended runs still owe the shop for one kind of rows, by merchandise-management
// key: rows to send again (they failed, or the shop lacks them or holds other values) and shop
// rows to remove (the shop holds them, the merchandise-management data no longer puts them
// there). With the run that wrote the entry last, and whether every failure of that run's step
// is among the keys.
struct RepairEntry {
    QSet<qint64> send;
    QSet<qint64> remove;
    QDateTime run;        // start of the run whose step wrote the entry
    bool covered = false; // every failure of that step is among the keys

    bool isEmpty() const { return send.isEmpty() && remove.isEmpty(); }
};

// The repair list: one entry per kind ("articles", "product_groups", "customers", "suppliers",
// "prospects", "special_prices"), kept as a small JSON file in the program folder, written
// readable by its owner only and replaced as a whole.
class RepairList {
public:
    // ProgramDir + "Nacharbeit.json".
    static QString filePath(const AppContext& app);

    // Reads the file; a missing file is an empty list. A file that cannot be read or parsed
    // gives false with the reason and leaves the list empty.
    bool load(const QString& path, QString* error = nullptr);
    // Writes the list to a temporary file beside path and moves it over path (owner-only).
    bool save(const QString& path, QString* error = nullptr) const;

    RepairEntry& operator[](const QString& kind) { return m_entries[kind]; }
    RepairEntry value(const QString& kind) const { return m_entries.value(kind); }
    bool isEmpty() const;
    // One line per kind with rows: how many to send again and to remove, the first keys.
    QStringList reportLines() const;

private:
    QMap<QString, RepairEntry> m_entries;
};

// The repair list's part in one step of an unattended run (inactive in every other run): the
// keys the list holds for the step's kind when it starts, and the failures the step notes. At
// finish() (not in a dry run) the kind's entry becomes the failed keys plus the keys the step
// carried over unsent. A step that never reaches finish() leaves the entry of an earlier run,
// which then does not count as covering this run's failures.
class StepRepairs {
public:
    // kind names the entry; failureKinds are the summary kinds whose failures the step's keys
    // must account for.
    StepRepairs(TransferContext& ctx, const QString& kind, QList<TransferKind> failureKinds);
    StepRepairs(const StepRepairs&) = delete;
    StepRepairs& operator=(const StepRepairs&) = delete;

    bool active() const { return m_active; }
    // The keys to send again in this run, at most limit of them (the rest wait for later runs).
    QList<qint64> sendNow(int limit = 1000);
    // The shop rows to remove in this run, leaving out the keys written in this run.
    QList<qint64> removeNow() const;
    // "(field IN (1,2,3))" for the keys of sendNow(), empty when there are none.
    QString keyCondition(const QString& field, int limit = 1000);

    // The failures (failed statements and queries, caught errors) of the step's kinds so far.
    int failuresSoFar() const;
    // A row whose statements, or part of them, failed: the next run sends it again. events
    // counts the failures this accounts for.
    void failed(qint64 key, int events = 1);
    // A row the step wrote or sent: no longer to be removed.
    void written(qint64 key) { m_written.insert(key); }
    // A removal of shop rows that failed: they stay to be removed.
    void removalFailed(const QList<qint64>& keys, int events = 1);
    // Removes the rows of removeNow() from the shop table by its key column, 500 to a
    // statement counted for kind; a failed batch stays to be removed. True when one was removed.
    bool removeSurplus(TransferKind kind, const QString& table,
                       const QString& key = QStringLiteral("zaehler"));
    // Failures that no key accounts for: the entry will not cover the run.
    void unaccounted() { m_unaccounted = true; }

    // Writes the kind's entry (nothing in a dry run or an inactive step).
    void finish();

private:
    TransferContext& m_ctx;
    QString m_kind;
    QList<TransferKind> m_failureKinds;
    bool m_active = false;
    int m_failuresAtStart = 0;
    int m_accounted = 0;
    bool m_unaccounted = false;
    RepairEntry m_start;
    QList<qint64> m_sendNow;
    bool m_sendChosen = false;
    QSet<qint64> m_failed;
    QSet<qint64> m_removeFailed;
    QSet<qint64> m_written;
};

// The repair-list entry of an address kind's step: "customers", "suppliers" or "prospects".
QString AddressRepairKind(TransferKind kind);

// After an unattended run: adds what the reconciliation found (missing and differing rows to
// send, surplus rows to remove) to the list and saves it. covered tells whether every failure
// and every difference of the run is on the list, so the next runs repair them and the
// watermark may move on; lines name what the list holds, for the report.
struct RepairOutcome {
    bool covered = false;
    QStringList lines;
};
RepairOutcome RecordRepairs(AppContext& app, const RunSummary& summary,
                            const ReconciliationResult& reconciliation);
