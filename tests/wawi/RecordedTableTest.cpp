// Statements of tables on SQL Server and Access, which cannot run here: the recording
// connection captures what the layer sends and answers from canned tables.

#include "RecordedFixture.h"
#include "wawi/QVTQuery.h"

#include <gtest/gtest.h>

namespace {

// Checks, once for each server, the statements that TQVTTable sends for opening, ranges,
// master-detail links, key searches, refreshes, row limits and filters. The statement is built
// from the index fields, SQL_WHERE and SQL_ORDER, with German boolean words translated. Range
// bounds turn into equality, BETWEEN, LIKE or IS NULL conditions. A second fixture instance runs
// on SQL Server only, for the language question. kEnd is appended to a string end bound, and the
// range cases below show it turning the bound into a LIKE pattern.
const QChar kEnd(127);

using RecordedTable = RecordedTest;
INSTANTIATE_TEST_SUITE_P(Servers, RecordedTable,
                         ::testing::Values(ServerType::SqlServer, ServerType::Access), serverName);

TEST_P(RecordedTable, OpenBuildsTheStatementOfTheIndex) {
    struct Case {
        const char* index;
        const char* where;
        const char* order;
        const char* statement;
    } cases[] = {
        {"Nummer", "", "", "SELECT * FROM Artikel ORDER BY [Nummer]"},
        {"", "", "", "SELECT * FROM Artikel ORDER BY [Artikel]"},
        {"Schnellsuche", "", "", "SELECT * FROM Artikel ORDER BY [Art],[Mandant],[Bezeichnung]"},
        {"Nummer", "Internet<>TRUE", "",
         "SELECT * FROM Artikel WHERE Internet<>1 ORDER BY [Nummer]"},
        {"Nummer", "", "<<", "SELECT * FROM Artikel"},
        {"Nummer", "Aktiv=WAHR", "Bezeichnung DESC",
         "SELECT * FROM Artikel WHERE Aktiv=1 ORDER BY Bezeichnung DESC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TQVTTable tbl(conn.get(), "Tbl_Artikel");
        tbl.SetTableName("Artikel.DB");
        tbl.SetIndexName(c.index);
        tbl.SQL_WHERE = c.where;
        tbl.SQL_ORDER = c.order;
        rec->clearStatements();
        tbl.Open();
        EXPECT_EQ(rec->statements(), QStringList{QString::fromUtf8(c.statement)});
        EXPECT_EQ(tbl.Debug_CommandText, QString::fromUtf8(c.statement));
        EXPECT_EQ(conn->LastOperation, "Artikel.DB OK");
        EXPECT_EQ(conn->LastCommandText, QString::fromUtf8(c.statement));
        EXPECT_EQ(tbl.recordCount(), 3);
        EXPECT_EQ(tbl.oAutoInc, 1);
    }
}

TEST_P(RecordedTable, LanguageIsAskedOnceOnSqlServer) {
    // -1 makes the layer ask the server for its language. Only SQL Server asks, and only once
    // across the two opens.
    conn->NeutralDates = -1;
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.Open();
    tbl.Open();
    if (GetParam() == ServerType::SqlServer) {
        EXPECT_EQ(rec->statements().count("select @@LANGUAGE"), 1);
        EXPECT_EQ(conn->NeutralDates, 0);
    } else {
        EXPECT_EQ(rec->statements().count("select @@LANGUAGE"), 0);
        EXPECT_EQ(conn->NeutralDates, -1);
    }
}

using RecordedSqlServer = RecordedTest;
INSTANTIATE_TEST_SUITE_P(Servers, RecordedSqlServer, ::testing::Values(ServerType::SqlServer),
                         serverName);

TEST_P(RecordedSqlServer, OtherLanguagesGetNeutralDates) {
    // The answer is trimmed. Any language other than German makes the dates neutral (1).
    rec->answer("select @@LANGUAGE", {{{"Sprache", FieldType::String, 40}}, {{" us_english "}}});
    conn->NeutralDates = -1;
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.Open();
    EXPECT_EQ(conn->NeutralDates, 1);
    // A question that fails is asked again at the next open.
    conn->NeutralDates = -1;
    // The failed question leaves -1, so the open after it asks again.
    rec->failNext("Timeout", 1);
    tbl.Open();
    EXPECT_EQ(conn->NeutralDates, -1);
    tbl.Open();
    EXPECT_EQ(conn->NeutralDates, 1);
}

TEST_P(RecordedTable, DetailFollowsItsMasterThroughTheParameter) {
    TQVTTable master(conn.get(), "Tbl_Adressen");
    OpenAddresses(master);
    TQVTTable detail(conn.get(), "Tbl_AdrArtVer");
    LinkAddressGroups(detail, master);
    rec->clearStatements();
    detail.Open();
    // The text kept holds :Adresse, while the statement sent carries the master's current value.
    EXPECT_EQ(detail.Debug_CommandText,
              "SELECT * FROM AdrArtVer WHERE Adresse=:Adresse ORDER BY [Adresse],[Art]");
    EXPECT_EQ(rec->statements(),
              QStringList{"SELECT * FROM AdrArtVer WHERE Adresse=4711 ORDER BY [Adresse],[Art]"});
    master.next();
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM AdrArtVer WHERE Adresse=4712 ORDER BY [Adresse],[Art]");
    // Back on the same value: nothing new to ask while the detail has rows.
    const int sent = int(rec->statements().size());
    // The first move back to 4711 re-queries. The second lands on the same value and sends
    // nothing, which gives sent + 1.
    master.first();
    master.first();
    EXPECT_EQ(rec->statements().size(), sent + 1);
    detail.SetMasterSource(nullptr);
}

TEST_P(RecordedTable, DetailWithoutParameterSeeksTheMastersKey) {
    TQVTTable master(conn.get(), "Tbl_Adressen");
    OpenAddresses(master);
    TQVTTable detail(conn.get(), "Tbl_AdrArtVer");
    detail.SetTableName("AdrArtVer.DB");
    detail.SetIndexName("Adresse");
    detail.Open();
    // Linked after opening: the statement has no parameter to fill.
    detail.MasterFields = "Adresse";
    detail.SetMasterSource(&master);
    rec->clearStatements();
    master.next();
    EXPECT_EQ(rec->statements(), QStringList{"SELECT * FROM AdrArtVer WHERE  ([Adresse]=4712) "
                                             "ORDER BY [Adresse],[Art]"});
    detail.SetMasterSource(nullptr);
}

TEST_P(RecordedTable, OpenByRangeWaitsForARange) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.xOpenByRange = true;
    // While xOpenByRange is set, Open neither opens nor fetches index definitions unless
    // xIndexWithoutOpen is set. Neither case sends a statement on Artikel.
    tbl.Open();
    EXPECT_FALSE(tbl.GetActive());
    EXPECT_TRUE(tbl.GetIndexDefs().isEmpty());
    tbl.xIndexWithoutOpen = true;
    tbl.Open();
    EXPECT_FALSE(tbl.GetActive());
    EXPECT_EQ(tbl.GetIndexDefs().size(), 5); // four of the server and "DEFAULT"
    EXPECT_TRUE(rec->statements().filter("Artikel").isEmpty());
    tbl.SetIndexName("Nummer");
    // The first range opens the table and clears xOpenByRange.
    tbl.SetRange({1}, {2});
    EXPECT_TRUE(tbl.GetActive());
    EXPECT_FALSE(tbl.xOpenByRange);
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM Artikel WHERE ([Nummer] BETWEEN 1 AND 2) ORDER BY [Nummer]");
    EXPECT_EQ(conn->LastOperation, "SetRange Open Artikel.DB");
}

TEST_P(RecordedTable, CancelRangeDropsTheCondition) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetCommandText("SELECT * FROM Artikel WHERE ( [Nummer]=5) ORDER BY [Nummer]",
                       CommandTextAction::OpenLimited);
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM Artikel WHERE ( [Nummer]=5) ORDER BY [Nummer]");
    // CancelRange sends the part before WHERE and drops the ORDER BY as well, keeping the trailing
    // space.
    tbl.CancelRange();
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM Artikel ");
    EXPECT_EQ(tbl.GetCommandText(), "SELECT * FROM Artikel ");
}

