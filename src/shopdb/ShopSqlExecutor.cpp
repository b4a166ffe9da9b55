/*
 * Sends each shop statement and query either over a direct database connection or through the
 * gateway, choosing by the SQL_Server setting at every call. SQLExec and SQLDataX first drain
 * queued work, honour the dry-run recorder, time the call and write a statement-log entry.
 * sendStatement and runQuery then check whether the run was ended, go to the direct path or to
 * askGateway, and add an error-list line on failure. Both paths share one reachability state:
 * noteAnswered resets the count of lost answers, noteLost ends the run after kUnreachableAfter in
 * a row, and askAgainAt paces reconnects after refusals with a doubling pause bounded by
 * SQL_Wartezeit. Two single-shot timers close idle direct connections and are restarted after each
 * use.
 */
#include "shopdb/ShopSqlExecutor.h"

#include "core/SqlDataSet.h"
#include "core/TextUtils.h"
#include "shopdb/ShopStatementText.h"
#include "shopdb/SqlText.h"
#include "shopdb/StatementLog.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The SQL_Server value that selects the gateway path; any other value means the direct connection.
const QString kExecutorGatewayKind = QStringLiteral("HTML-Verbindung");

const QString kExecutorLogSource = QStringLiteral("Shop");
// Pauses before a refused connection is asked for again: from the first, doubled up to the
// last.
constexpr int kFirstPauseMs = 250;
constexpr int kLastPauseMs = 4000;

// The failure line is the prefix, the code, one space and then the whole text, unshortened unlike
// notSentLine.
QString executorFailureLine(int code, const QString& sql) {
    return QStringLiteral("Fehlernr:") + QString::number(code) + u' ' + sql;
}

// The client library's errors for a connection that is gone.
bool connectionLost(int code) {
    return code == 2006 || code == 2013 || code == 2055;
}

} // namespace

// Only the first 200 characters are kept: a 5000-character INSERT shows as the prefix plus its
// first 200 characters.
QString ShopSqlExecutor::notSentLine(const QString& sql) {
    return QStringLiteral("nicht gesendet (abgebrochen): ") + sql.left(200);
}

// Unlike notSentLine, the whole text is kept.
QString ShopSqlExecutor::unknownLine(const QString& sql) {
    return QStringLiteral("Ausgang unbekannt (keine Antwort rechtzeitig): ") + sql;
}

// Any answer, even an error from the server, proves the shop reachable. It allows later refusals
// to be waited out, resets the lost streak, and closes any refusal window, so the next refusal
// starts again from kFirstPauseMs.
void ShopSqlExecutor::noteAnswered() {
    m_everAnswered = true;
    m_lostInARow = 0;
    m_refusedSince.invalidate();
}

void ShopSqlExecutor::noteLost(const QString& why) {
    // A warning: the unattended run shows it on standard error too.
    m_ctx.log.warning(kExecutorLogSource, MaskPassword(why));
    // Only noteAnswered resets the count, so with kUnreachableAfter at 3 the third time-out or
    // lost connection with no answer between them ends the run.
    if (++m_lostInARow >= kUnreachableAfter)
        m_ctx.abortRun(kExecutorLogSource,
                       QStringLiteral("Der Shop antwortet nicht mehr (%1 Mal hintereinander keine "
                                      "Antwort); der Lauf wird beendet, die übrigen Anweisungen "
                                      "werden nicht gesendet")
                           .arg(m_lostInARow));
}

