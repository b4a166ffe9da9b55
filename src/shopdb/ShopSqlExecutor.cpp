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

const QString kGatewayKind = QStringLiteral("HTML-Verbindung");

QString failureLine(int code, const QString& sql) {
    return QStringLiteral("Fehlernr:") + QString::number(code) + u' ' + sql;
}

} // namespace

ShopSqlExecutor::ShopSqlExecutor(AppContext& ctx, ShopGateway& gateway, ShopDbObserver* observer)
    : m_ctx(ctx), m_gateway(gateway), m_observer(observer) {
    Ti_Connect_Off.setInterval(2000);
    Ti_Connect_Off.setSingleShot(true);
    Ti_Connect2_Off.setInterval(1000);
    Ti_Connect2_Off.setSingleShot(true);
    QObject::connect(&Ti_Connect_Off, &QTimer::timeout, [this] {
        // What waits for company is sent and the open transaction committed before the
        // connection goes.
        if (m_unanswered > 0 || m_groupOpen) {
            m_sendWaiting = true;
            service();
            m_sendWaiting = false;
            commitGroup();
            service();
        }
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
    return m_ctx.settings.SQL_Server == kGatewayKind;
}

BackslashMode ShopSqlExecutor::backslashMode() {
    if (usesGateway())
        return BackslashMode::Escapes;
    // While a request is under way the connection stays as it is.
    if (m_batch.active)
        return SQLConnection1.backslashMode();
    Ti_Connect_Off.stop();
    SQLConnection1.connect(m_ctx.settings);
    Ti_Connect_Off.start();
    return SQLConnection1.backslashMode();
}

void ShopSqlExecutor::note(bool statement, bool gateway, const QString& label, const QString& sql,
                           int code, qint64 ms, int rows, bool sent) {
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
    drain();
    if (sql.isEmpty())
        return ShopResult::Ok;
    const bool gateway = usesGateway();
    if (m_dryRun) {
        m_dryRun(trafficLabel, sql, m_ctx.errorList.mask.apply(sql));
        note(true, gateway, trafficLabel, sql, ShopResult::Ok, 0, -1, false);
        return ShopResult::Ok;
    }
    QElapsedTimer timer;
    timer.start();
    const int result = sendStatement(sql, gateway);
    note(true, gateway, trafficLabel, sql, result, timer.elapsed(), -1, true);
    return result;
}

QString ShopSqlExecutor::directText(const QString& sql) {
    return ShopStatementText(sql);
}

int ShopSqlExecutor::sendStatement(const QString& sql, bool gateway) {
    BusyScope busy(m_observer);
    int result = ShopResult::NoAnswer;
    if (!gateway) {
        Ti_Connect_Off.stop();
        if (!SQLConnection1.connect(m_ctx.settings))
            return result;
        const QString command = directText(sql);
        SQLConnection1.prepareAlone(command);
        QSqlQuery query(SQLConnection1.database());
        if (query.exec(command))
            result = ShopResult::Ok;
        else
            m_ctx.errorList.append(command);
        query.finish();
        Ti_Connect_Off.start();
        return result;
    }
    m_gateway.ensureWebPanel();
    try {
        int rows = 0;
        result = m_gateway.ISQLExec(sql, rows);
    } catch (...) {
        result = ShopResult::Unexpected;
    }
    if (result != ShopResult::Ok)
        m_ctx.errorList.append(failureLine(result, sql));
    return result;
}

int ShopSqlExecutor::directQuery(const QString& sql, TQVTSQL& bundle) {
    ShopConnection* connection = bundle.SQLConnection ? bundle.SQLConnection : &SQLConnection1;
    if (bundle.ClientDataSet && bundle.ClientDataSet->isActive())
        bundle.ClientDataSet->close();
    Ti_Connect2_Off.stop();
    const bool wasOpen = connection->isConnected();
    if (!connection->connect(m_ctx.settings))
        return ShopResult::NoAnswer;
    if (!wasOpen) {
        xQVTSQL = bundle;
        xSQLConnection = connection;
    }
    int result = ShopResult::NoAnswer;
    connection->prepareAlone(sql);
    {
        QSqlQuery query(connection->database());
        query.setForwardOnly(true);
        if (query.exec(sql) && bundle.ClientDataSet) {
            try {
                FillDataSet(query, *bundle.ClientDataSet);
                bundle.Row = bundle.ClientDataSet->recordCount();
                result = ShopResult::Ok;
            } catch (const DataSetError&) {
                result = ShopResult::NoAnswer;
            }
        }
    }
    Ti_Connect2_Off.start();
    return result;
}

int ShopSqlExecutor::SQLDataX(const QString& sql, TQVTSQL& bundle) {
    drain();
    const bool gateway = usesGateway();
    if (m_dryRun && !SqlText::isReadOnly(sql)) {
        m_dryRun(trafficLabel, sql, m_ctx.errorList.mask.apply(sql));
        note(false, gateway, trafficLabel, sql, ShopResult::Unexpected, 0, -1, false);
        m_ctx.errorList.append(failureLine(ShopResult::Unexpected, sql));
        return ShopResult::Unexpected;
    }
    QElapsedTimer timer;
    timer.start();
    const int result = runQuery(sql, bundle);
    const int rows =
        result == ShopResult::Ok && bundle.ClientDataSet ? bundle.ClientDataSet->recordCount() : -1;
    note(false, gateway, trafficLabel, sql, result, timer.elapsed(), rows, true);
    return result;
}

int ShopSqlExecutor::runQuery(const QString& sql, TQVTSQL& bundle) {
    BusyScope busy(m_observer);
    int result = ShopResult::NoAnswer;
    if (!usesGateway()) {
        result = directQuery(sql, bundle);
    } else {
        m_gateway.ensureWebPanel();
        try {
            int rows = 0;
            result = bundle.ClientDataSet ? m_gateway.ISQLDataSet(sql, rows, *bundle.ClientDataSet)
                                          : ShopResult::TableNotBuilt;
        } catch (...) {
            result = ShopResult::Unexpected;
        }
    }
    if (result != ShopResult::Ok)
        m_ctx.errorList.append(failureLine(result, sql));
    return result;
}