TEST_P(RecordedTable, RangesBecomeConditions) {
    struct Case {
        const char* table;
        const char* index;
        ConstValues start;
        ConstValues end;
        const char* statement;
    } cases[] = {
        {"Adressen.DB",
         "Str",
         {1, 5, QString("Haupt")},
         {1, 5, "Haupt" + QString(kEnd)},
         "SELECT * FROM Adressen WHERE  ([Art]=1) AND  ([Mandant]=5) AND  ([Strasse] LIKE "
         "'Haupt%') ORDER BY [Art],[Mandant],[Strasse]"},
        {"Artikel.DB",
         "Bezeichnung",
         {QString()},
         {"rot*blau" + QString(kEnd)},
         "SELECT * FROM Artikel WHERE  ( ([Bezeichnung] LIKE '%rot%') AND  ([Bezeichnung] LIKE "
         "'%blau%')) ORDER BY [Bezeichnung]"},
        {"Artikel.DB",
         "Bezeichnung",
         {QString()},
         {"rot~blau" + QString(kEnd)},
         "SELECT * FROM Artikel WHERE  ( ([Bezeichnung] LIKE '%rot%') OR  ([Bezeichnung] LIKE "
         "'%blau%')) ORDER BY [Bezeichnung]"},
        {"Artikel.DB",
         "Nummer",
         {1},
         {100},
         "SELECT * FROM Artikel WHERE ([Nummer] BETWEEN 1 AND 100) ORDER BY [Nummer]"},
        {"Adressen.DB",
         "Schnellsuche",
         {0, 1, char(0)},
         {0, 1, char(127)},
         "SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) ORDER BY "
         "[Art],[Mandant],[Suchbegriff]"},
        {"Artikel.DB",
         "Nummer",
         {QString()},
         {QString()},
         "SELECT * FROM Artikel WHERE  ([Nummer] IS NULL) ORDER BY [Nummer]"},
        {"Adressen.DB",
         "Schnellsuche",
         {0, 1, QString("O'Neil")},
         {0, 1, QString("O'Neil")},
         "SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) AND  ([Suchbegriff]="
         "'O''Neil') ORDER BY [Art],[Mandant],[Suchbegriff]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TQVTTable tbl(conn.get(), "Tbl");
        tbl.SetTableName(c.table);
        tbl.SetIndexName(c.index);
        tbl.SetRange(c.start, c.end);
        EXPECT_EQ(rec->lastStatement(), QString::fromUtf8(c.statement));
        EXPECT_TRUE(tbl.GetActive());
    }
}

TEST_P(RecordedTable, RangeSwitches) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Schnellsuche");
    // NoMandant drops the Mandant condition.
    tbl.NoMandant = true;
    tbl.SetRange({0, 1}, {0, 1});
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM Adressen WHERE  ([Art]=0) ORDER BY [Art],[Mandant],[Suchbegriff]");
    tbl.NoMandant = false;
    // A "<<" prefix replaces the range conditions with this condition alone.
    tbl.SQL_WHERE = "<<Aktiv=1";
    tbl.SetRange({0, 1}, {0, 1});
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM Adressen WHERE (Aktiv=1) ORDER BY [Art],[Mandant],[Suchbegriff]");
    EXPECT_EQ(conn->LastOperation, "SetRange Requery Adressen.DB");
    // The same statement again is a plain re-query.
    tbl.SetRange({0, 1}, {0, 1});
    EXPECT_EQ(conn->LastOperation, "SetRange Requery 2 Adressen.DB");
    tbl.SetRange({0, 1}, {0, 1}, true);
    EXPECT_EQ(conn->LastOperation, "SetRange Open Adressen.DB");
}

