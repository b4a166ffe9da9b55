// Queued statements of the shop executor: requests in flight on the gateway path, statements
// grouped into transactions on the direct path; answers handed back in queue order.

#include "shopdb/ShopSqlExecutor.h"

#include "core/DataSet.h"
#include "core/TextUtils.h"
#include "shopdb/SqlText.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <mysql.h>

namespace {

// Queued gateway statements held at most, per request allowed in flight.
constexpr int kWindowPerRequest = 16;
// How long the requests under way may still take once STOP came.
constexpr qint64 kStopGraceMs = 3000;
constexpr int kDriveMs = 5;
constexpr qint64 kBatchBytes = 512 * 1024;

QString failureLine(int code, const QString& sql) {
    return QStringLiteral("Fehlernr:") + QString::number(code) + u' ' + sql;
}

// Errors after which the server no longer holds the open transaction: the connection is gone,
// or the server rolled the whole transaction back (deadlock).
bool groupLost(int code) {
    return code == 2006 || code == 2013 || code == 2055 || code == 1213;
}

// Statements that may share a request with others: plain row changes, certainly one statement
// each, so that a request splits exactly where the queue's statements end.
bool batchable(const QString& command, BackslashMode mode) {
    const QString keyword = SqlText::firstKeyword(command);
    return (keyword == QLatin1String("INSERT") || keyword == QLatin1String("REPLACE") ||
            keyword == QLatin1String("UPDATE") || keyword == QLatin1String("DELETE")) &&
           SqlText::isOneStatement(command, mode);
}

// The table an INSERT or REPLACE writes into, in lower case; empty for other statements.
QString insertTarget(const QString& sql) {
    static const QRegularExpression kInsert(
        QStringLiteral("^\\s*(?:insert|replace)\\s+(?:(?:low_priority|delayed|high_priority|"
                       "ignore)\\s+)*(?:into\\s+)?`?([\\w$]+)`?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kInsert.match(sql);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

} // namespace

// Rows that get their key from an AUTO_INCREMENT column are numbered in the order their
// inserts arrive: those inserts keep queue order among themselves, so that the shop holds the
// same keys as after sending one statement after the other.
bool ShopSqlExecutor::numberedTable(const QString& table) {
    const QString key =
        m_ctx.settings.SQL_HTTP + u'|' + m_ctx.settings.SQL_Host + u'|' + m_ctx.settings.SQL_Data;
    if (m_numberedKey != key) {
        m_numberedKey = key;
        m_numberedKnown = false;
        m_numbered.clear();
        DataSet tables;
        int rows = 0;
        const QString sql = QStringLiteral("SELECT LOWER(TABLE_NAME) FROM "
                                           "information_schema.COLUMNS WHERE "
                                           "TABLE_SCHEMA=DATABASE() AND EXTRA LIKE "
                                           "'%auto_increment%'");
        QElapsedTimer timer;
        timer.start();
        const int code = m_gateway.ISQLDataSet(sql, rows, tables);
        // The statement log holds everything sent to the shop, this look-up too.
        note(false, true, QStringLiteral("auto_increment"), sql, code, timer.elapsed(), rows, true);
        if (code == ShopResult::Ok && tables.isActive()) {
            m_numberedKnown = true;
            for (tables.first(); !tables.eof(); tables.next())
                m_numbered.insert(tables.field(0).asString());
        }
    }
    // Unknown: every table is taken as numbered.
    return !m_numberedKnown || m_numbered.contains(table);
}

void ShopSqlExecutor::queueExec(const QString& sql, quint64 lane,
                                std::function<void(int code)> done) {
    if (m_dryRun) {
        // Recorded at once: nothing is under way in a dry run.
        const int code = SQLExec(sql);
        if (done)
            done(code);
        return;
    }
    enqueue(sql, lane, nullptr, std::move(done));
}

void ShopSqlExecutor::queueQuery(const QString& sql, quint64 lane, DataSet* table,
                                 std::function<void(int code)> done) {
    if (m_dryRun || !table) {
        TQVTSQL bundle{&SQLConnection1, table};
        const int code = SQLDataX(sql, bundle);
        if (done)
            done(code);
        return;
    }
    enqueue(sql, lane, table, std::move(done));
}

void ShopSqlExecutor::enqueue(const QString& sql, quint64 lane, DataSet* table,
                              std::function<void(int code)> done) {
    Queued entry;
    entry.seq = m_nextSeq++;
    entry.sql = sql;
    entry.lane = lane;
    entry.table = table;
    entry.done = std::move(done);
    entry.label = trafficLabel;
    entry.gateway = usesGateway();
    if (sql.isEmpty()) {
        entry.state = Queued::Answered;
        entry.empty = true;
    } else {
        ++m_unanswered;
    }
    if (entry.gateway)
        ++m_gatewayOpen;
    ++m_queuedSinceFlush;
    m_queue.push_back(std::move(entry));
    service();
    const int window = kWindowPerRequest * qMax(1, m_ctx.settings.SQL_Parallel);
    while (m_gatewayOpen >= window) {
        m_gateway.driveRequests(kDriveMs);
        service();
    }
}

bool ShopSqlExecutor::flush() {
    drain();
    const bool complete = !m_stopped;
    m_stopped = false;
    m_queuedSinceFlush = 0;
    m_answeredSinceFlush = 0;
    // Tables may change between steps: read again for the next queue.
    m_numberedKey.clear();
    return complete;
}

void ShopSqlExecutor::drain() {
    if (m_queue.empty() && !m_groupOpen)
        return;
    BusyScope busy(m_observer);
    const bool sendWaiting = m_sendWaiting;
    m_sendWaiting = true;
    const auto restore = qScopeGuard([&] { m_sendWaiting = sendWaiting; });
    while (true) {
        service();
        if (m_unanswered == 0 && m_groupOpen) {
            commitGroup();
            continue;
        }
        // Called again while another transport sends a statement: that wait goes on first.
        if (m_queue.empty() || m_queue.front().sendingHere)
            break;
        m_gateway.driveRequests(kDriveMs);
    }
}

void ShopSqlExecutor::service() {
    finishHead();
    if (m_ctx.StopRequested || runEnded()) {
        if (!m_stopClock.isValid())
            m_stopClock.start();
        markUnsent();
    } else {
        m_stopClock.invalidate();
    }
    startRequests();
    // Direct statements go once everything before them is answered.
    while (m_unanswered > 0) {
        const qsizetype next = firstUnanswered();
        if (next < 0 || m_queue[size_t(next)].gateway)
            break;
        if (m_batch.active) {
            // The answers of the request under way are read when the next request is ready
            // to go: meanwhile the caller builds statements while the server runs these.
            const size_t after = size_t(m_batch.seqs.back() - m_queue.front().seq + 1);
            if (!m_sendWaiting && !planDirect(after).ready)
                break;
            finishBatch();
            continue;
        }
        if (m_queue[size_t(next)].state != Queued::Waiting)
            break;
        if (!sendDirect(size_t(next)))
            break;
    }
    finishHead();
}

qsizetype ShopSqlExecutor::firstUnanswered() const {
    const qsizetype size = qsizetype(m_queue.size());
    if (m_gatewayOpen == 0) {
        // Direct entries are answered in queue order: what is open is a run at the end (empty
        // texts are answered when queued and may sit inside it).
        qsizetype i = size;
        while (i > 0 &&
               (m_queue[size_t(i - 1)].state != Queued::Answered || m_queue[size_t(i - 1)].empty))
            --i;
        for (; i < size; ++i)
            if (m_queue[size_t(i)].state != Queued::Answered)
                return i;
        return -1;
    }
    for (qsizetype i = 0; i < size; ++i)
        if (m_queue[size_t(i)].state != Queued::Answered)
            return i;
    return -1;
}

// The direct statements from first on that may share the next request. ready: something ends
// the run before the queue does (a full request or transaction, a query, a statement that must
// go alone), so the request need not wait for more.
ShopSqlExecutor::DirectPlan ShopSqlExecutor::planDirect(size_t first) {
    DirectPlan plan;
    const int room = qMin(kDirectBatchStatements, groupLimit() - (m_groupOpen ? m_groupSize : 0));
    const qint64 byteLimit = qMin(kBatchBytes, SQLConnection1.maxRequestBytes() / 2);
    const BackslashMode mode = SQLConnection1.backslashMode();
    if (room <= 0) {
        plan.ready = true;
        return plan;
    }
    for (size_t i = first; i < m_queue.size(); ++i) {
        Queued& entry = m_queue[i];
        if (entry.empty)
            continue;
        if (entry.state != Queued::Waiting || entry.gateway || entry.table) {
            plan.ready = true;
            break;
        }
        if (!entry.batchChecked) {
            entry.batchChecked = true;
            const QString command = directText(entry.sql);
            if (batchable(command, mode))
                entry.command = command.toUtf8();
        }
        if (entry.command.isEmpty() ||
            (!plan.members.isEmpty() && plan.bytes + 1 + entry.command.size() > byteLimit)) {
            plan.ready = true;
            break;
        }
        plan.bytes += entry.command.size() + (plan.members.isEmpty() ? 0 : 1);
        plan.members.append(i);
        if (plan.members.size() >= room) {
            plan.ready = true;
            break;
        }
    }
    return plan;
}

// Sends the direct statement at first, with the statements waiting behind it when they may go
// in one request. False when they wait for more to come.
bool ShopSqlExecutor::sendDirect(size_t first) {
    // Queries keep the one-by-one path, as does a run that commits each statement: a request
    // with several statements that loses its connection would leave more than one in doubt.
    if (m_queue[first].table || groupLimit() == 1) {
        execDirect(first);
        return true;
    }
    Ti_Connect_Off.stop();
    if (!connectDirect(SQLConnection1)) {
        execDirect(first);
        return true;
    }
    const DirectPlan plan = planDirect(first);
    if (!plan.ready && !m_sendWaiting && !plan.members.isEmpty()) {
        Ti_Connect_Off.start();
        return false;
    }
    if (plan.members.size() <= 1) {
        execDirect(first);
        return true;
    }
    startBatch(plan);
    return true;
}

void ShopSqlExecutor::startBatch(const DirectPlan& plan) {
    BusyScope busy(m_observer);
    MYSQL* mysql = SQLConnection1.nativeHandle();
    if (!mysql || !SQLConnection1.setMultiStatements(true)) {
        // One by one then: the next ones follow from the caller's loop.
        execDirect(plan.members.front());
        return;
    }
    // The request opens the transaction when none is open and commits it when it fills it,
    // so that no round trip of its own stands between two requests.
    m_batch.begins = !m_groupOpen;
    if (m_batch.begins) {
        m_groupOpen = true;
        m_groupSize = 0;
    }
    m_groupSize += int(plan.members.size());
    m_batch.commits = m_groupSize >= groupLimit();
    QByteArray request;
    request.reserve(plan.bytes + 32);
    if (m_batch.begins)
        request += "START TRANSACTION;";
    m_batch.seqs.clear();
    for (const size_t i : plan.members) {
        Queued& entry = m_queue[i];
        if (m_batch.seqs.size() > 0)
            request += ';';
        request += entry.command;
        entry.command.clear();
        entry.state = Queued::Sending;
        entry.sent = true;
        m_batch.seqs.append(entry.seq);
    }
    if (m_batch.commits)
        request += ";COMMIT";
    m_batch.active = true;
    m_batch.opening = SQLConnection1.openings();
    m_batch.clock.start();
    if (mysql_send_query(mysql, request.constData(), static_cast<unsigned long>(request.size())) !=
        0)
        settleBatch(0, int(mysql_errno(mysql)));
    else
        Ti_Connect_Off.start();
}

void ShopSqlExecutor::finishBatch() {
    BusyScope busy(m_observer);
    Ti_Connect_Off.stop();
    MYSQL* mysql = SQLConnection1.nativeHandle();
    if (!mysql || SQLConnection1.openings() != m_batch.opening) {
        settleBatch(0, 2013); // the connection went, and its transaction with it
        return;
    }
    // Each statement gets an answer in order; after a failed one the server runs none of the
    // rest.
    int answers = 0;
    int failedCode = 0;
    if (mysql_read_query_result(mysql) != 0) {
        failedCode = int(mysql_errno(mysql));
    } else {
        while (true) {
            if (MYSQL_RES* rows = mysql_store_result(mysql))
                mysql_free_result(rows);
            ++answers;
            const int more = mysql_next_result(mysql);
            if (more == 0)
                continue;
            if (more > 0)
                failedCode = int(mysql_errno(mysql));
            break;
        }
    }
    settleBatch(answers, failedCode);
    Ti_Connect_Off.start();
}

// answers: the request's results before the failed one (failedCode) or all of them.
void ShopSqlExecutor::settleBatch(int answers, int failedCode) {
    m_batch.active = false;
    const qint64 ms = m_batch.clock.elapsed();
    const int count = int(m_batch.seqs.size());
    if (m_batch.begins) {
        if (answers == 0) {
            // Not even the transaction's start was answered. Lost with the connection: the first
            // statement is reported with the lost group. Otherwise nothing of the request ran
            // and the first statement takes the failure, as it would have alone.
            failedCode = failedCode != 0 ? failedCode : 2013;
            if (!groupLost(failedCode)) {
                m_groupOpen = false;
                m_groupSize = 0;
            }
        } else {
            --answers;
        }
    }
    // Answers beyond the statements: the COMMIT's.
    const bool committed = m_batch.commits && failedCode == 0 && answers > count;
    const bool commitFailed = m_batch.commits && failedCode != 0 && answers >= count;
    answers = qMin(answers, count);
    // Statements after a failed one did not run: they wait for the next request. Fewer
    // answers than statements without an error cannot be told apart from statements that ran
    // unanswered: those are reported failed, never sent again.
    const int settled = failedCode != 0 && !commitFailed ? qMin(answers + 1, count) : count;
    const quint64 base = m_queue.front().seq;
    for (int k = 0; k < count; ++k) {
        Queued& entry = m_queue[size_t(m_batch.seqs[k] - base)];
        if (k >= settled) {
            entry.state = Queued::Waiting;
            entry.batchChecked = false;
            continue;
        }
        answered(entry);
        entry.ms = ms / settled; // the request's time, shared out
        entry.grouped = m_groupOpen;
        if (k < answers) {
            entry.code = ShopResult::Ok;
        } else {
            entry.code = failedCode != 0 ? int(ShopResult::NoAnswer) : int(ShopResult::Unexpected);
            entry.failure =
                failedCode != 0 ? directText(entry.sql) : failureLine(entry.code, entry.sql);
        }
    }
    m_batch.seqs.clear();
    if (failedCode != 0 && groupLost(failedCode) && failedCode != 1213)
        noteLost(QStringLiteral("Verbindung zum Shop-Datenbankserver verloren (Fehler %1)")
                     .arg(failedCode));
    else
        noteAnswered();
    if (!m_groupOpen) {
        if (groupLost(failedCode))
            SQLConnection1.disconnect();
        return;
    }
    m_groupSize -= count - settled;
    if ((failedCode != 0 && groupLost(failedCode)) || commitFailed)
        failGroup();
    else if (committed)
        groupCommitted();
    else if (m_groupSize >= groupLimit())
        commitGroup();
}

void ShopSqlExecutor::answered(Queued& entry) {
    entry.state = Queued::Answered;
    --m_unanswered;
}

void ShopSqlExecutor::markUnsent() {
    for (Queued& entry : m_queue) {
        if (entry.state != Queued::Waiting)
            continue;
        answered(entry);
        entry.code = ShopResult::NotSent;
        entry.failure = notSentLine(entry.sql);
        m_stopped = true;
    }
}

void ShopSqlExecutor::startRequests() {
    const int parallel = qBound(1, m_ctx.settings.SQL_Parallel, 16);
    const bool stopping = m_ctx.StopRequested;
    int inFlight = 0;
    QSet<quint64> busyLanes;
    QSet<QString> busyTables; // numbered tables with an insert waiting or under way
    for (size_t i = 0; i < m_queue.size(); ++i) {
        Queued& entry = m_queue[i];
        if (entry.state == Queued::Answered)
            continue;
        if (entry.sendingHere || !entry.gateway)
            break;
        if (entry.state == Queued::Sending && m_gateway.execAnswered(entry.request) &&
            !requeueUnsent(entry))
            continue;
        if (entry.state == Queued::Sending) {
            const bool timedOut =
                m_ctx.Unattended &&
                entry.clock.elapsed() >= qint64(m_ctx.settings.SQL_Wartezeit) * 1000;
            if (timedOut || (stopping && m_stopClock.elapsed() >= kStopGraceMs)) {
                const bool sent = m_gateway.execSent(entry.request);
                m_gateway.cancelExec(entry.request);
                answered(entry);
                entry.ms = entry.clock.elapsed();
                if (timedOut) {
                    entry.extraFailure =
                        QStringLiteral(
                            "Der Shop hat nicht innerhalb von %1 Sekunden geantwortet: %2")
                            .arg(m_ctx.settings.SQL_Wartezeit)
                            .arg(MaskPassword(entry.request.address));
                    noteLost(QStringLiteral("Der Shop hat nicht innerhalb von %1 Sekunden "
                                            "geantwortet")
                                 .arg(m_ctx.settings.SQL_Wartezeit));
                }
                if (!sent) {
                    // The statement never left (only the form's page was asked for, or the
                    // request did not go out).
                    entry.code = ShopResult::NotSent;
                    entry.failure = notSentLine(entry.sql);
                    m_stopped = true;
                    continue;
                }
                // Given up: the statement may or may not have run.
                entry.code = ShopResult::OutcomeUnknown;
                entry.failure = unknownLine(entry.sql);
                continue;
            }
            busyLanes.insert(entry.lane);
            if (!entry.orderedTable.isEmpty())
                busyTables.insert(entry.orderedTable);
            ++inFlight;
            continue;
        }
        // A time-out above may have ended the run.
        if (stopping || m_ctx.StopRequested)
            break;
        if (!entry.retryAt.hasExpired()) {
            // Refused a moment ago: its lane and table wait with it.
            busyLanes.insert(entry.lane);
            if (!entry.orderedTable.isEmpty())
                busyTables.insert(entry.orderedTable);
            continue;
        }
        if (!entry.tableChecked) {
            entry.tableChecked = true;
            const QString table = insertTarget(entry.sql);
            if (!table.isEmpty() && numberedTable(table))
                entry.orderedTable = table;
            // The look-up above may have run messages: start over.
            return startRequests();
        }
        const bool tableBusy =
            !entry.orderedTable.isEmpty() && busyTables.contains(entry.orderedTable);
        if (!entry.orderedTable.isEmpty())
            busyTables.insert(entry.orderedTable);
        if (busyLanes.contains(entry.lane) || tableBusy) {
            busyLanes.insert(entry.lane);
            continue;
        }
        if (!m_gateway.canStartExec()) {
            // Other transports take one statement or query at a time, in order.
            if (i != 0 || inFlight > 0)
                break;
            entry.clock.start();
            entry.sent = true;
            entry.state = Queued::Sending;
            entry.sendingHere = true;
            const QString sql = entry.sql;
            TQVTSQL bundle{&SQLConnection1, entry.table};
            const int code = entry.table ? runQuery(sql, bundle) : sendStatement(sql, true);
            Queued& head = m_queue.front();
            head.sendingHere = false;
            answered(head);
            head.code = code;
            head.ms = head.clock.elapsed();
            return;
        }
        if (inFlight >= parallel)
            break;
        entry.state = Queued::Sending;
        entry.sent = true;
        entry.clock.start();
        busyLanes.insert(entry.lane);
        if (!entry.orderedTable.isEmpty())
            busyTables.insert(entry.orderedTable);
        ++inFlight;
        const QString progress = QStringLiteral("Anweisungen: %1 von %2 beantwortet, %3 unterwegs")
                                     .arg(m_answeredSinceFlush)
                                     .arg(m_queuedSinceFlush)
                                     .arg(inFlight);
        entry.request = m_gateway.startExec(entry.sql, progress, entry.table != nullptr);
    }
}

void ShopSqlExecutor::finishHead() {
    while (!m_queue.empty()) {
        Queued& head = m_queue.front();
        if (head.sendingHere)
            return;
        if (head.state == Queued::Sending && head.gateway && m_gateway.execAnswered(head.request)) {
            if (requeueUnsent(head))
                return;
            answered(head);
            head.code = head.table ? finishQuery(head) : m_gateway.finishExec(head.request);
            head.ms = head.clock.elapsed();
            if (head.code != ShopResult::NoAnswer)
                noteAnswered();
            if (head.code == ShopResult::NotSent) {
                head.failure = notSentLine(head.sql);
                m_stopped = true;
            } else if (head.code != ShopResult::Ok) {
                head.failure = failureLine(head.code, head.sql);
            }
        }
        if (head.state != Queued::Answered || head.grouped) {
            // Its answer is taken first: it is never held back for room.
            if (head.state == Queued::Sending && head.gateway && head.request.id != 0)
                m_gateway.httpClient().favour(head.request.id);
            return;
        }
        // Taken off first: done may queue or send further statements.
        Queued entry = std::move(head);
        m_queue.pop_front();
        if (entry.gateway)
            --m_gatewayOpen;
        ++m_answeredSinceFlush;
        if (!entry.empty) {
            const int rows = entry.table && entry.code == ShopResult::Ok && entry.table->isActive()
                                 ? entry.table->recordCount()
                                 : -1;
            note(!entry.table, entry.gateway, entry.label, entry.sql, entry.code, entry.ms, rows,
                 entry.sent);
            if (!entry.extraFailure.isEmpty())
                m_ctx.errorList.append(entry.extraFailure);
            if (!entry.failure.isEmpty())
                m_ctx.errorList.append(entry.failure);
        }
        if (entry.done)
            entry.done(entry.code);
    }
}

int ShopSqlExecutor::finishQuery(Queued& entry) {
    try {
        return m_gateway.finishQuery(entry.request, *entry.table);
    } catch (const DataSetError&) {
        return ShopResult::Unexpected;
    }
}

int ShopSqlExecutor::groupLimit() const {
    return qBound(1, m_ctx.settings.SQL_Gruppe, 10000);
}

bool ShopSqlExecutor::beginGroup() {
    QSqlQuery begin(SQLConnection1.database());
    m_groupOpen = begin.exec(QStringLiteral("START TRANSACTION"));
    m_groupSize = 0;
    return m_groupOpen;
}

void ShopSqlExecutor::execDirect(size_t index) {
    BusyScope busy(m_observer);
    Queued& entry = m_queue[index];
    if (entry.table) {
        // A query reads only what is committed, as it would have after the statements before it.
        commitGroup();
        entry.clock.start();
        entry.sent = true;
        TQVTSQL bundle{&SQLConnection1, entry.table};
        entry.code = directQuery(entry.sql, bundle);
        answered(entry);
        entry.ms = entry.clock.elapsed();
        if (entry.code != ShopResult::Ok)
            entry.failure = failureLine(entry.code, entry.sql);
        return;
    }
    Ti_Connect_Off.stop();
    entry.clock.start();
    const QString command = directText(entry.sql);
    if (runEnded() || !connectDirect(SQLConnection1)) {
        answered(entry);
        entry.code = runEnded() ? int(ShopResult::NotSent) : int(ShopResult::NoAnswer);
        entry.failure = runEnded() ? notSentLine(entry.sql) : command;
        Ti_Connect_Off.start();
        return;
    }
    if (groupLimit() > 1 && !m_groupOpen)
        beginGroup();
    entry.sent = true;
    SQLConnection1.prepareAlone(command);
    QSqlQuery query(SQLConnection1.database());
    const bool ok = query.exec(command);
    const int errorCode = query.lastError().nativeErrorCode().toInt();
    query.finish();
    answered(entry);
    entry.ms = entry.clock.elapsed();
    entry.code = ok ? int(ShopResult::Ok) : int(ShopResult::NoAnswer);
    if (!ok)
        entry.failure = command;
    if (!ok && groupLost(errorCode) && errorCode != 1213) {
        // Outside a transaction a statement lost on the way may have run.
        if (!m_groupOpen && errorCode == 2013) {
            entry.code = ShopResult::OutcomeUnknown;
            entry.failure = unknownLine(command);
        }
        noteLost(QStringLiteral("Verbindung zum Shop-Datenbankserver verloren (Fehler %1)")
                     .arg(errorCode));
    } else {
        noteAnswered();
    }
    if (m_groupOpen) {
        entry.grouped = true;
        ++m_groupSize;
        if (!ok && groupLost(errorCode))
            failGroup();
        else if (m_groupSize >= groupLimit())
            commitGroup();
    } else if (!ok && groupLost(errorCode)) {
        SQLConnection1.disconnect();
    }
    Ti_Connect_Off.start();
}

void ShopSqlExecutor::commitGroup() {
    if (!m_groupOpen)
        return;
    QSqlQuery commit(SQLConnection1.database());
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        failGroup();
        return;
    }
    groupCommitted();
}

void ShopSqlExecutor::groupCommitted() {
    m_groupOpen = false;
    m_groupSize = 0;
    for (Queued& entry : m_queue)
        entry.grouped = false;
}

void ShopSqlExecutor::failGroup() {
    // Nothing of the group was written: each statement is reported, none counted.
    for (Queued& entry : m_queue) {
        if (!entry.grouped)
            continue;
        entry.grouped = false;
        entry.code = ShopResult::NoAnswer;
        entry.failure = QStringLiteral("nicht geschrieben (Verbindung oder Transaktion "
                                       "verloren): ") +
                        entry.sql.left(200);
    }
    m_groupOpen = false;
    m_groupSize = 0;
    SQLConnection1.disconnect();
}

bool ShopSqlExecutor::requeueUnsent(Queued& entry) {
    if (!m_gateway.execUnsent(entry.request))
        return false;
    QDeadlineTimer at;
    if (!askAgainAt(&at))
        return false;
    m_gateway.cancelExec(entry.request);
    entry.request = ShopGateway::PendingExec();
    entry.state = Queued::Waiting;
    entry.sent = false;
    entry.retryAt = at;
    return true;
}
