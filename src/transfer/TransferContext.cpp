/*
 * Sends shop statements and queries for a transfer step and counts each one into the run summary
 * by kind, while errors go to the scratch memo, the log and the summary. exec and query first wait
 * for queued statements, label the executor's traffic for the call, and pass the answer code to
 * count or countFailure. Those compare the error list's length before and after the call to find
 * the line a failure left. Queued statements and queries do the same counting once their answers
 * arrive. The run's abort reason is cleared when the context is made and copied into the summary
 * when it ends.
 */
#include "transfer/TransferContext.h"

#include "transfer/ValueConversion.h"

#include <QScopeGuard>

#include <exception>

namespace {

// Other and any value outside the enum fall through to "other".
const char* actionName(Statement what) {
    switch (what) {
    case Statement::Insert:
        return "insert";
    case Statement::Update:
        return "update";
    case Statement::Remove:
        return "remove";
    case Statement::Other:
        break;
    }
    return "other";
}

} // namespace

// A linear search; of two names that differ only in letter case, the first one wins.
int ShopColumns::indexOf(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TransferContext::TransferContext(AppContext& app_, ShopSqlExecutor& shop_, TQVTConnection& wawi_,
                                 const TransferOptions& options_, TransferObserver& observer_,
                                 RunSummary& summary_)
    : app(app_), shop(shop_), wawi(wawi_), options(options_), observer(observer_),
      summary(summary_), effectiveDate(options_.effectiveDate()),
      effectiveDateTime(options_.effectiveDateTime()), ClientDataSet_SQL(app_.locale),
      ClientDataSet_SQL2(app_.locale),
      ClientDataSet1(app_.locale), QVTSQL{&shop_.SQLConnection1, &ClientDataSet_SQL},
      QVTSQL2{&shop_.SQLConnection1, &ClientDataSet_SQL2}, QVTSQL3{&shop_.SQLConnection1,
                                                                   &ClientDataSet1},
      ClientDataSet_XML(app_.locale) {
    // A reason of an earlier run does not end this one.
    app.RunAbortReason.clear();
}

TransferContext::~TransferContext() {
    // A reason set during the run ends up as the summary's unreachable text.
    if (!app.RunAbortReason.isEmpty())
        summary.unreachable = app.RunAbortReason;
    // Whatever comes after the run (the shop viewer, a hand-made statement) may go again.
    app.RunAbortReason.clear();
}

void TransferContext::status(const QString& text) {
    observer.status(text);
}

void TransferContext::progress(int done, int total) {
    // For example, done 4 of total 9 gives 4 × 100 / 8 = 50; a total of 0 or 1 divides by 1.
    observer.progress(done * 100 / std::max(1, total - 1));
    processMessages();
}

void TransferContext::processMessages() {
    app.processMessages();
}

void TransferContext::recordStepError(TransferKind kind, const QString& line) {
    scratch.append(line);
    observer.scratchLine(line);
    app.log.warning(QStringLiteral("Transfer ") + TransferKindCaption(kind), line);
    ++summary[kind].stepErrors;
    summary.addError(kind, line);
}

void TransferContext::systemError(TransferKind kind, const QString& message) {
    recordStepError(kind, QStringLiteral("Systemfehler: ") + message);
}

void TransferContext::dataError(TransferKind kind, const QString& message) {
    // The data error is counted here and the step error in recordStepError, so each data error
    // shows in both counts.
    ++summary[kind].dataErrors;
    recordStepError(kind, QStringLiteral("Datenfehler: ") + message);
}

bool TransferContext::guarded(TransferKind kind, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const TransferDataError& e) {
        dataError(kind, e.message());
    } catch (const DataSetError& e) {
        systemError(kind, e.message());
    } catch (const std::exception& e) {
        systemError(kind, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        systemError(kind, QStringLiteral("unbekannter Fehler"));
    }
    return false;
}

void TransferContext::countFailure(TransferKind kind, int code, const QString& sql,
                                   int errorLinesBefore) {
    // A failure copies the abort reason at once, in addition to the copy the destructor makes.
    ++summary[kind].failed;
    if (!app.RunAbortReason.isEmpty())
        summary.unreachable = app.RunAbortReason;
    const QStringList& lines = app.errorList.lines();
    // The executor's own error-list line says it best; a failure without one gets its code.
    const QString line = lines.size() > errorLinesBefore
                             ? lines.last()
                             : app.errorList.mask.apply(QStringLiteral("Fehlernr:") +
                                                        QString::number(code) + u' ' + sql);
    summary.addError(kind, line);
}

int TransferContext::exec(TransferKind kind, Statement what, const QString& text, int rows) {
    // Empty text sends nothing and counts nothing.
    if (text.isEmpty())
        return 0;
    // The fitted text is what the watcher sees and what is sent.
    const QString sql = fitTexts(kind, text);
    // Queued statements are answered and counted first, so the error lines keep their order.
    shop.flush();
    if (watch)
        watch(sql);
    // The list length before the call lets countFailure tell whether SQLExec added a line of its
    // own.
    const int before = app.errorList.lines().size();
    shop.trafficLabel = TransferKindKey(kind) + u' ' + QLatin1String(actionName(what));
    // The guard clears the label when the function leaves, also when SQLExec throws.
    const auto unlabel = qScopeGuard([this] { shop.trafficLabel.clear(); });
    const int code = shop.SQLExec(sql);
    // Only exec passes the shop's affected-row count; queued statements leave it at -1, so a
    // queued removal is counted as rows sent.
    count(kind, what, sql, rows, code, before, shop.lastRowCount());
    return code;
}

void TransferContext::execQueued(TransferKind kind, Statement what, const QString& text,
                                 quint64 lane, int rows, std::function<void(int code)> done) {
    if (text.isEmpty())
        return;
    const QString sql = fitTexts(kind, text);
    if (watch)
        watch(sql);
    shop.trafficLabel = TransferKindKey(kind) + u' ' + QLatin1String(actionName(what));
    const auto unlabel = qScopeGuard([this] { shop.trafficLabel.clear(); });
    // The answers come in queue order, each with its error line just before it.
    const int queuedAt = app.errorList.lines().size();
    // The lambda copies sql and the other values because it runs after this function has returned;
    // the context itself must outlive the queue.
    shop.queueExec(sql, lane, [this, kind, what, sql, rows, queuedAt, done](int code) {
        const int lines = app.errorList.lines().size();
        // On failure, the line count less one makes the newest line this statement's own, the one
        // the executor appended just before answering; on success no line is looked up.
        count(kind, what, sql, rows, code, code != 0 && lines > queuedAt ? lines - 1 : lines);
        if (done)
            done(code);
    });
}

void TransferContext::queryQueued(TransferKind kind, const QString& sql, quint64 lane,
                                  DataSet& table, std::function<void(int code)> done) {
    shop.trafficLabel = TransferKindKey(kind) + QStringLiteral(" query");
    const auto unlabel = qScopeGuard([this] { shop.trafficLabel.clear(); });
    const int queuedAt = app.errorList.lines().size();
    // table is captured by reference, hence the caller's rule that it lives until the answer
    // comes.
    shop.queueQuery(sql, lane, &table, [this, kind, sql, queuedAt, &table, done](int code) {
        ++summary[kind].queries;
        if (code != 0) {
            const int lines = app.errorList.lines().size();
            countFailure(kind, code, sql, lines > queuedAt ? lines - 1 : lines);
            if (table.isActive())
                table.close();
        }
        if (done)
            done(code);
    });
}

bool TransferContext::flush() {
    return shop.flush();
}

void TransferContext::count(TransferKind kind, Statement what, const QString& sql, int rows,
                            int code, int errorLinesBefore, int affected) {
    KindSummary& k = summary[kind];
    ++k.statements;
    // An unknown outcome counts as a statement but neither as a failure nor as rows written.
    if (code == ShopResult::OutcomeUnknown) {
        // Not a failure: the shop may hold the row. Kept for a check or a later repair.
        summary.addUnknown(kind, app.errorList.mask.apply(sql));
        return;
    }
    if (code != 0) {
        countFailure(kind, code, sql, errorLinesBefore);
        return;
    }
    switch (what) {
    case Statement::Insert:
        k.inserted += rows;
        break;
    case Statement::Update:
        k.updated += rows;
        break;
    case Statement::Remove:
        // What was sent is no measure of what went: most keys of a removal list are long gone.
        if (rows <= 0)
            break;
        // A known count of affected rows wins over the rows sent; -1 means the shop did not say.
        if (affected >= 0)
            k.removed += affected;
        else
            k.sentForRemoval += rows;
        break;
    case Statement::Other:
        break;
    }
}

int TransferContext::query(TransferKind kind, const QString& sql, TQVTSQL& bundle) {
    // Queued statements are answered first, so the query reads the shop after them and their error
    // lines come before its own.
    shop.flush();
    const int before = app.errorList.lines().size();
    shop.trafficLabel = TransferKindKey(kind) + QStringLiteral(" query");
    const auto unlabel = qScopeGuard([this] { shop.trafficLabel.clear(); });
    const int code = shop.SQLDataX(sql, bundle);
    // Every query is counted, whether or not it succeeded.
    ++summary[kind].queries;
    if (code != 0) {
        countFailure(kind, code, sql, before);
        // Rows of an earlier answer must never pass for this one's.
        if (bundle.ClientDataSet && bundle.ClientDataSet->isActive())
            bundle.ClientDataSet->close();
    }
    return code;
}

ShopColumns TransferContext::readColumns(TransferKind kind, const QString& table, TQVTSQL& bundle) {
    ShopColumns result;
    // The query asks for at most one row, which is enough for the field definitions and for
    // telling whether the table has rows.
    if (query(kind, QStringLiteral("SELECT * FROM ") + table + u' ' + limitText(0, 1), bundle) != 0)
        return result;
    DataSet* rows = bundle.ClientDataSet;
    // A query can succeed yet leave no active table, for example when the bundle has none; ok then
    // stays false.
    if (!rows || !rows->isActive())
        return result;
    result.ok = true;
    result.columns = rows->fieldDefs();
    result.tableEmpty = rows->isEmpty();
    return result;
}

QString TransferContext::fitTexts(TransferKind kind, const QString& sql) {
    // The mode is passed as a callable, so the shop is asked for it only if the text fitting calls
    // it.
    return m_textFit.fit(sql, app, summary[kind], [this] { return backslashMode(); });
}

BackslashMode TransferContext::backslashMode() {
    // The mode is read from the shop on first use and kept for the rest of the context's life.
    if (!m_modeKnown) {
        m_mode = shop.backslashMode();
        m_modeKnown = true;
    }
    return m_mode;
}

QString TransferContext::limitText(int first, int count) const {
    return LimitText(app.folders, first, count);
}
