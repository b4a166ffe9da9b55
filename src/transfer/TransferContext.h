#pragma once

#include "core/AppContext.h"
#include "core/DataSet.h"
#include "shopdb/ShopSqlExecutor.h"
#include "transfer/RunSummary.h"
#include "transfer/ShopTextFit.h"
#include "transfer/StatementBuilder.h"
#include "transfer/TransferObserver.h"
#include "transfer/TransferOptions.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

class TQVTConnection;

// What a statement does to shop rows, for the run summary.
enum class Statement { Insert, Update, Remove, Other };

// An error in the values of one row, not in the program or its connections: the message names
// the row by the number a merchant knows ("Artikel T-00151: kein Umsatzsteuersatz zum
// Schlüssel 9"). The failure guard records it as "Datenfehler: " + message.
class TransferDataError : public DataSetError {
public:
    explicit TransferDataError(const QString& message) : DataSetError(message) {}
};

// The column list of a shop table as a "SELECT * ... LIMIT 0,1" answers it.
struct ShopColumns {
    bool ok = false;                        // the query answered
    bool tableEmpty = true;                 // it returned no row
    FieldDefs columns;                      // names and types in table order
    int indexOf(const QString& name) const; // letter case ignored; -1 when missing
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    bool isNumeric(int index) const { return IsNumericShopColumn(columns[index].type); }
};

// Everything one transfer step works with: the program context, the two databases, the
// options and effective date of the run, the observer, the summary, the shop read buffers,
// and helpers that send shop statements while counting them into the summary.
class TransferContext {
public:
    TransferContext(AppContext& app, ShopSqlExecutor& shop, TQVTConnection& wawi,
                    const TransferOptions& options, TransferObserver& observer,
                    RunSummary& summary);
    // A run's context: the reason an earlier run was ended is cleared at its creation, and
    // the reason this one was ended goes into the summary when it ends.
    ~TransferContext();
    TransferContext(const TransferContext&) = delete;
    TransferContext& operator=(const TransferContext&) = delete;

    AppContext& app;
    ShopSqlExecutor& shop;
    TQVTConnection& wawi;
    const TransferOptions& options;
    TransferObserver& observer;
    RunSummary& summary;

    // DateTimePicker1 and DTP_Zeit of the run.
    QDate effectiveDate;
    QDateTime effectiveDateTime;

    // The shop read buffers QVTSQL, QVTSQL2 and QVTSQL3 with their tables
    // ClientDataSet_SQL, ClientDataSet_SQL2 and ClientDataSet1, all on the executor's
    // connection.
    DataSet ClientDataSet_SQL;
    DataSet ClientDataSet_SQL2;
    DataSet ClientDataSet1;
    TQVTSQL QVTSQL;
    TQVTSQL QVTSQL2;
    TQVTSQL QVTSQL3;
    // The one local data set the side-data, group and article steps read their files through.
    DataSet ClientDataSet_XML;

    // Memo1: the hidden scratch memo of the run.
    QStringList scratch;
    // Sees every statement of the run before it is sent; it never changes what is sent.
    std::function<void(const QString& sql)> watch;

    bool stopRequested() const { return app.StopRequested; }
    bool complete() const { return options.complete(); }

    void status(const QString& text);
    // done × 100 / max(1, total − 1), then pending messages run.
    void progress(int done, int total);
    void processMessages();
    void showTab(const QString& name) { observer.showTab(name); }

    // "Systemfehler: " + message into the scratch memo and the log; counted for kind.
    void systemError(TransferKind kind, const QString& message);
    // "Datenfehler: " + message (a row's values are at fault) into the scratch memo and the
    // log; counted for kind as a step error and a data error.
    void dataError(TransferKind kind, const QString& message);
    // Runs fn; an error it raises is recorded by dataError when it is a TransferDataError, by
    // systemError otherwise, and false returned.
    bool guarded(TransferKind kind, const std::function<void()>& fn);

    // Sends one statement through SQLExec, its texts cut to their columns' widths (ShopTextFit),
    // and counts it on success: an insert or update as rows (1 unless given) written; a removal
    // as the rows the shop reports removed, or, where it does not say, as rows sent for
    // removal (a removal with rows 0 clears rows to be written again and is not counted). A
    // failure is counted with its error-list line. Returns the code.
    int exec(TransferKind kind, Statement what, const QString& sql, int rows = 1);
    // Queues one statement whose answer the next statements do not wait for: statements of one
    // lane keep their order, those of different lanes may be under way together. It is counted
    // as exec counts it once answered; then done (if given) gets the code. Everything that
    // reads the shop, and every exec, waits for the queue first.
    void execQueued(TransferKind kind, Statement what, const QString& sql, quint64 lane,
                    int rows = 1, std::function<void(int code)> done = nullptr);
    // Queues a query like a statement: counted as query counts it, then done (if given) gets
    // the code with the rows in table (closed after a failure). table must live until then.
    void queryQueued(TransferKind kind, const QString& sql, quint64 lane, DataSet& table,
                     std::function<void(int code)> done);
    // Waits until every queued statement was answered and counted; false when STOP kept some
    // from being sent.
    bool flush();
    // Runs a query through SQLDataX into bundle and counts it; returns the code. After a
    // failure the bundle's table is closed, so no earlier answer is read as this one's.
    int query(TransferKind kind, const QString& sql, TQVTSQL& bundle);
    // Reads "SELECT * FROM table LIMIT 0,1" into bundle: the table's columns, and whether it
    // held no row. A failed query gives ok false and no columns.
    ShopColumns readColumns(TransferKind kind, const QString& table, TQVTSQL& bundle);

    // How literals of this run treat backslashes (asked once).
    BackslashMode backslashMode();
    // A builder for one shop row with this run's literal mode.
    StatementBuilder builder() { return StatementBuilder(backslashMode()); }
    // "LIMIT first,count" of the settings.
    QString limitText(int first, int count) const;

    void countRead(TransferKind kind, int rows = 1) { summary[kind].read += rows; }
    void countSkipped(TransferKind kind, int rows = 1) { summary[kind].skipped += rows; }

private:
    void countFailure(TransferKind kind, int code, const QString& sql, int errorLinesBefore);
    // Counts one answered statement into the summary.
    // affected: the rows the shop reported, -1 when it did not say.
    void count(TransferKind kind, Statement what, const QString& sql, int rows, int code,
               int errorLinesBefore, int affected = -1);
    void recordStepError(TransferKind kind, const QString& line);

    // Texts cut to their shop columns' widths, counted and logged.
    QString fitTexts(TransferKind kind, const QString& sql);

    ShopTextFit m_textFit;
    bool m_modeKnown = false;
    BackslashMode m_mode = BackslashMode::Escapes;
};

// Adds the time from its creation to its end to the duration of a kind.
class KindTimer {
public:
    KindTimer(RunSummary& summary, TransferKind kind) : m_summary(summary), m_kind(kind) {
        m_timer.start();
    }
    ~KindTimer() { m_summary[m_kind].durationMs += m_timer.elapsed(); }
    KindTimer(const KindTimer&) = delete;
    KindTimer& operator=(const KindTimer&) = delete;

private:
    RunSummary& m_summary;
    TransferKind m_kind;
    QElapsedTimer m_timer;
};
