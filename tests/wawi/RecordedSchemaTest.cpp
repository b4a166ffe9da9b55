// Schema operations on SQL Server and Access, which cannot run here: the statements sent.

#include "RecordedFixture.h"
#include "wawi/QVTQuery.h"

namespace {

using RecordedSchema = RecordedTest;
// Checks, once for each server, the statements that the schema operations of TQVTTable send. These
// are create with its default index, index changes, emptying, renaming, dropping and the existence
// check. SQL Server statements carry the owner [dbo] and ON [PRIMARY], while Access uses its own
// column types and has no filegroup. Failures are tried once more in a changed form before they
// are raised.
INSTANTIATE_TEST_SUITE_P(Servers, RecordedSchema,
                         ::testing::Values(ServerType::SqlServer, ServerType::Access), serverName);

bool sqlServer() {
    // Reads the running test's parameter, so it works only inside a TEST_P body.
    return ::testing::TestWithParam<ServerType>::GetParam() == ServerType::SqlServer;
}

FieldDefs testFields() {
    return {
        {"Nummer", FieldType::AutoInc}, {"Name", FieldType::String, 40}, {"Text", FieldType::Memo}};
}

TEST_P(RecordedSchema, CreateTableWithItsDefaultIndex) {
    TQVTTable tbl(conn.get(), "Tbl_Test");
    tbl.SetTableName("Test.DB");
    tbl.setFieldDefs(testFields());
    // No index definitions were given, so a DEFAULT index is built on the first field. Creating
    // clears the field and index definitions.
    tbl.CreateTable();
    const QStringList expected =
        sqlServer()
            ? QStringList{"CREATE TABLE [dbo].[Test] ( [Nummer] int IDENTITY(1,1) NOT NULL PRIMARY "
                          "KEY , [Name] varchar(40) , [Text] text) ON [PRIMARY]",
                          "CREATE INDEX [DEFAULT] ON [Test] ([Nummer]) ON [PRIMARY]"}
            : QStringList{"CREATE TABLE [Test] ( [Nummer] COUNTER PRIMARY KEY , [Name] TEXT(40) , "
                          "[Text] MEMO)",
                          "CREATE INDEX [DEFAULT] ON [Test] ([Nummer])"};
    EXPECT_EQ(rec->statements(), expected);
    EXPECT_EQ(conn->LastOperation, "Create Table Test.DB OK");
    EXPECT_EQ(tbl.fieldCount(), 0);
    EXPECT_TRUE(tbl.GetIndexDefs().isEmpty());
}

TEST_P(RecordedSchema, CreateTableWithIndexesAndDashes) {
    TQVTTable tbl(conn.get(), "Tbl_Test");
    tbl.SetTableName("Kunden-Alt.DB");
    tbl.setFieldDefs({{"Nr", FieldType::Integer}, {"Ort", FieldType::String, 30}});
    // Dashes become underscores in the table and index names. The index called PrimaryKey is
    // created as DEFAULT.
    tbl.SetIndexDefs({{"PrimaryKey", "Nr", true, true}, {"Ort-Nr", "Ort;Nr"}});
    tbl.CreateTable();
    const QString onPrimary = sqlServer() ? " ON [PRIMARY]" : "";
    // mid(1) skips the CREATE TABLE, which is checked on its own below.
    EXPECT_EQ(rec->statements().mid(1),
              (QStringList{"CREATE INDEX [DEFAULT] ON [Kunden_Alt] ([Nr])" + onPrimary,
                           "CREATE INDEX [Ort_Nr] ON [Kunden_Alt] ([Ort],[Nr])" + onPrimary}));
    EXPECT_TRUE(rec->statements().first().contains("[Kunden_Alt] ( [Nr] "));
}

TEST_P(RecordedSchema, FailedCreateIsLoggedAndTriedWithoutOwner) {
    TQVTTable tbl(conn.get(), "Tbl_Test");
    tbl.SetTableName("Test.DB");
    tbl.setFieldDefs({{"Nr", FieldType::Integer}});
    // One failure: the first statement and the server message are logged, and the create is sent
    // again without the owner.
    rec->failNext("Der angegebene Schemaname 'dbo' ist nicht vorhanden");
    tbl.CreateTable();
    const QString first = rec->statements().value(0);
    EXPECT_EQ(rec->statements().value(1), sqlServer()
                                              ? "CREATE TABLE [Test] ( [Nr] int) ON [PRIMARY]"
                                              : "CREATE TABLE [Test] ( [Nr] INTEGER)");
    EXPECT_EQ(test.errorLog(clock.now()),
              (QStringList{"05.03.2016 10:00:00: " + first,
                           "05.03.2016 10:00:00: Der angegebene Schemaname 'dbo' ist nicht "
                           "vorhanden"}));
    // A second failure goes to the caller.
    rec->failNext("Objekt ist bereits vorhanden", 2);
    // The definitions are set again because the previous create cleared them. Two failures leave
    // no retry, so the create throws.
    tbl.setFieldDefs({{"Nr", FieldType::Integer}});
    EXPECT_THROW(tbl.CreateTable(), QVTError);
}

TEST_P(RecordedSchema, IndexAndTableStatements) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.Open();
    // The answer gives the table's owner on SQL Server. Access never sends this query.
    rec->answer("Select D1.name From sysobjects D, Sysusers D1 Where D.uid = D1.uid AND D.Name "
                "='Artikel'",
                {{{"name", FieldType::String, 40}}, {{"wawi"}}});
    tbl.AddIndex("PrimaryKey", "Art;Nummer");
    tbl.DeleteIndex("Nummer");
    tbl.EmptyTable();
    const QString owner = tbl.GetOwner("[Artikel]");
    tbl.RenameTable("Artikel_Alt.DB");
    const QString onPrimary = sqlServer() ? " ON [PRIMARY]" : "";
    // Adding an index named PrimaryKey creates DEFAULT. mid(1) below skips the statement of the
    // Open.
    QStringList expected{"CREATE INDEX [DEFAULT] ON [Artikel] ([Art],[Nummer])" + onPrimary,
                         "DROP INDEX 'Artikel.Nummer'", "DELETE FROM Artikel"};
    if (sqlServer()) {
        expected << "Select D1.name From sysobjects D, Sysusers D1 Where D.uid = D1.uid AND "
                    "D.Name ='Artikel'"
                 << "EXEC sp_rename 'Artikel', 'Artikel_Alt'";
        // On SQL Server GetOwner prefixes the owner from the catalogue. Rename uses sp_rename
        // without sending the owner query a second time.
        EXPECT_EQ(owner, "[wawi].[Artikel]");
    } else {
        // The old table stays; its rows are copied under the new name.
        expected << "SELECT [Artikel].* INTO [Artikel_Alt] FROM [Artikel]";
        EXPECT_EQ(owner, "[Artikel]");
    }
    EXPECT_EQ(rec->statements().mid(1), expected);
    EXPECT_EQ(conn->LastOperation, "Rename Table Artikel.DB OK");
}

