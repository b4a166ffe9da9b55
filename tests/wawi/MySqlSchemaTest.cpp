// Schema operations against MariaDB, on a database of the test's own.

#include "MySqlFixture.h"
#include "wawi/QVTQuery.h"

namespace {

using MySqlSchema = FreshDatabaseTest<false>;

// Creates, indexes, fills, empties, renames and drops a table, checking both the statements noted
// by the backend and the server's own view of the result.
TEST_F(MySqlSchema, TableLifeCycle) {
    TestConnection server = db();
    TQVTTable tbl(conn.get(), "Tbl_Test");
    tbl.SetTableName("Test.DB");
    EXPECT_FALSE(tbl.Exists());

    tbl.setFieldDefs({{"Nummer", FieldType::AutoInc},
                      {"Name", FieldType::String, 40},
                      {"Text", FieldType::Memo}});
    observed->statements.clear();
    tbl.CreateTable();
    // The table name loses .DB. A QVT_dummy TEXT column sits after the ordinary columns and before
    // the memo one, and an index named DEFAULT is made on the AutoInc key besides the primary key.
    EXPECT_EQ(observed->statements.mid(0, 2),
              (QStringList{"CREATE TABLE `Test` ( `Nummer` INT NOT NULL AUTO_INCREMENT , `Name` "
                           "varchar(40) , QVT_dummy TEXT ,  `Text` longtext, PRIMARY KEY "
                           "(`Nummer` ))",
                           "CREATE INDEX `DEFAULT` ON `Test` (`Nummer`)"}));
    EXPECT_TRUE(tbl.Exists());
    EXPECT_EQ(server.column("SHOW COLUMNS FROM Test"),
              (QStringList{"Nummer", "Name", "QVT_dummy", "Text"}));
    // The definitions come from the new table now.
    ASSERT_NE(tbl.XADOTable(), nullptr);
    EXPECT_EQ(tbl.XADOTable()->fieldDefs.size(), 4);

    // The - in the index name becomes _ in the statement: Name-Nr gives Name_Nr.
    tbl.AddIndex("Name-Nr", "Name;Nummer");
    EXPECT_EQ(observed->statements.last(), "CREATE INDEX `Name_Nr` ON `Test` (`Name`,`Nummer`)");
    EXPECT_EQ(server.column("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE "
                            "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='Test' ORDER BY INDEX_NAME"),
              (QStringList{"DEFAULT", "Name_Nr", "PRIMARY"}));

    tbl.Open();
    for (const char* name : {"eins", "zwei"}) {
        tbl.append();
        tbl.fieldByName("Name").setAsString(name);
        tbl.post();
    }
    EXPECT_EQ(server.value("SELECT COUNT(*) FROM Test").toInt(), 2);
    // EmptyTable deletes all rows but keeps the table open, and records its outcome in
    // LastOperation.
    tbl.EmptyTable();
    EXPECT_EQ(server.value("SELECT COUNT(*) FROM Test").toInt(), 0);
    EXPECT_TRUE(tbl.GetActive());
    EXPECT_TRUE(tbl.isEmpty());
    EXPECT_EQ(conn->LastOperation, "Empty Table Test.DB OK");

    tbl.RenameTable("Test_Neu.DB");
    EXPECT_EQ(observed->statements.last(), "ALTER TABLE `Test` RENAME `Test_Neu`");
    // After the rename, this table object still refers to the old name, which no longer exists.
    EXPECT_FALSE(tbl.Exists());
    TQVTTable renamed(conn.get(), "Tbl_Neu");
    renamed.SetTableName("Test_Neu.DB");
    EXPECT_TRUE(renamed.Exists());
    renamed.DeleteTable();
    EXPECT_FALSE(renamed.Exists());
    EXPECT_TRUE(server.column("SHOW TABLES").isEmpty());
}

// Creating an existing table a second time throws QVTError and writes two log entries: the failed
// statement, stamped with the fake clock's time, and a message naming the table.
TEST_F(MySqlSchema, CreatingATableTwiceIsLoggedAndRaised) {
    TQVTTable tbl(conn.get(), "Tbl_Test");
    tbl.SetTableName("Kunden-Alt.DB");
    const FieldDefs defs{{"Nr", FieldType::Integer}, {"Ort", FieldType::String, 30}};
    tbl.setFieldDefs(defs);
    tbl.CreateTable();
    EXPECT_EQ(db().column("SHOW TABLES"), QStringList{"Kunden_Alt"});
    tbl.setFieldDefs(defs);
    EXPECT_THROW(tbl.CreateTable(), QVTError);
    const QStringList log = test.errorLog(clock.now());
    ASSERT_EQ(log.size(), 2);
    // Without an AutoInc field there is no primary key, Integer maps to lowercase int, and
    // Kunden-Alt becomes Kunden_Alt.
    EXPECT_EQ(log[0], "05.03.2016 10:00:00: CREATE TABLE `Kunden_Alt` ( `Nr` int , `Ort` "
                      "varchar(30) , QVT_dummy TEXT )");
    EXPECT_TRUE(log[1].contains("Kunden_Alt")) << log[1].toStdString();
}

} // namespace
