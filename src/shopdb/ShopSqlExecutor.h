#pragma once

#include "core/AppContext.h"
#include "shopdb/BackslashMode.h"
#include "shopdb/ShopConnection.h"
#include "shopdb/ShopGateway.h"

#include <QString>
#include <QTimer>

class DataSet;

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
class ShopSqlExecutor {
public:
    ShopSqlExecutor(AppContext& ctx, ShopGateway& gateway, ShopDbObserver* observer = nullptr);

    // ShopResult::Ok, NoAnswer (no connection or no answer), Unexpected, or the shop's error
    // number; every failure adds one ErrorList line. An empty text does nothing and returns 0.
    int SQLExec(const QString& sql);
    // Runs a query into the bundle's table: Ok, NoAnswer, TableNotBuilt, Unexpected or the
    // error number.
    int SQLDataX(const QString& sql, TQVTSQL& bundle);

    bool usesGateway() const;
    // How literals for the next statement must treat backslashes: asked from the server on
    // the direct path, MySQL's default on the gateway path.
    BackslashMode backslashMode();

    ShopConnection SQLConnection1;
    TQVTSQL xQVTSQL;
    ShopConnection* xSQLConnection = nullptr;
    QTimer Ti_Connect_Off;
    QTimer Ti_Connect2_Off;

private:
    int directQuery(const QString& sql, TQVTSQL& bundle);

    AppContext& m_ctx;
    ShopGateway& m_gateway;
    ShopDbObserver* m_observer;
};
