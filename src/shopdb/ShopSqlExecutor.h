#pragma once

#include "core/AppContext.h"
#include "shopdb/BackslashMode.h"
#include "shopdb/ShopConnection.h"
#include "shopdb/ShopGateway.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class DataSet;
class StatementLog;

// The data-access objects of one shop query target. Several bundles may share one
// connection and differ only in the table that receives the rows.
struct TQVTSQL {
    ShopConnection* SQLConnection = nullptr;
    DataSet* ClientDataSet = nullptr;
    int Row = 0;        // rows of the last direct query
    int FieldCount = 0; // not filled by the executor
};

// Every statement and query for the shop goes through SQLExec and SQLDataX, directly to the
// shop's MySQL server or through the gateway as "SQL_Server" says at each call. Direct
// connections open lazily and close after 2 s (statements) or 1 s (queries) without use.
// Queued statements go over up to SQL_Parallel gateway requests at once, or directly in
// transactions of up to SQL_Gruppe statements.
class ShopSqlExecutor {
public:
    // Queued direct statements sent together in one request, at most.
    static constexpr int kDirectBatchStatements = 100;
    // Time-outs and lost connections in a row after which the shop counts as unreachable: the
    // run is ended (AppContext::abortRun) and nothing more is sent.
    static constexpr int kUnreachableAfter = 3;

    ShopSqlExecutor(AppContext& ctx, ShopGateway& gateway, ShopDbObserver* observer = nullptr);

    // ShopResult::Ok, NoAnswer (no connection or no answer), OutcomeUnknown (sent, but no
    // answer in time), NotSent (the run was ended), Unexpected, or the shop's error number;
    // every failure adds one ErrorList line. An empty text does nothing and returns 0. A shop
    // that refuses connections is asked again with growing pauses for up to SQL_Wartezeit.
    int SQLExec(const QString& sql);
    // The rows the shop reported for the last SQLExec that succeeded: the direct connection's
    // affected rows, the gateway's "row_count" record; -1 when it did not say (a failure, a dry
    // run, a gateway answer without that record).
    int lastRowCount() const { return m_lastRowCount; }
    // A statement whose answer the caller does not need before it builds the next one.
    // Statements of one lane are sent in queue order, each after the previous one of its lane
    // was answered; statements of different lanes may be under way together (gateway: up to
    // SQL_Parallel requests; direct: one connection, transactions of up to SQL_Gruppe
    // statements, committed when full, at flush, before any other call and when the idle
    // connection closes; a lost connection fails the whole uncommitted group). done(code) runs
    // once for every queued statement, on the calling thread, in queue order, with the code
    // SQLExec would have returned; error-list lines, statement-log lines and dry-run
    // recordings also come in queue order. trafficLabel is taken at queue time.
    void queueExec(const QString& sql, quint64 lane, std::function<void(int code)> done);
    // A query queued like a statement: when answered its rows are in table (which must live
    // until then), and done gets the code SQLDataX would have returned. On the direct path
    // the open transaction is committed before it runs.
    void queueQuery(const QString& sql, quint64 lane, DataSet* table,
                    std::function<void(int code)> done);
    // Waits (pumping messages) until every queued statement was answered and its done ran.
    // Returns false when STOP ended it: statements not yet sent stay unsent and their done
    // gets ShopResult::NotSent.
    bool flush();

    // Runs a query into the bundle's table: Ok, NoAnswer, TableNotBuilt, Unexpected or the
    // error number.
    int SQLDataX(const QString& sql, TQVTSQL& bundle);

    bool usesGateway() const;
    // How literals for the next statement must treat backslashes: asked from the server on
    // the direct path, MySQL's default on the gateway path.
    BackslashMode backslashMode();

    // What the next calls belong to (kind of data and action), for the statement log and the
    // dry run; the transfer context names each call.
    QString trafficLabel;
    // Every statement and query goes to log, masked, with its code and time (null: none).
    void setStatementLog(StatementLog* log) { m_log = log; }
    StatementLog* statementLog() const { return m_log; }
    // The dry run: while a recorder is set, nothing that could change the shop is sent.
    // Statements go to the recorder and are answered with 0; a query that does more than read
    // goes there too and is answered with -9. The recorder gets the text as it would have
    // been sent and as it may be shown (passwords masked).
    using WriteRecorder =
        std::function<void(const QString& label, const QString& sql, const QString& shown)>;
    void setDryRun(WriteRecorder recorder) { m_dryRun = std::move(recorder); }
    bool dryRun() const { return bool(m_dryRun); }