TEST_P(RecordedSchema, DropIsTriedOnceMore) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    rec->answer("Select D1.name From sysobjects D, Sysusers D1 Where D.uid = D1.uid AND D.Name "
                "='Artikel'",
                {{{"name", FieldType::String, 40}}, {{"wawi"}}});
    // One failure: SQL Server looks up the owner and drops the qualified name, while Access sends
    // the same DROP again.
    rec->failNext("Die Tabelle kann nicht gelöscht werden");
    tbl.DeleteTable();
    const QStringList expected =
        sqlServer()
            ? QStringList{"DROP TABLE Artikel",
                          "Select D1.name From sysobjects D, Sysusers D1 Where D.uid = D1.uid "
                          "AND D.Name ='Artikel'",
                          "DROP TABLE [wawi].[Artikel]"}
            : QStringList{"DROP TABLE Artikel", "DROP TABLE Artikel"};
    EXPECT_EQ(rec->statements(), expected);
    // Three failures leave no attempt that succeeds, so the second drop throws.
    rec->failNext("Die Tabelle kann nicht gelöscht werden", 3);
    EXPECT_THROW(tbl.DeleteTable(), QVTError);
}

TEST_P(RecordedSchema, ExistsAsksTheCatalogue) {
    rec->answer("select count(*) from sysobjects where name='Artikel'",
                {{{"n", FieldType::LargeInt}}, {{1}}});
    rec->answer("select count(*) from sysobjects where name='Fehlt'",
                {{{"n", FieldType::LargeInt}}, {{0}}});
    TQVTTable present(conn.get(), "Tbl_A");
    present.SetTableName("Artikel.DB");
    TQVTTable missing(conn.get(), "Tbl_F");
    missing.SetTableName("Fehlt.DB");
    EXPECT_TRUE(present.Exists());
    EXPECT_FALSE(missing.Exists());
    if (sqlServer()) {
        EXPECT_EQ(rec->statements(),
                  (QStringList{"select count(*) from sysobjects where name='Artikel'",
                               "select count(*) from sysobjects where name='Fehlt'"}));
    } else {
        // Access answers from the driver's list of tables.
        EXPECT_TRUE(rec->statements().isEmpty());
    }
    // LastOperation holds only the latest call, here the check for Fehlt.
    EXPECT_EQ(conn->LastOperation, "Exists Table Fehlt.DB OK");
}

} // namespace