bool ShopSqlExecutor::askAgainAt(QDeadlineTimer* at) {
    // Gives up without waiting when STOP was asked, when the run has already ended, or when the
    // shop has never answered, so a wrong address fails at once.
    if (m_ctx.StopRequested || runEnded() || !m_everAnswered)
        return false;
    // The first refusal of a series opens the window and sets an already expired deadline, so the
    // block below sets the first pause.
    if (!m_refusedSince.isValid()) {
        m_refusedSince.start();
        m_pauseMs = kFirstPauseMs;
        m_askAgainAt = QDeadlineTimer(0);
    }
    // The window is SQL_Wartezeit seconds, at least one: a setting of 0 or below still allows 1000
    // ms of retries.
    const qint64 window = qint64(qMax(1, m_ctx.settings.SQL_Wartezeit)) * 1000;
    // Past the window the run is ended. The reported seconds round down, so 30.7 s shows as 30.
    if (m_refusedSince.elapsed() >= window) {
        m_ctx.abortRun(kExecutorLogSource,
                       QStringLiteral("Der Shop nimmt seit %1 Sekunden keine Verbindung an; der "
                                      "Lauf wird beendet, die übrigen Anweisungen werden nicht "
                                      "gesendet")
                           .arg(m_refusedSince.elapsed() / 1000));
        return false;
    }
    // Refusals that come together wait for the same moment; the pause grows once per round.
    if (m_askAgainAt.hasExpired()) {
        // Trace with SQL_Wartezeit 10: the pauses are 250, 500, 1000, 2000, 4000, 4000 ms and so
        // on. The last pause is cut to what remains of the 10 000 ms.
        m_askAgainAt = QDeadlineTimer(qMin<qint64>(m_pauseMs, window - m_refusedSince.elapsed()));
        m_pauseMs = qMin(m_pauseMs * 2, kLastPauseMs);
    }
    *at = m_askAgainAt;
    return true;
}

// Instead of sleeping, it keeps calling m_gateway.driveRequests until the deadline. A STOP during
// the wait returns false.
bool ShopSqlExecutor::pauseBeforeAskingAgain() {
    QDeadlineTimer at;
    if (!askAgainAt(&at))
        return false;
    while (!at.hasExpired() && !m_ctx.StopRequested)
        m_gateway.driveRequests(5);
    return !m_ctx.StopRequested;
}

bool ShopSqlExecutor::connectDirect(ShopConnection& connection) {
    // A lost-connection code counts toward the unreachable limit. Codes 2002 and 2003 are retried
    // after a pause, and any other failure returns false at once.
    while (!runEnded()) {
        QString why;
        if (connection.connect(m_ctx.settings, &why))
            return true;
        const int code = connection.lastErrorCode();
        if (connectionLost(code))
            noteLost(QStringLiteral("Die Anmeldung am Shop-Datenbankserver blieb ohne Antwort "
                                    "(Fehler %1)")
                         .arg(code));
        // Nobody listens (a server restarting): asked again; anything else is the answer.
        if ((code != 2002 && code != 2003) || !pauseBeforeAskingAgain()) {
            // The server's reason, once for a row of statements it refuses alike.
            const QList<LogEntry>& told = m_ctx.log.entries();
            // Only the last log entry is compared, so a different warning logged between two
            // identical refusals lets the reason be logged again.
            if (!why.isEmpty() && (told.isEmpty() || told.last().text != why))
                m_ctx.log.warning(kExecutorLogSource, why);
            return false;
        }
    }
    // Reached only once the run has ended before or between attempts.
    return false;
}

ShopSqlExecutor::ShopSqlExecutor(AppContext& ctx, ShopGateway& gateway, ShopDbObserver* observer)
    : m_ctx(ctx), m_gateway(gateway), m_observer(observer) {
    // The statement connection closes after 2000 ms idle and the query connection after 1000 ms.
    // Both timers are single-shot, so every use must restart them.
    Ti_Connect_Off.setInterval(2000);
    Ti_Connect_Off.setSingleShot(true);
    Ti_Connect2_Off.setInterval(1000);
    Ti_Connect2_Off.setSingleShot(true);
    QObject::connect(&Ti_Connect_Off, &QTimer::timeout, [this] {
        // What waits for company is sent and the open transaction committed before the
        // connection goes.
        if (m_unanswered > 0 || m_groupOpen) {
            // m_sendWaiting lets service send direct statements that were held back for company.
            // It is cleared again before commitGroup.
            m_sendWaiting = true;
            service();
            m_sendWaiting = false;
            commitGroup();
            service();
        }
        // SQLConnection1 is disconnected whether or not there was queued work.
        SQLConnection1.disconnect();
    });
    QObject::connect(&Ti_Connect2_Off, &QTimer::timeout, [this] {
        // Queued statements on the same connection keep it: the statements' own idle close
        // commits them first.
        if (xSQLConnection == &SQLConnection1 &&
            (m_groupOpen || m_batch.active || (m_unanswered > 0 && !usesGateway()))) {
            xSQLConnection = nullptr;
            return;
        }
        if (xSQLConnection) {
            xSQLConnection->disconnect();
            xSQLConnection = nullptr;
        }
    });
}

