// "Daten vom Server nachladen" against the real MariaDB of the test servers and its demo
// merchandise-management database: a list cut off at its row limit reads all its rows, one
// shorter than the limit stays as it is.

#include "lists/GridCells.h"
#include "wawi/MySqlFixture.h"
#include "wawi/QVTQuery.h"
#include "wawi/QVTSqlQuery.h"

namespace {

class GridReload : public MySqlTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        connectTo(servers().wawiDatabase);
    }
    int articles() {
        TestConnection db = servers().connect(servers().wawiDatabase);
        return db.value("SELECT COUNT(*) FROM Artikel").toInt();
    }
};

} // namespace

TEST_F(GridReload, ATableCutOffAtItsLimitReadsAllRows) {
    ASSERT_GT(articles(), 30);
    TQVTTable table(conn.get(), "Tbl_Artikel");
    table.SetTableName("Artikel.DB");
    table.SetMaxRecords(30);
    table.Open();
    ASSERT_EQ(table.recordCount(), 30);
    EXPECT_TRUE(ReloadWithoutLimit(table));
    EXPECT_EQ(table.recordCount(), articles()) << observed->statements.join("\n").toStdString();

    // Twelve rows under a limit of 30: nothing was cut off, nothing is read again.
    TQVTTable few(conn.get(), "Tbl_Artikel");
    few.SetTableName("Artikel.DB");
    few.SetMaxRecords(30);
    few.SetCommandText("SELECT * FROM Artikel WHERE `Artikel`<=12", CommandTextAction::OpenLimited);
    ASSERT_EQ(few.recordCount(), 12);
    const int statements = int(observed->statements.size());
    EXPECT_FALSE(ReloadWithoutLimit(few));
    EXPECT_EQ(few.recordCount(), 12);
    EXPECT_EQ(int(observed->statements.size()), statements);
}

TEST_F(GridReload, AQueryAlwaysReadsAllRows) {
    TQVTQuery query(conn.get(), "Qry_Artikel");
    query.SQL = "SELECT * FROM Artikel";
    query.SetTopSelect(5);
    query.Open();
    ASSERT_EQ(query.recordCount(), 5);
    EXPECT_TRUE(ReloadWithoutLimit(query));
    EXPECT_EQ(query.recordCount(), articles());
}