    ShopConnection SQLConnection1;
    TQVTSQL xQVTSQL;
    ShopConnection* xSQLConnection = nullptr;
    QTimer Ti_Connect_Off;
    QTimer Ti_Connect2_Off;

private:
    struct Queued {
        enum State { Waiting, Sending, Answered };
        QString sql;
        quint64 lane = 0;
        std::function<void(int)> done;
        QString label;
        bool gateway = false;
        State state = Waiting;
        int code = ShopResult::Ok;
        bool sent = false;
        bool grouped = false; // direct, inside the open transaction
        bool empty = false;   // an empty text: nothing sent, nothing logged
        quint64 seq = 0;      // place in the order of queueing
        bool batchChecked = false;
        QByteArray command;       // direct: what goes when it may share a request with others
        bool sendingHere = false; // sent by another transport, waited for in place
        DataSet* table = nullptr; // a query's rows
        bool tableChecked = false;
        QString orderedTable; // a numbered table it inserts into
        qint64 ms = 0;
        ShopGateway::PendingExec request;
        QElapsedTimer clock;
        QDeadlineTimer retryAt; // refused before it was sent: goes again from then on
        QString extraFailure;   // why no answer came, before the failure line
        QString failure;        // the error-list line, written when done runs
    };

    // What the direct path sends for a statement.
    static QString directText(const QString& sql);
    static QString notSentLine(const QString& sql);
    static QString unknownLine(const QString& sql);
    // Whether the shop still answers: an answer resets the count of time-outs and lost
    // connections in a row; kUnreachableAfter of them end the run.
    void noteAnswered();
    void noteLost(const QString& why);
    bool runEnded() const { return !m_ctx.RunAbortReason.isEmpty(); }
    // A shop that refused a connection is asked again after a pause that grows with each
    // refusal, for SQL_Wartezeit in all; past it the run is ended. askAgainAt gives the time
    // to ask again (false: give up); pauseBeforeAskingAgain waits that long.
    bool askAgainAt(QDeadlineTimer* at);
    bool pauseBeforeAskingAgain();
    // Opens the direct connection, asking again while the server refuses.
    bool connectDirect(ShopConnection& connection);
    // A gateway entry answered without the statement having left: queued to go again.
    bool requeueUnsent(Queued& entry);
    // One request through the gateway, asked again after a pause while the shop refuses it
    // before it left; a time-out counts as a lost answer. The request's result.
    int askGateway(const std::function<int()>& request);
    // rows (if given): what the shop reported affected, -1 when it did not say.
    int sendStatement(const QString& sql, bool gateway, int* rows = nullptr);
    int runQuery(const QString& sql, TQVTSQL& bundle);
    int directQuery(const QString& sql, TQVTSQL& bundle);
    void note(bool statement, bool gateway, const QString& label, const QString& sql, int code,
              qint64 ms, int rows, bool sent);
    // Everything queued answered, its done run and the open transaction committed.
    void drain();
    void enqueue(const QString& sql, quint64 lane, DataSet* table,
                 std::function<void(int code)> done);
    int finishQuery(Queued& entry);
    // Sends what may go now, takes the answers in and runs done for the answered head.
    void service();
    void startRequests();
    bool numberedTable(const QString& table);
    void finishHead();
    void markUnsent();
    void answered(Queued& entry);
    void execDirect(size_t index);
    struct DirectPlan {
        QList<size_t> members;
        qint64 bytes = 0;
        bool ready = false;
    };
    qsizetype firstUnanswered() const;
    DirectPlan planDirect(size_t first);
    bool sendDirect(size_t first);
    void startBatch(const DirectPlan& plan);
    void finishBatch();
    void settleBatch(int answers, int failedCode);
    // Statements per transaction ("SQL_Gruppe", 1 = each on its own).
    int groupLimit() const;
    bool beginGroup();
    void commitGroup();
    void groupCommitted();
    void failGroup();

    AppContext& m_ctx;
    ShopGateway& m_gateway;
    ShopDbObserver* m_observer;
    StatementLog* m_log = nullptr;
    WriteRecorder m_dryRun;
    bool m_stopped = false; // a queued statement was not sent since the last flush
    std::deque<Queued> m_queue;
    bool m_groupOpen = false;
    int m_groupSize = 0;
    int m_unanswered = 0;  // queued, not yet answered
    int m_gatewayOpen = 0; // gateway entries whose done has not run
    QElapsedTimer m_stopClock;
    QString m_numberedKey; // the shop the numbered tables were read from
    bool m_numberedKnown = false;
    QSet<QString> m_numbered;
    // Direct statements waiting for more to share their request are sent now.
    bool m_sendWaiting = false;
    // The direct request under way: its statements, by place in the order of queueing.
    struct Batch {
        bool active = false;
        bool begins = false;  // opens the transaction
        bool commits = false; // commits it
        QList<quint64> seqs;
        int opening = 0;
        QElapsedTimer clock;
    } m_batch;
    quint64 m_nextSeq = 0;
    int m_lostInARow = 0;
    // A refusal is waited out only once the shop has answered: at the start it is the answer
    // (a wrong address must not hold the run).
    bool m_everAnswered = false;
    QElapsedTimer m_refusedSince; // invalid while the shop takes connections
    int m_pauseMs = 0;
    QDeadlineTimer m_askAgainAt;
    int m_queuedSinceFlush = 0;
    int m_answeredSinceFlush = 0;
    int m_lastRowCount = -1;
};
