#pragma once

#include "wawi/Literals.h"
#include "wawi/QVTDataSet.h"
#include "wawi/RangeSearch.h"

#include <memory>

// The definition table: field and index definitions of a table as the server's catalogue
// gives them. An index "DEFAULT" stands for the primary key where no index has that name.
struct DefinitionTable {
    QString tableName; // the server's name, without ".DB"
    FieldDefs fieldDefs;
    IndexDefs indexDefs;

    const IndexDef* findIndex(const QString& name) const; // letter case ignored
};

// What SetCommandText does besides storing the statement; the numbers are the codes callers
// have always passed.
enum class CommandTextAction : int {
    Store = 0,       // only store it
    Requery = 1,     // store it and re-query
    OpenLimited = 2, // store it and open with the row limit applied
};

// A merchandise-management table with the habits of a desktop table (table name, current
// index, ranges, key searches, master-detail links, record numbers) whose rows come from a
// SELECT that the class writes and rewrites for the server at hand.
//
//   TQVTTable articles(&connection, "Tbl_Artikel");
//   articles.SetTableName("Artikel.DB");
//   articles.SetIndexName("Schnellsuche");
//   articles.SetRange({0, 1, char(0)}, {0, 1, char(127)});   // kind 0 of client 1
//   for (articles.first(); !articles.eof(); articles.next()) ...
//
// Navigation, fields and bookmarks are the DataSet's; the file and in-memory range functions
// of DataSet are hidden here, the SQL ones below take their place.
class TQVTTable : public QVTDataSet, public TableSql {
public:
    explicit TQVTTable(TQVTConnection* connection = nullptr, const QString& name = QString());

    void open() = delete;
    void close() = delete;
    void setRange(const QVariantList&, const QVariantList&) = delete;
    void cancelRange() = delete;
    bool findKey(const QVariantList&) = delete;
    bool findNearest(const QVariantList&) = delete;
    void setFilter(const QString&) = delete;

    // --- Configuration.
    const QString& TableName() const { return xTableName; }
    void SetTableName(const QString& name);
    const QString& GetIndexName() const { return xIndexName; }
    void SetIndexName(const QString& name) { xIndexName = name; }
    // The table's own index definitions: set by the caller, or copied from the definition table.
    const IndexDefs& GetIndexDefs() const { return FIndexDefs; }
    void SetIndexDefs(const IndexDefs& defs);
    bool HoldsOwnIndexDefs() const { return m_ownIndexDefs; }

    bool xOpenByRange = false;      // QVTOpenByRange: data only through ranges, keys, masters
    bool xIndexWithoutOpen = false; // QVTIndexWithoutOpen: still read index definitions
    // SQL_SELECT, SQL_WHERE, SQL_ORDER and the other statement parts: see TableSql.
    QString Debug_CommandText;
    int oAutoInc = 0;
    QString OwnerName; // the window holding the table, for messages

    // --- Opening and reading. Multi-table views open their own way.
    virtual void Open();
    virtual void Close();
    virtual void SetActive(bool active);
    void Requery();
    void Refresh(bool machit = false, bool posit = false);
    void SetCommandText(const QString& value, CommandTextAction action = CommandTextAction::Store);
    void SetMaxRecords(int value);
    void SetTopSelect();
    QString TopSelect(const QString& statement, int top);
    void CancelRange();
    void SetFilter(const QString& value);
    QString GetFilter() const { return filter(); }
    int GetRecNo() const { return recNo(); }
    void SetRecNo(int value);

    // --- Definitions.
    void XADOTable_Create();
    void IndexUpdate();
    const DefinitionTable* XADOTable() const { return m_definitions.get(); }
    // The key fields of the current index, "a,b" or "[a],[b]".
    QString IndexKeyFields(bool bracketed);
    // The quote a value of field s is written with: by the field's type, "'" for unknown names
    // unless the value is "NULL".
    QString fbegrenz(const QString& s, const QString& inhalt);

