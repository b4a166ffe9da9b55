#pragma once

#include "wawi/QVTDataSet.h"

// Free SQL against the merchandise-management database. Callers write the desktop-era dialect
// (square brackets, ".DB" names, WAHR/FALSCH, ISNULL); the query translates it before every
// open, activation and execution. With a master, ":name" parameters take the master's values.
//
//   TQVTQuery q(&connection, "Qry_Adressen");
//   q.SQL = "select Nummer, Name from Adressen.DB where Art=1";
//   q.Open();
class TQVTQuery : public QVTDataSet {
public:
    explicit TQVTQuery(TQVTConnection* connection = nullptr, const QString& name = QString());

    void open() = delete;
    void close() = delete;
    void setFilter(const QString&) = delete;

    QString SQL;       // the text as the caller wrote it (translated in place when run)
    QString TableName; // the first table after "from" in the last opened text
    int xRecNo = 0;    // record number kept across a refresh

    void Open();
    void Close();
    void SetActive(bool active);
    // Runs a statement without result; answers the rows affected. Raises QVTError.
    int ExecSQL();
    void CheckADOFirstError(bool mach);
    // Applies maxRecords (the connection's limit when 0) to the SQL text.
    void SetTopSelect(int maxRecords);
    void SetTopSelect2();
    void SetMaxRecords(int value);
    void Refresh();
    void SetFilter(const QString& value);
    QString GetFilter() const { return filter(); }
    const QStringList& Params() const { return m_params; }
    void MasterChanged(DataSet* sender) override;

    // --- Writing: records are written to TableName (the write path is QVTDataSet's).
    // Insert marker, then the caller's beforePost.
    void DoBeforePost() override;
    // After a fallback write or on a joined statement the rows are read again.
    void DoAfterPost() override;

    // "select a from Adressen where ..." → "Adressen".
    static QString TableNameOf(const QString& sql);

protected:
    void CheckFirstError() override { CheckADOFirstError(false); }
    QString WriteTableName() const override;
    FieldDefs WriteTableColumns(bool reread) override;
    QString TraceTableName() const override { return TableName; }
    void InternalDelete() override;

private:
    void translate();
    void flagParameterProblem();
    bool joins() const { return SQL.toLower().contains(QLatin1String(" join ")); }

    QStringList m_params;
    QString m_columnsOf; // the table m_columns belong to
    FieldDefs m_columns;
};
