#pragma once

#include "wawi/SqlBackend.h"

#include <QSqlDatabase>

// The backend on Qt SQL: QMYSQL for MySQL, QODBC with FreeTDS or MDBTools for SQL Server and
// Access. Results are read forward only.
class QtSqlBackend : public SqlBackend {
public:
    QtSqlBackend();
    ~QtSqlBackend() override;
    QtSqlBackend(const QtSqlBackend&) = delete;
    QtSqlBackend& operator=(const QtSqlBackend&) = delete;

    bool open(const DriverSettings& settings, QString* error) override;
    void close() override;
    bool isOpen() const override;
    // MySQL: the rows are converted as the server sends them; the connection is busy meanwhile.
    bool select(const QString& sql, const RowReceiver& receiver, QString* error) override;
    // MySQL: the rows stay in the client library's buffer (its results are stored whole, so
    // the connection stays free for other statements) and are converted one at a time.
    std::unique_ptr<SqlCursor> openCursor(const QString& sql, QString* error) override;
    bool execute(const QString& sql, int* rowsAffected, QString* error) override;
    bool executeBound(const QString& sql, const QVariantList& values, int* rowsAffected,
                      QString* error) override;
    bool fieldDefinitions(const QString& table, FieldDefs* fields, QString* error) override;
    bool indexDefinitions(const QString& table, ServerType serverType, IndexDefs* indexes,
                          QString* error) override;
    bool tableNames(QStringList* names, QString* error) override;
    bool restoreSession(QString* error) override;

    QSqlDatabase database() const;

private:
    bool openDatabase(QString* error);

    QString m_name;
    DriverSettings m_settings;
};

// The fields of a result: FieldDefsOfRecord's types, auto-increment columns marked.
FieldDefs WaWiFieldDefs(const class QSqlRecord& record);
