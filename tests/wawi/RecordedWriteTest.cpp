// Posts and deletes on SQL Server and Access, which cannot run here: the statements the layer
// sends, their bound values, and the fallback by statement when the bound write fails.

#include "RecordedFixture.h"
#include "wawi/QVTQuery.h"
#include "wawi/QVTSqlQuery.h"

namespace {

// Each test runs once for SQL Server and once for Access. SetUp points the table at the recorder's
// connection under the table name "Artikel.DB". Every write then counts as touching one row unless
// a test sets otherwise.
class RecordedWrite : public RecordedTest {
protected:
    void SetUp() override {
        RecordedTest::SetUp();
        // With one affected row a write counts as done. RecordNotOnTheServerIsNotReportedAsWritten
        // sets zero to make an update miss.
        rec->setRowsAffected(1);
        tbl.SetConnection(conn.get());
        tbl.SetTableName("Artikel.DB");
    }

    // The article rows with a fourth one, as the server holds them after an insert.
    void addFourthArticle(int key) {
        // This replaces the recorded "Artikel" rows, so the read after an insert finds four rows.
        // The first column is the key. Aktiv and Internet stay null because appendArticle never
        // sets them.
        rec->setRows("Artikel", {{1, 0, 1, 1, "Teekanne", true, true},
                                 {2, 0, 1, 2, "Tasse rot", true, false},
                                 {3, 0, 1, 3, "Teelicht", false, false},
                                 {key, 0, 1, 4, "Kanne", QVariant(), QVariant()}});
    }

    // The key, Aktiv and Internet are left unset. The bound insert therefore names only these four
    // columns, in this order.
    void appendArticle(DataSet& ds) {
        ds.append();
        ds.fieldByName("Art").setAsInteger(0);
        ds.fieldByName("Mandant").setAsInteger(1);
        ds.fieldByName("Nummer").setAsInteger(4);
        ds.fieldByName("Bezeichnung").setAsString("Kanne");
    }

    // Record 2 is the row with key 2, "Tasse rot". Every update or fallback built from this edit
    // ends in a condition on key 2.
    void renameSecond(DataSet& ds) {
        ds.setRecNo(2);
        ds.edit();
        ds.fieldByName("Bezeichnung").setAsString("Tasse blau");
    }

