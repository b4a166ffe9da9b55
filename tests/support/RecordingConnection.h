#pragma once

#include "wawi/SqlBackend.h"

#include <QHash>
#include <QStringList>

// Stands in for SQL Server and Access, which cannot run here: records every statement sent and
// answers from canned tables and results. A SELECT answers the result registered for its exact
// text, else the rows of the table named after its first FROM.
class RecordingConnection : public SqlBackend {
public:
    struct Result {
        FieldDefs fields;
        QList<QVariantList> rows;
    };

    void addTable(const QString& name, const FieldDefs& fields, const IndexDefs& indexes = {},
                  const QList<QVariantList>& rows = {});
    void setRows(const QString& table, const QList<QVariantList>& rows);
    void answer(const QString& statement, const Result& result);
    // The next `count` statements fail with this text (recorded all the same).
    void failNext(const QString& error, int count = 1);
    // The server drops the session: statements fail until restoreSession opens it anew.
    void dropSession();

    // Rows that writes report as affected (0 unless set).
    void setRowsAffected(int rows) { m_rowsAffected = rows; }

    const QStringList& statements() const { return m_statements; }
    QString lastStatement() const { return m_statements.value(m_statements.size() - 1); }
    // The values bound to each statement, empty for statements sent as whole text.
    const QList<QVariantList>& boundValues() const { return m_values; }
    void clearStatements() {
        m_statements.clear();
        m_values.clear();
    }
    int sessionsRestored() const { return m_restored; }
    const DriverSettings& openedWith() const { return m_settings; }

    bool open(const DriverSettings& settings, QString* error) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool select(const QString& sql, const RowReceiver& receiver, QString* error) override;
    bool execute(const QString& sql, int* rowsAffected, QString* error) override;
    bool executeBound(const QString& sql, const QVariantList& values, int* rowsAffected,
                      QString* error) override;
    bool fieldDefinitions(const QString& table, FieldDefs* fields, QString* error) override;
    bool indexDefinitions(const QString& table, ServerType serverType, IndexDefs* indexes,
                          QString* error) override;
    bool tableNames(QStringList* names, QString* error) override;
    bool restoreSession(QString* error) override;

private:
    struct Table {
        QString name;
        FieldDefs fields;
        IndexDefs indexes;
        QList<QVariantList> rows;
    };

    bool record(const QString& sql, QString* error);
    const Table* findTable(const QString& name) const;
    const Table* catalogueTable(const QString& name, QString* error) const;

    QList<Table> m_tables;
    QHash<QString, Result> m_answers;
    QStringList m_statements;
    QList<QVariantList> m_values;
    int m_rowsAffected = 0;
    QString m_failure;
    int m_failures = 0;
    bool m_open = false;
    bool m_dropped = false;
    int m_restored = 0;
    DriverSettings m_settings;
};