bool ShopSqlExecutor::usesGateway() const {
    // An exact, case-sensitive comparison, re-read at every call: changing the setting mid-run
    // switches the path for the next call.
    return m_ctx.settings.SQL_Server == kExecutorGatewayKind;
}

BackslashMode ShopSqlExecutor::backslashMode() {
    if (usesGateway())
        return BackslashMode::Escapes;
    // While a request is under way the connection stays as it is.
    if (m_batch.active)
        return SQLConnection1.backslashMode();
    // The idle timer is stopped around the connect and restarted afterwards, so asking the mode
    // counts as use of the statement connection.
    Ti_Connect_Off.stop();
    SQLConnection1.connect(m_ctx.settings);
    Ti_Connect_Off.start();
    return SQLConnection1.backslashMode();
}

void ShopSqlExecutor::note(bool statement, bool gateway, const QString& label, const QString& sql,
                           int code, qint64 ms, int rows, bool sent) {
    // Without a statement log nothing is recorded.
    if (!m_log)
        return;
    StatementLog::Entry entry;
    entry.path = gateway ? QStringLiteral("gateway") : QStringLiteral("direct");
    entry.type = statement ? QStringLiteral("statement") : QStringLiteral("query");
    entry.label = label;
    // The same mask as the error list: passwords of the statements under way never show.
    entry.sql = m_ctx.errorList.mask.apply(sql);
    entry.code = code;
    entry.ms = ms;
    entry.rows = rows;
    entry.sent = sent;
    m_log->write(entry);
}

int ShopSqlExecutor::SQLExec(const QString& sql) {
    // Draining first makes this statement follow everything queued before it. The row count is
    // reset before any early return.
    drain();
    m_lastRowCount = -1;
    // An empty text sends nothing and writes no log entry.
    if (sql.isEmpty())
        return ShopResult::Ok;
    const bool gateway = usesGateway();
    // In a dry run the statement goes to the recorder both raw and masked, is logged with sent
    // false and 0 ms, and is answered Ok while lastRowCount stays -1.
    if (m_dryRun) {
        m_dryRun(trafficLabel, sql, m_ctx.errorList.mask.apply(sql));
        note(true, gateway, trafficLabel, sql, ShopResult::Ok, 0, -1, false);
        return ShopResult::Ok;
    }
    QElapsedTimer timer;
    timer.start();
    int rows = -1;
    const int result = sendStatement(sql, gateway, &rows);
    // rows stays -1 unless sendStatement fills it, and only a success copies it.
    if (result == ShopResult::Ok)
        m_lastRowCount = rows;
    // Statement log entries carry -1 rows; the affected count is kept only in m_lastRowCount.
    note(true, gateway, trafficLabel, sql, result, timer.elapsed(), -1, true);
    return result;
}

QString ShopSqlExecutor::directText(const QString& sql) {
    return ShopStatementText(sql);
}

