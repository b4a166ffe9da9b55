// Statements of queries on SQL Server and Access through the recording connection.

#include "RecordedFixture.h"
#include "wawi/QVTQuery.h"
#include "wawi/QVTSqlQuery.h"

namespace {

using RecordedQuery = RecordedTest;
// Checks, once for each server, the statements that TQVTQuery sends through the recording backend.
// It covers translation of German boolean words and the ".db" suffix, TOP row limits, filling of
// :name parameters from a master dataset in a single pass, following a master's moves, and
// ExecSQL, Refresh and filters. After a master fills it, SQL keeps its parameters and
// GetCommandText holds the filled text.
INSTANTIATE_TEST_SUITE_P(Servers, RecordedQuery,
                         ::testing::Values(ServerType::SqlServer, ServerType::Access), serverName);

TEST_P(RecordedQuery, TextIsTranslatedBeforeItRuns) {
    TQVTQuery q(conn.get(), "Qry_Artikel");
    // WAHR is sent as 1, and SQL itself is rewritten. Inside brackets the name keeps ".DB", and
    // TableName keeps the brackets.
    q.SQL = "SELECT * FROM [Artikel.DB] WHERE Aktiv=WAHR";
    q.Open();
    EXPECT_EQ(rec->statements(), QStringList{"SELECT * FROM [Artikel.DB] WHERE Aktiv=1"});
    EXPECT_EQ(q.SQL, "SELECT * FROM [Artikel.DB] WHERE Aktiv=1");
    EXPECT_EQ(q.TableName, "[Artikel.DB]");
    EXPECT_EQ(conn->LastOperation, "CkeckFirstError SELECT * FROM [Artikel.DB] WHERE Aktiv=1 OK");
    EXPECT_EQ(q.recordCount(), 3);
    q.Close();
    // Without brackets the ".db" suffix is dropped from the statement sent.
    q.SQL = "select Nummer, Name from Adressen.db where Art=1";
    q.SetActive(true);
    EXPECT_EQ(rec->lastStatement(), "select Nummer, Name from Adressen where Art=1");
    EXPECT_TRUE(q.GetActive());
}

TEST_P(RecordedQuery, TableNameIsTheFirstTableAfterFrom) {
    EXPECT_EQ(TQVTQuery::TableNameOf("select Nummer, Name from Adressen where Art=1"), "Adressen");
    EXPECT_EQ(TQVTQuery::TableNameOf("SELECT * FROM   Artikel"), "Artikel");
    // Only spaces are skipped. The word is taken up to the next blank, so a parenthesis stays on
    // the name, and text without FROM gives an empty name.
    EXPECT_EQ(TQVTQuery::TableNameOf("select * from (Artikel) x"), "Artikel)");
    EXPECT_EQ(TQVTQuery::TableNameOf("delete from Lagerb where A=1"), "Lagerb");
    EXPECT_EQ(TQVTQuery::TableNameOf("select 1"), "");
}

TEST_P(RecordedQuery, RowLimit) {
    TQVTQuery q(conn.get(), "Qry");
    q.SQL = "select * from Artikel";
    // TOP n replaces the select keyword and any earlier TOP, and "select" becomes upper case.
    q.SetTopSelect(50);
    EXPECT_EQ(q.SQL, "SELECT TOP 50 * from Artikel");
    q.SetTopSelect(5);
    EXPECT_EQ(q.SQL, "SELECT TOP 5 * from Artikel");
    conn->xMaxRecords = -1;
    // 0 with the connection limit at -1 removes the TOP. A statement that is not a select is never
    // changed.
    q.SetTopSelect(0);
    EXPECT_EQ(q.SQL, "SELECT * from Artikel");
    q.SQL = "update Artikel set Aktiv=1";
    q.SetTopSelect(50);
    EXPECT_EQ(q.SQL, "update Artikel set Aktiv=1");

    q.SQL = "select * from Artikel";
    q.Open();
    // On an open query the limit re-sends the statement at once.
    q.SetMaxRecords(2);
    EXPECT_EQ(rec->lastStatement(), "SELECT TOP 2 * from Artikel");
    EXPECT_EQ(conn->LastOperation, "SetMaxRecords QUERY");
}

TEST_P(RecordedQuery, MasterValuesFillTheParameters) {
    struct Case {
        FieldType type;
        QVariant value;
        const char* statement;
    } cases[] = {
        {FieldType::Integer, 4711, "SELECT * FROM AdrArtVer WHERE Adresse=4711"},
        {FieldType::String, "4711", "SELECT * FROM AdrArtVer WHERE Adresse='4711'"},
        {FieldType::String, "O'Neil", "SELECT * FROM AdrArtVer WHERE Adresse='O''Neil'"},
        {FieldType::Date, QDate(2015, 12, 31),
         "SELECT * FROM AdrArtVer WHERE Adresse='2015-12-31'"},
        {FieldType::DateTime, QDateTime(QDate(2015, 12, 31), QTime(8, 30)),
         "SELECT * FROM AdrArtVer WHERE Adresse='2015-12-31 08:30:00'"},
        {FieldType::Time, QTime(8, 30), "SELECT * FROM AdrArtVer WHERE Adresse='08:30:00'"},
        {FieldType::Float, 1.5, "SELECT * FROM AdrArtVer WHERE Adresse=1.5"},
        {FieldType::Integer, QVariant(), "SELECT * FROM AdrArtVer WHERE Adresse=NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // A new master for each case, so one value type never carries over into the next.
        DataSet master(test.ctx.locale);
        master.setFieldDefs({{"Adresse", c.type, 20}});
        master.createDataSet();
        master.appendRecord({c.value});
        master.first();
        TQVTQuery q(conn.get(), "Qry_Detail");
        q.SQL = "SELECT * FROM AdrArtVer WHERE Adresse=:Adresse";
        q.MasterFields = "Adresse";
        q.SetMasterSource(&master);
        q.Open();
        EXPECT_EQ(rec->lastStatement(), QString::fromUtf8(c.statement));
        EXPECT_EQ(q.Params(), QStringList{"Adresse"});
        // The text keeps its parameter for the next master record.
        EXPECT_EQ(q.SQL, "SELECT * FROM AdrArtVer WHERE Adresse=:Adresse");
        q.SetMasterSource(nullptr);
    }
}

// Master values are put in with one pass over the text: a value that holds ":name" is not
// read again, a name is never the start of a longer one, and ":name" inside quotes stays.
TEST_P(RecordedQuery, MasterValuesCannotChangeTheStatement) {
    DataSet master(test.ctx.locale);
    master.setFieldDefs({{"Name", FieldType::String, 20},
                         {"Ort", FieldType::String, 20},
                         {"Art", FieldType::Integer},
                         {"ArtNr", FieldType::Integer}});
    master.createDataSet();
    // "x:Ort" holds a parameter name, " OR 1=1 -- " holds SQL text, and Art is a prefix of ArtNr.
    // Each value is still sent as a single literal.
    master.appendRecord({"x:Ort", " OR 1=1 -- ", 5, 77});
    master.first();
    TQVTQuery q(conn.get(), "Qry_Detail");
    // ":ORT" is filled from the field Ort, so names match regardless of case.
    q.SQL = "SELECT * FROM AdrArtVer WHERE Name=:Name AND Ort=:ORT AND Art=:Art AND "
            "Nr=:ArtNr AND Bem<>':Art' AND [:Ort]=1";
    q.MasterFields = "Name;Ort;Art;ArtNr";
    q.SetMasterSource(&master);
    q.Open();
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM AdrArtVer WHERE Name='x:Ort' AND Ort=' OR 1=1 -- ' AND Art=5 AND "
              "Nr=77 AND Bem<>':Art' AND [:Ort]=1");
    q.SetMasterSource(nullptr);
}

TEST_P(RecordedQuery, DetailQueryFollowsItsMaster) {
    TQVTTable master(conn.get(), "Tbl_Adressen");
    OpenAddresses(master);
    TQVTQuery q(conn.get(), "Qry_Detail");
    // The lowercase ":adresse" still takes the master's Adresse field.
    q.SQL = "SELECT * FROM AdrArtVer WHERE Adresse=:adresse ORDER BY Art";
    q.SetMasterSource(&master);
    q.MasterFields = "Adresse";
    q.Open();
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM AdrArtVer WHERE Adresse=4711 ORDER BY Art");
    // Each move of the master re-opens the detail with the new value.
    master.next();
    EXPECT_EQ(rec->lastStatement(), "SELECT * FROM AdrArtVer WHERE Adresse=4712 ORDER BY Art");
    EXPECT_EQ(q.GetCommandText(), "SELECT * FROM AdrArtVer WHERE Adresse=4712 ORDER BY Art");
    q.SetMasterSource(nullptr);
}

TEST_P(RecordedQuery, ExecRefreshAndFilter) {
    TQVTQuery q(conn.get(), "Qry");
    q.SQL = "update [Artikel.db] set Internet=FALSCH where Nummer=3";
    // In the recording an update affects no rows, so ExecSQL returns 0. FALSCH is sent as 0.
    EXPECT_EQ(q.ExecSQL(), 0);
    EXPECT_EQ(rec->lastStatement(), "update [Artikel.db] set Internet=0 where Nummer=3");
    EXPECT_EQ(conn->LastOperation, "Query ExecSQL");
    EXPECT_EQ(conn->LastCommandText, "update [Artikel.db] set Internet=0 where Nummer=3");

    q.SQL = "select * from Artikel";
    q.Open();
    q.setRecNo(3);
    rec->clearStatements();
    // Refresh re-sends the same text once and returns to record 3.
    q.Refresh();
    EXPECT_EQ(rec->statements(), QStringList{"select * from Artikel"});
    EXPECT_EQ(q.recNo(), 3);
    EXPECT_EQ(q.xRecNo, 3);
    // "Wahr" becomes TRUE. Only Teekanne has Internet set, which leaves one row.
    q.SetFilter("Internet=Wahr");
    q.setFiltered(true);
    EXPECT_EQ(conn->LastOperation, "SetFilter Query Filter: Internet=TRUE");
    EXPECT_EQ(q.recordCount(), 1);
}

} // namespace
