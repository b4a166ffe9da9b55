#pragma once

#include "core/DataSetTypes.h"
#include "wawi/ConnectionString.h"
#include "wawi/SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

// An index as the server's catalogue describes it; fields are ";"-separated.
struct IndexDef {
    QString name;
    QString fields;
    bool primary = false;
    bool unique = false;
};
using IndexDefs = QList<IndexDef>;

// Receives one result: its fields once, then each row in order.
struct RowReceiver {
    std::function<void(const FieldDefs&)> fields;
    std::function<void(const QVariantList&)> row;
};

// A result read a row at a time, for results too long to hold whole.
class SqlCursor {
public:
    virtual ~SqlCursor() = default;
    virtual const FieldDefs& fields() const = 0;
    // Rows of the whole result; -1 when the driver cannot tell.
    virtual int size() const = 0;
    // The next row in field order; false at the end, and on a failure with error set.
    virtual bool fetch(QVariantList* row, QString* error) = 0;
};

// What the merchandise-management layer needs from a database driver. The Qt SQL backend talks
// to real servers; the recording connection stands in for the servers that cannot run here.
class SqlBackend {
public:
    virtual ~SqlBackend() = default;

    virtual bool open(const DriverSettings& settings, QString* error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual bool select(const QString& sql, const RowReceiver& receiver, QString* error) = 0;
    // The result of a SELECT to be read a row at a time; null with the error on failure. Here:
    // read whole by select() and handed out from memory; drivers that can hold the rows
    // outside the program override it. Other statements may run while the cursor is open.
    virtual std::unique_ptr<SqlCursor> openCursor(const QString& sql, QString* error);
    virtual bool execute(const QString& sql, int* rowsAffected, QString* error) = 0;
    // A statement whose "?" placeholders take the values in order; the values never become
    // part of the text.
    virtual bool executeBound(const QString& sql, const QVariantList& values, int* rowsAffected,
                              QString* error) = 0;

    // The catalogue: the columns of a table and its indexes.
    virtual bool fieldDefinitions(const QString& table, FieldDefs* fields, QString* error) = 0;
    virtual bool indexDefinitions(const QString& table, ServerType serverType, IndexDefs* indexes,
                                  QString* error) = 0;
    // The names of the tables and views, as the driver's catalogue lists them.
    virtual bool tableNames(QStringList* names, QString* error) = 0;

    // After a failed statement: opens the session anew when the server dropped it, so the
    // next try can succeed. Does nothing while the session is alive.
    virtual bool restoreSession(QString* error) = 0;
};