int ShopSqlExecutor::askGateway(const std::function<int()>& request) {
    // ensureWebPanel runs once, before the first try. A request that throws counts as Unexpected.
    m_gateway.ensureWebPanel();
    int result = ShopResult::NoAnswer;
    while (true) {
        try {
            result = request();
        } catch (...) {
            result = ShopResult::Unexpected;
        }
        const ShopGateway::Unanswered& how = m_gateway.lastUnanswered;
        // Refused before the request left: asked again after a pause.
        if (result != ShopResult::NoAnswer || how.status != FetchOutcome::Failed ||
            how.requestSent || !pauseBeforeAskingAgain())
            break;
    }
    const ShopGateway::Unanswered& how = m_gateway.lastUnanswered;
    // A time-out counts as a lost answer. A real result, or an Ok fetch that still gave NoAnswer,
    // counts as an answer. A Failed fetch with NoAnswer changes neither count.
    if (result == ShopResult::NoAnswer && how.status == FetchOutcome::TimedOut)
        noteLost(QStringLiteral("Der Shop hat nicht innerhalb von %1 Sekunden geantwortet")
                     .arg(m_ctx.settings.SQL_Wartezeit));
    else if (result != ShopResult::NoAnswer || how.status == FetchOutcome::Ok)
        noteAnswered();
    return result;
}

int ShopSqlExecutor::sendStatement(const QString& sql, bool gateway, int* rows) {
    BusyScope busy(m_observer);
    int result = ShopResult::NoAnswer;
    // Once the run has ended nothing goes out, and the statement is listed as not sent, shortened
    // to 200 characters.
    if (runEnded()) {
        m_ctx.errorList.append(notSentLine(sql));
        return ShopResult::NotSent;
    }
    if (!gateway) {
        // The idle timer is stopped so it cannot close the connection while the statement runs; it
        // is restarted after finish().
        Ti_Connect_Off.stop();
        if (!connectDirect(SQLConnection1))
            return result;
        // The command both sent and listed on failure is the direct form, with "´" replaced.
        const QString command = directText(sql);
        SQLConnection1.prepareAlone(command);
        QSqlQuery query(SQLConnection1.database());
        if (query.exec(command)) {
            result = ShopResult::Ok;
            if (rows)
                *rows = query.numRowsAffected();
            noteAnswered();
        } else {
            const int code = query.lastError().nativeErrorCode().toInt();
            // A lost connection is closed so that the next call reconnects. Only 2013 makes the
            // outcome unknown; the other lost codes keep NoAnswer. Any other server error still
            // counts as an answer.
            if (connectionLost(code)) {
                // Lost while the statement was under way: whether it ran is not known.
                if (code == 2013)
                    result = ShopResult::OutcomeUnknown;
                SQLConnection1.disconnect();
                noteLost(QStringLiteral("Verbindung zum Shop-Datenbankserver verloren: ") +
                         query.lastError().databaseText());
            } else {
                noteAnswered();
            }
            // Server errors are listed as the bare command, without the number that the gateway
            // path's line carries.
            m_ctx.errorList.append(result == ShopResult::OutcomeUnknown ? unknownLine(command)
                                                                        : command);
        }
        query.finish();
        Ti_Connect_Off.start();
        return result;
    }
    result = askGateway([&] {
        int count = 0;
        const int code = m_gateway.ISQLExec(sql, count);
        if (rows)
            *rows = m_gateway.lastRowCountGiven ? count : -1;
        return code;
    });
    const ShopGateway::Unanswered& how = m_gateway.lastUnanswered;
    // A time-out after the statement left means it may have run, so NoAnswer becomes
    // OutcomeUnknown.
    if (result == ShopResult::NoAnswer && how.status == FetchOutcome::TimedOut && how.statementSent)
        result = ShopResult::OutcomeUnknown;
    if (result != ShopResult::Ok)
        m_gateway.listLastFailure();
    if (result != ShopResult::Ok)
        m_ctx.errorList.append(result == ShopResult::OutcomeUnknown
                                   ? unknownLine(sql)
                                   : executorFailureLine(result, sql));
    return result;
}