TEST_P(RecordedTable, FindKeyLooksInTheRowsFirst) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.Open();
    rec->clearStatements();
    // Number 2 is among the loaded rows, so FindKey finds it without sending anything.
    EXPECT_TRUE(tbl.FindKey({2}));
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Tasse rot");
    EXPECT_TRUE(rec->statements().isEmpty());
    EXPECT_EQ(conn->LastOperation, "FindKey Artikel.DB Index Nummer");
    // Standing on the record found last time.
    EXPECT_TRUE(tbl.FindKey({2}));
    EXPECT_TRUE(rec->statements().isEmpty());
    // Not in the rows: the table narrows to the key.
    rec->answer("SELECT * FROM Artikel WHERE  ([Nummer]=99) ORDER BY [Nummer]",
                {articleFields(), {{99, 0, 1, 99, "Stövchen", true, true}}});
    // 99 is not loaded. The table is re-opened on the key and then holds that single row.
    EXPECT_TRUE(tbl.FindKey({99}));
    EXPECT_EQ(rec->statements(),
              QStringList{"SELECT * FROM Artikel WHERE  ([Nummer]=99) ORDER BY [Nummer]"});
    EXPECT_EQ(tbl.recordCount(), 1);
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Stövchen");
}

TEST_P(RecordedTable, FindKeyOutsideTheOwnCondition) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.SQL_WHERE = "Internet=WAHR";
    tbl.Open();
    const FieldDefs fields = articleFields();
    rec->answer("SELECT * FROM Artikel WHERE (Internet=1) AND ( ([Nummer]=7)) ORDER BY [Nummer]",
                {fields, {}});
    rec->answer("SELECT * FROM Artikel WHERE  ([Nummer]=7) ORDER BY [Nummer]",
                {fields, {{7, 0, 1, 7, "Sieb", true, false}}});
    rec->clearStatements();
    // The key is first tried together with SQL_WHERE and then alone, which makes two statements.
    // SQL_WHERE is restored afterwards, and a key absent in both gives false.
    EXPECT_TRUE(tbl.FindKey({7}));
    EXPECT_EQ(rec->statements().size(), 2);
    EXPECT_EQ(tbl.SQL_WHERE, "Internet=WAHR");
    rec->answer("SELECT * FROM Artikel WHERE (Internet=1) AND ( ([Nummer]=8)) ORDER BY [Nummer]",
                {fields, {}});
    rec->answer("SELECT * FROM Artikel WHERE  ([Nummer]=8) ORDER BY [Nummer]", {fields, {}});
    EXPECT_FALSE(tbl.FindKey({8}));
}