    // "Tbl_Artikel" is the name that shows up in the connection's LastOperation text.
    TQVTTable tbl{nullptr, "Tbl_Artikel"};
};

// serverName gives each instance the server's name in the test output.
INSTANTIATE_TEST_SUITE_P(Servers, RecordedWrite,
                         ::testing::Values(ServerType::SqlServer, ServerType::Access), serverName);

TEST_P(RecordedWrite, EditWritesTheChangedColumnsByKey) {
    tbl.Open();
    // Clearing after Open leaves only the post's own statements to compare.
    rec->clearStatements();
    renameSecond(tbl);
    tbl.fieldByName("Internet").setAsBoolean(true);
    tbl.post();
    EXPECT_EQ(rec->statements(),
              QStringList{"UPDATE [Artikel] SET [Bezeichnung]=?,[Internet]=? WHERE [Artikel]=?"});
    // The bound values follow the SET columns and then the key: the new name, the boolean, and key
    // 2 as a qlonglong.
    EXPECT_EQ(rec->boundValues().first(),
              (QVariantList{QString("Tasse blau"), true, qlonglong(2)}));
    EXPECT_EQ(tbl.state(), DataSetState::Browse);
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Tasse blau");
    EXPECT_FALSE(tbl.xPostError);
    EXPECT_EQ(conn->LastOperation, "DoAfterPost Tbl_Artikel Artikel.DB OK");

    // Nothing changed: nothing is sent.
    rec->clearStatements();
    // The value set here equals the stored one. No column counts as changed, so the post sends
    // nothing.
    tbl.edit();
    tbl.fieldByName("Bezeichnung").setAsString("Tasse blau");
    tbl.post();
    EXPECT_TRUE(rec->statements().isEmpty());
}

// After a bound insert the layer asks for the identity. It then reads the rows again ordered by
// the key and moves to the new record.
TEST_P(RecordedWrite, InsertAsksTheServerForItsKey) {
    tbl.Open();
    // The scripted answer has one LargeInt column "id" and one row holding 4, the key of the row
    // the read-back returns.
    rec->answer("SELECT @@IDENTITY", {{{"id", FieldType::LargeInt}}, {{4}}});
    addFourthArticle(4);
    rec->clearStatements();
    appendArticle(tbl);
    tbl.post();
    EXPECT_EQ(rec->statements(),
              (QStringList{"INSERT INTO [Artikel] ([Art],[Mandant],[Nummer],[Bezeichnung]) "
                           "VALUES (?,?,?,?)",
                           "SELECT @@IDENTITY", "SELECT * FROM Artikel ORDER BY [Artikel]"}));
    EXPECT_EQ(rec->boundValues().first(),
              (QVariantList{qlonglong(0), qlonglong(1), qlonglong(4), QString("Kanne")}));
    EXPECT_EQ(tbl.recordCount(), 4);
    // Field 0 is the key. After the read-back the current record is the one with key 4.
    EXPECT_EQ(tbl.field(0).asInteger(), 4);
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Kanne");
}

// The identity answer is null, so the layer asks for the highest key and gets 7. The read-back
// still holds only keys 1 to 3, so the table is narrowed to the one row with key 7.
TEST_P(RecordedWrite, KeyNotAmongTheRowsNarrowsTheTableToIt) {
    tbl.Open();
    // No identity to be had: the highest key answers.
    rec->answer("SELECT @@IDENTITY", {{{"id", FieldType::LargeInt}}, {{QVariant()}}});
    rec->answer("SELECT TOP 1 Artikel FROM Artikel order by Artikel Desc",
                {{{"Artikel", FieldType::LargeInt}}, {{7}}});
    rec->answer("SELECT * FROM Artikel  WHERE Artikel=7",
                {articleFields(), {{7, 0, 1, 4, "Kanne", QVariant(), QVariant()}}});
    rec->clearStatements();
    appendArticle(tbl);
    tbl.post();
    // The first statement, the bound insert, is skipped. The statement texts must match what is
    // sent character for character.
    EXPECT_EQ(
        rec->statements().mid(1),
        (QStringList{"SELECT @@IDENTITY", "SELECT TOP 1 Artikel FROM Artikel order by Artikel Desc",
                     "SELECT * FROM Artikel ORDER BY [Artikel]",
                     "SELECT * FROM Artikel  WHERE Artikel=7"}));
    EXPECT_EQ(tbl.recordCount(), 1);
    EXPECT_EQ(tbl.field(0).asInteger(), 7);
    // Later reads use the table's own statement again.
    EXPECT_EQ(tbl.GetCommandText(), "SELECT * FROM Artikel ORDER BY [Artikel]");
}

// In both cases the bound write fails once and the layer sends its own statement with the values
// written in. The insert's fallback names every column, using NULL for the unset ones.
TEST_P(RecordedWrite, FailedWriteFallsBackToItsOwnStatementOnce) {
    struct Case {
        bool inserting;
        const char* statement;
    } cases[] = {
        {false, "UPDATE [Artikel] SET [Bezeichnung]='Tasse blau' WHERE Artikel=2"},
        {true, "INSERT INTO [Artikel] ([Art],[Mandant],[Nummer],[Bezeichnung],[Aktiv],[Internet]) "
               "VALUES (0,1,4,'Kanne',NULL,NULL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Each case starts from a freshly opened table, so the update case's changes don't reach
        // the insert case.
        tbl.Open();
        rec->answer("SELECT @@IDENTITY", {{{"id", FieldType::LargeInt}}, {{4}}});
        // Only the next statement fails, which is the bound write. The fallback after it succeeds.
        rec->failNext("Zeile kann nicht aktualisiert werden");
        rec->clearStatements();
        if (c.inserting) {
            addFourthArticle(4);
            appendArticle(tbl);
        } else
            renameSecond(tbl);
        tbl.post();
        EXPECT_EQ(tbl.state(), DataSetState::Browse);
        // xPostError records that the bound write failed, even though the post ended in Browse.
        EXPECT_TRUE(tbl.xPostError);
        EXPECT_EQ(rec->statements().count(QString::fromUtf8(c.statement)), 1);
        // Statement 0 is the failed bound write, and statement 1 is the fallback.
        EXPECT_EQ(rec->statements().value(1), QString::fromUtf8(c.statement));
        // The fallback is sent with no bound values; its values are part of its text.
        EXPECT_TRUE(rec->boundValues().value(1).isEmpty());
        // The rows are read back from the server after the fallback.
        EXPECT_EQ(rec->lastStatement(), "SELECT * FROM Artikel ORDER BY [Artikel]");
        // The fallback succeeded, so nothing reaches the SQL error log of the clock's day.
        EXPECT_TRUE(test.errorLog(clock.now()).isEmpty());
    }
}

// A fail count of 2 makes both the bound write and the fallback fail. The post raises, the record
// stays in Edit with its new value, and the log gets the message and then the fallback statement.
TEST_P(RecordedWrite, FallbackThatFailsTooIsRaisedAndKeepsTheEdit) {
    tbl.Open();
    rec->failNext("Die Verbindung wurde getrennt", 2);
    renameSecond(tbl);
    EXPECT_THROW(tbl.post(), QVTError);
    EXPECT_EQ(tbl.state(), DataSetState::Edit);
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Tasse blau");
    // The timestamps come from the fake clock, which only moves when the layer sleeps.
    EXPECT_EQ(test.errorLog(clock.now()),
              (QStringList{"05.03.2016 10:00:00: SQLFehler: Die Verbindung wurde getrennt",
                           "05.03.2016 10:00:00: UPDATE [Artikel] SET [Bezeichnung]='Tasse blau' "
                           "WHERE Artikel=2"}));
    // Once the server answers again the same post goes through.
    tbl.post();
    EXPECT_EQ(tbl.state(), DataSetState::Browse);
}

// Zero affected rows means the bound update wrote nothing. The fallback is tried exactly once, it
// too touches no row, and the post raises and keeps the edit.
TEST_P(RecordedWrite, RecordNotOnTheServerIsNotReportedAsWritten) {
    tbl.Open();
    rec->setRowsAffected(0);
    renameSecond(tbl);
    EXPECT_THROW(tbl.post(), QVTError);
    EXPECT_EQ(tbl.state(), DataSetState::Edit);
    EXPECT_EQ(rec->statements().count("UPDATE [Artikel] SET [Bezeichnung]='Tasse blau' WHERE "
                                      "Artikel=2"),
              1);
}

// Post_self skips the bound write. It sends the literal update and then reads the rows again.
TEST_P(RecordedWrite, PostSelfWritesByStatement) {
    tbl.Open();
    rec->clearStatements();
    renameSecond(tbl);
    tbl.Post_self();
    EXPECT_EQ(rec->statements(),
              (QStringList{"UPDATE [Artikel] SET [Bezeichnung]='Tasse blau' WHERE Artikel=2",
                           "SELECT * FROM Artikel ORDER BY [Artikel]"}));
    EXPECT_EQ(tbl.state(), DataSetState::Browse);
    EXPECT_EQ(conn->LastOperation, "DoAfterPost Tbl_Artikel Artikel.DB OK");
}

// Each hook records the last statement sent when it runs. beforePost still sees the Open's select,
// so it runs before any write, while afterPost and afterDelete see the write just sent.
TEST_P(RecordedWrite, CallerEventsRunAroundTheWrite) {
    tbl.Open();
    QStringList events;
    tbl.beforePost = [&](DataSet&) { events << "before:" + rec->lastStatement(); };
    tbl.afterPost = [&](DataSet&) { events << "after:" + rec->lastStatement(); };
    tbl.beforeDelete = [&](DataSet&) { events << "beforeDelete"; };
    tbl.afterDelete = [&](DataSet&) { events << "afterDelete:" + rec->lastStatement(); };
    renameSecond(tbl);
    tbl.post();
    tbl.deleteRecord();
    EXPECT_EQ(events,
              (QStringList{"before:SELECT * FROM Artikel ORDER BY [Artikel]",
                           "after:UPDATE [Artikel] SET [Bezeichnung]=? WHERE [Artikel]=?",
                           "beforeDelete", "afterDelete:DELETE FROM [Artikel] WHERE [Artikel]=?"}));

    // A caller's beforePost that refuses stops the post before anything is written.
    tbl.beforePost = [](DataSet&) { throw DataSetError("Bezeichnung fehlt"); };
    rec->clearStatements();
    renameSecond(tbl);
    // A DataSetError from beforePost passes through post unchanged, and no statement is sent.
    EXPECT_THROW(tbl.post(), DataSetError);
    EXPECT_TRUE(rec->statements().isEmpty());
    EXPECT_EQ(tbl.state(), DataSetState::Edit);
}

// The hooks and the listener are set through the DataSet base. The write is still the table's
// bound update and delete, and LastOperation still reports the table's after-post step.
TEST_P(RecordedWrite, HooksAndListenersSetThroughDataSetLeaveTheWritePathAlone) {
    tbl.Open();
    // A grid sees only a DataSet: it follows it by a listener and, like any owner, may set
    // the hooks. Neither may take the place of the table's write to the server.
    DataSet& grid = tbl;
    QStringList seen;
    // The returned id is what removeListener takes at the end.
    const int listener = grid.addListener([&](const DataSetEvent& event) {
        if (event.kind == DataSetEvent::RowChanged)
            seen << "row changed";
    });
    grid.beforePost = [&](DataSet&) { seen << "grid beforePost"; };
    grid.afterPost = [&](DataSet&) { seen << "grid afterPost"; };
    grid.beforeDelete = [&](DataSet&) { seen << "grid beforeDelete"; };
    rec->clearStatements();
    renameSecond(grid);
    grid.post();
    EXPECT_EQ(rec->statements(),
              QStringList{"UPDATE [Artikel] SET [Bezeichnung]=? WHERE [Artikel]=?"});
    EXPECT_EQ(conn->LastOperation, "DoAfterPost Tbl_Artikel Artikel.DB OK");
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Tasse blau");
    rec->clearStatements();
    grid.deleteRecord();
    EXPECT_EQ(rec->statements(), QStringList{"DELETE FROM [Artikel] WHERE [Artikel]=?"});
    // The row-changed event comes after the write and before afterPost. The delete adds only the
    // beforeDelete entry.
    EXPECT_EQ(seen, (QStringList{"grid beforePost", "row changed", "grid afterPost",
                                 "grid beforeDelete"}));
    grid.removeListener(listener);
}

// A plain table deletes by the bound key. Deleting key 2 leaves two of the three rows.
TEST_P(RecordedWrite, DeleteByKeyOrByOwnStatementOnJoins) {
    tbl.Open();
    rec->clearStatements();
    tbl.setRecNo(2);
    tbl.deleteRecord();
    EXPECT_EQ(rec->statements(), QStringList{"DELETE FROM [Artikel] WHERE [Artikel]=?"});
    EXPECT_EQ(rec->boundValues().first(), QVariantList{qlonglong(2)});
    EXPECT_EQ(tbl.recordCount(), 2);

    // A join in SQL_SELECT makes the delete a literal statement on the base table. The rows are
    // then read again with the join ordered by the qualified key.
    TQVTTable joined(conn.get(), "Tbl_Join");
    joined.SetTableName("Artikel.DB");
    joined.SQL_SELECT = "SELECT [Artikel].*, [Adressen].[Suchbegriff] FROM [Artikel] LEFT JOIN "
                        "[Adressen] ON [Artikel].[Nummer]=[Adressen].[Adresse]";
    joined.Open();
    joined.setRecNo(2);
    // These are the rows the read-back after the delete will return.
    rec->setRows("Artikel",
                 {{1, 0, 1, 1, "Teekanne", true, true}, {3, 0, 1, 3, "Teelicht", false, false}});
    rec->clearStatements();
    joined.deleteRecord();
    EXPECT_EQ(rec->statements(),
              (QStringList{"DELETE FROM Artikel WHERE Artikel=2",
                           joined.SQL_SELECT + " ORDER BY [Artikel].[Artikel]"}));
    EXPECT_EQ(conn->LastOperation, "Delete Artikel.DB");
    // The record that followed the deleted one is current.
    EXPECT_EQ(joined.field(0).asInteger(), 3);

    // A query's delete names the table behind the alias "a" and writes the key 3 into the text.
    TQVTQuery q(conn.get(), "Qry_Join");
    q.SQL = "select a.* from Artikel a join Adressen b on a.Nummer=b.Adresse";
    q.Open();
    // After the earlier delete only keys 1 and 3 remain, so the last record is 3. Deleting it at
    // the end makes the record before it, key 1, current.
    q.last();
    rec->clearStatements();
    q.deleteRecord();
    EXPECT_EQ(rec->statements().first(), "DELETE FROM [Artikel] WHERE [Artikel]=3");
    EXPECT_EQ(q.field(0).asInteger(), 1); // at the end: the record before
}

// The text key is written into the delete with every single quote doubled. It is therefore
// compared as one literal value.
TEST_P(RecordedWrite, TextKeysOfOwnDeletesStayValues) {
    rec->addTable("Laender", {{"Kuerzel", FieldType::String, 20}, {"Name", FieldType::String, 40}},
                  {{"PK_Laender", "Kuerzel", true, true}},
                  {{"X' OR '1'='1", "Probe"}, {"DE", "Deutschland"}});
    TQVTTable countries(conn.get(), "Tbl_Land");
    countries.SetTableName("Laender.DB");
    // The join makes the delete use the table's own statement, deleting the first record, which
    // holds the quoted key.
    countries.SQL_SELECT = "SELECT * FROM Laender l join Laender m on l.Kuerzel=m.Kuerzel";
    countries.Open();
    rec->clearStatements();
    countries.deleteRecord();
    EXPECT_EQ(rec->statements().first(), "DELETE FROM Laender WHERE Kuerzel='X'' OR ''1''=''1'");
}

// The query's "Artikel.db" is taken as its table, so its post is the same bound update a table
// sends.
TEST_P(RecordedWrite, QueryWritesToItsTable) {
    TQVTQuery q(conn.get(), "Qry_Artikel");
    q.SQL = "select * from Artikel.db where Aktiv=WAHR";
    q.Open();
    rec->clearStatements();
    renameSecond(q);
    q.post();
    EXPECT_EQ(rec->statements(),
              QStringList{"UPDATE [Artikel] SET [Bezeichnung]=? WHERE [Artikel]=?"});

    // Fallback: only the table's own columns, then the rows read again at the same place.
    rec->failNext("Zeile kann nicht aktualisiert werden");
    rec->clearStatements();
    q.setRecNo(2);
    q.edit();
    q.fieldByName("Bezeichnung").setAsString("Tasse grün");
    q.post();
    // After the failed bound write, the fallback sets only the changed column. The query is read
    // again with ".db" dropped and WAHR written as 1.
    EXPECT_EQ(rec->statements().mid(1),
              (QStringList{"UPDATE [Artikel] SET [Bezeichnung]='Tasse grün' WHERE Artikel=2",
                           "select * from Artikel where Aktiv=1"}));
    // The read-back returns to record 2, the one that was edited.
    EXPECT_EQ(q.recNo(), 2);
    EXPECT_EQ(conn->LastOperation, "Handle Posterror Artikel OK");
}

// "select @@LANGUAGE" names no table, so there is nowhere to write. The post raises, sends nothing
// and keeps the edit.
TEST_P(RecordedWrite, QueryWithoutTableKeepsItsRecord) {
    TQVTQuery q(conn.get(), "Qry_Sprache");
    q.SQL = "select @@LANGUAGE";
    q.Open();
    rec->clearStatements();
    q.edit();
    q.field(0).setAsString("English");
    EXPECT_THROW(q.post(), QVTError);
    EXPECT_EQ(q.state(), DataSetState::Edit);
    EXPECT_TRUE(rec->statements().isEmpty());
}

} // namespace