int ShopSqlExecutor::directQuery(const QString& sql, TQVTSQL& bundle) {
    // A bundle without its own connection uses SQLConnection1, the statement connection.
    ShopConnection* connection = bundle.SQLConnection ? bundle.SQLConnection : &SQLConnection1;
    // An active table is closed first, so a failed query leaves it closed rather than still
    // holding the previous rows.
    if (bundle.ClientDataSet && bundle.ClientDataSet->isActive())
        bundle.ClientDataSet->close();
    Ti_Connect2_Off.stop();
    const bool wasOpen = connection->isConnected();
    if (!connectDirect(*connection))
        return ShopResult::NoAnswer;
    // Only a connection that this call opened is handed to Ti_Connect2_Off to close. One that was
    // already open keeps its earlier record.
    if (!wasOpen) {
        xQVTSQL = bundle;
        xSQLConnection = connection;
    }
    int result = ShopResult::NoAnswer;
    connection->prepareAlone(sql);
    {
        QSqlQuery query(connection->database());
        query.setForwardOnly(true);
        // The query reads forward only, copying the rows once into the table. A successful exec
        // without a table still returns NoAnswer.
        if (query.exec(sql) && bundle.ClientDataSet) {
            try {
                FillDataSet(query, *bundle.ClientDataSet);
                bundle.Row = bundle.ClientDataSet->recordCount();
                result = ShopResult::Ok;
            } catch (const DataSetError&) {
                result = ShopResult::NoAnswer;
            }
        }
        const int code = query.lastError().nativeErrorCode().toInt();
        // A lost-connection code closes the connection and counts toward the unreachable limit.
        // Any outcome that is not a connection error counts as an answer, a server error included.
        if (result != ShopResult::Ok && connectionLost(code)) {
            connection->disconnect();
            noteLost(QStringLiteral("Verbindung zum Shop-Datenbankserver verloren: ") +
                     query.lastError().databaseText());
        } else if (query.lastError().type() != QSqlError::ConnectionError) {
            noteAnswered();
        }
    }
    Ti_Connect2_Off.start();
    return result;
}

int ShopSqlExecutor::SQLDataX(const QString& sql, TQVTSQL& bundle) {
    drain();
    const bool gateway = usesGateway();
    // In a dry run only queries that isReadOnly accepts reach the shop. Anything else is recorded,
    // logged as unsent, listed, and answered Unexpected.
    if (m_dryRun && !SqlText::isReadOnly(sql)) {
        m_dryRun(trafficLabel, sql, m_ctx.errorList.mask.apply(sql));
        note(false, gateway, trafficLabel, sql, ShopResult::Unexpected, 0, -1, false);
        m_ctx.errorList.append(executorFailureLine(ShopResult::Unexpected, sql));
        return ShopResult::Unexpected;
    }
    QElapsedTimer timer;
    timer.start();
    const int result = runQuery(sql, bundle);
    // The logged row count is the table's record count on success, otherwise -1.
    const int rows =
        result == ShopResult::Ok && bundle.ClientDataSet ? bundle.ClientDataSet->recordCount() : -1;
    note(false, gateway, trafficLabel, sql, result, timer.elapsed(), rows, true);
    return result;
}

int ShopSqlExecutor::runQuery(const QString& sql, TQVTSQL& bundle) {
    BusyScope busy(m_observer);
    int result = ShopResult::NoAnswer;
    if (runEnded()) {
        result = ShopResult::NotSent;
    } else if (!usesGateway()) {
        result = directQuery(sql, bundle);
    } else {
        // A gateway query without a table returns TableNotBuilt without asking, and askGateway
        // still counts that as an answer.
        result = askGateway([&] {
            int rows = 0;
            return bundle.ClientDataSet ? m_gateway.ISQLDataSet(sql, rows, *bundle.ClientDataSet)
                                        : int(ShopResult::TableNotBuilt);
        });
        if (result != ShopResult::Ok)
            m_gateway.listLastFailure();
    }
    // Unlike sendStatement, every failure here except not-sent gets the numbered line, including
    // lost connections.
    if (result != ShopResult::Ok)
        m_ctx.errorList.append(result == ShopResult::NotSent ? notSentLine(sql)
                                                             : executorFailureLine(result, sql));
    return result;
}