    // --- Ranges and key searches.
    void SetRange(const ConstValues& startValues, const ConstValues& endValues,
                  bool reopen = false);
    bool FindKey(const ConstValues& keyValues, bool noRange = false);
    bool FindNearest(const ConstValues& keyValues) { return FindKey(keyValues, false); }
    // Key entry: append a blank record whose index fields the caller fills, then GotoKey.
    void SetKey();
    void EditKey() { SetKey(); }
    bool InKeyEntry() const { return m_keyEntry; }
    bool GotoKey() { return seekKeyEntry(false); }
    void ApplyRange() { GotoKey(); }
    // As GotoKey, the last value matching as the beginning of the field.
    bool GotoNearest() { return seekKeyEntry(true); }
    void GotoCurrent(DataSet& table);
    void MasterChanged(DataSet* sender) override;

    // --- Writing (the write path itself is QVTDataSet's).
    // Insert marker and change log, then the caller's beforePost.
    void DoBeforePost() override;
    // The new key of an insert asked from the server and the table positioned on the record.
    void DoAfterPost() override;

    // --- Schema: tables and indexes created, emptied, renamed and dropped on the server.
    // CreateTable uses the fields (setFieldDefs) and GetIndexDefs() of the closed table.
    void CreateTable();
    // fields ";"-separated; descFields and options are not used.
    void AddIndex(const QString& name, const QString& fields, const QString& descFields = {},
                  const QString& options = {});
    void DeleteIndex(const QString& name);
    // SQL Server: "[owner].[name]" as the catalogue has it; elsewhere objName unchanged.
    QString GetOwner(const QString& objName);
    void DeleteTable();
    void EmptyTable();
    bool Exists();
    // Access copies the table under the new name; the old one stays.
    void RenameTable(const QString& newTableName);

protected:
    void CheckFirstError() override;
    QString WriteTableName() const override { return SqlTableName(xTableName); }
    FieldDefs WriteTableColumns(bool reread) override;
    QString TraceTableName() const override { return xTableName; }
    void InternalDelete() override;
    // Multi-table views delete by their own statement whatever they read from.
    virtual bool IsMultiTable() const { return false; }

private:
    void clearKeySearchCache();
    void leaveKeyEntry();
    void clearCaches();
    void dropDefinitions();
    void dropDefinitionsOfOtherTable();
    void ensureConnectedType();
    void languageProbe();
    void afterOpen();
    QString limited(const QString& statement);
    // Re-query of a new statement on an open table, falling back to close and open.
    void requeryOrReopen(const QString& statement);
    void runRangeStatement(const QString& statement, bool reopen);
    bool keySeek(const QStringList& values, int attempt, bool nearest);
    bool seekKeyEntry(bool nearest);
    void masterRangeForm(DataSet* master);
    // Leaves edit states of an open table or readies a closed one; reads the definitions.
    void prepareKeyStatement();
    KeyStatementInput keyInput(const QString& keyFields);
    bool isAutoIncBelowOne() const;
    void writeChangeLog();
    // The key the server gave the record just inserted; empty when it cannot tell.
    QString newKeyFromServer(ServerType serverType);
    void positionOnNewKey(const QString& key, ServerType serverType);
    void retrieveIdentity();
    // Schema statements; raise QVTError with the server's text.
    void executeSchema(const QString& sql);
    void addIndexOn(const QString& table, const QString& name, const QString& fields);
    void resetDefinitions();

    QString xTableName;
    QString xIndexName;
    IndexDefs FIndexDefs;
    bool m_ownIndexDefs = false;
    std::unique_ptr<DefinitionTable> m_definitions;
    bool m_keyEntry = false;

    QString Ix_LetzteAnfrage;
    QString Ix_LetzteAntwort;
    QString Fk_LetzteAnfrage;
    QString FK_LetztePos;
};