TEST_P(RecordedTable, KeyEntry) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.Open();
    tbl.SetKey();
    EXPECT_TRUE(tbl.InKeyEntry());
    tbl.fieldByName("Nummer").setAsInteger(2);
    // GotoKey sends an equality on the index field and returns the table to Browse.
    EXPECT_TRUE(tbl.GotoKey());
    EXPECT_FALSE(tbl.InKeyEntry());
    EXPECT_EQ(tbl.state(), DataSetState::Browse);
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM Artikel WHERE  ([Nummer]=2) ORDER BY [Nummer]");
    tbl.SetIndexName("Bezeichnung");
    tbl.EditKey();
    tbl.fieldByName("Bezeichnung").setAsString("Tee");
    // GotoNearest on a string field sends a LIKE prefix.
    EXPECT_TRUE(tbl.GotoNearest());
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM Artikel WHERE  ([Bezeichnung] LIKE 'Tee%') ORDER BY [Bezeichnung]");
    TQVTTable other(conn.get(), "Tbl_Adressen");
    other.SetTableName("Adressen.DB");
    other.Open();
    // The index name is cleared, and the table seeks its Artikel field for 4711, the Adresse of
    // other's current record.
    tbl.GotoCurrent(other);
    EXPECT_EQ(tbl.GetIndexName(), "");
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM Artikel WHERE  ([Artikel]=4711) ORDER BY [Artikel]");
    // A key record is never posted, also not when the table closes meanwhile.
    int posts = 0;
    tbl.beforePost = [&](DataSet&) { ++posts; };
    tbl.SetKey();
    tbl.fieldByName("Nummer").setAsInteger(9);
    // Closing while in key entry leaves key mode without calling beforePost.
    tbl.Close();
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(tbl.InKeyEntry());
}

TEST_P(RecordedTable, RowLimitAndRecordNumbers) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.Open();
    tbl.SetMaxRecords(100);
    // The limit goes into the statement as TOP 100.
    EXPECT_EQ(rec->lastStatement(), "SELECT TOP 100 * FROM Artikel ORDER BY [Nummer]");
    tbl.SetRecNo(3);
    EXPECT_EQ(tbl.GetRecNo(), 3);
    EXPECT_EQ(conn->LastOperation, "SETRecNo Artikel.DB");
    // A limit below 100 gives way to the connection's when the range is cancelled.
    tbl.SetMaxRecords(10);
    conn->xMaxRecords = -1;
    // The limit of 10 is below 100, so cancelling takes the connection's -1 and sends no TOP.
    tbl.CancelRange();
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM Artikel ORDER BY [Nummer]");
    EXPECT_EQ(tbl.xMaxRecords, -1);
}

TEST_P(RecordedTable, RefreshKeepsThePositionAndWaitsASecond) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.Open();
    tbl.SetRecNo(2);
    rec->clearStatements();
    tbl.Refresh();
    // Refreshes within the first second send nothing. After 1500 ms two refreshes send one
    // statement, and true forces another.
    tbl.Refresh();
    EXPECT_TRUE(rec->statements().isEmpty());
    clock.advance(1500);
    tbl.Refresh();
    tbl.Refresh();
    EXPECT_EQ(rec->statements().size(), 1);
    EXPECT_EQ(tbl.GetRecNo(), 2);
    tbl.Refresh(true);
    EXPECT_EQ(rec->statements().size(), 2);
    // The record went away: the one before it, and with posit the record narrowed to.
    rec->setRows("Artikel", {{1, 0, 1, 1, "Teekanne", true, true}, {3, 0, 1, 3, "Teelicht"}});
    // Record 2 is gone. The second flag narrows the statement to [Artikel]=2, while the command
    // text keeps the full statement.
    tbl.Refresh(true, true);
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM Artikel  WHERE [Artikel]=2");
    EXPECT_EQ(tbl.GetCommandText(), "SELECT * FROM Artikel ORDER BY [Nummer]");
}

TEST_P(RecordedTable, FilterTakesGermanBooleans) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.Open();
    tbl.SetFilter("Aktiv=WAHR");
    tbl.setFiltered(true);
    EXPECT_EQ(tbl.GetFilter(), "Aktiv=TRUE");
    EXPECT_EQ(conn->LastOperation, "SetFilter Artikel.DB Filter: Aktiv=TRUE");
    // WAHR becomes TRUE, and two articles are active.
    EXPECT_EQ(tbl.recordCount(), 2);
}

} // namespace
