// The client range on SQL Server and Access, which cannot run here.

#include "RecordedFixture.h"
#include "wawi/ClientSelection.h"

namespace {

using RecordedClient = RecordedTest;
// Runs each test once against SQL Server and once against Access through the recording fixture.
// The tests check how SetClientRange narrows an address table to one kind and one client,
// including the retry it makes after the server rejects the statement.
INSTANTIATE_TEST_SUITE_P(Servers, RecordedClient,
                         ::testing::Values(ServerType::SqlServer, ServerType::Access), serverName);

// Bounds 0 and 1 on Schnellsuche give conditions on Art and Mandant only. Suchbegriff, the third
// field of the index, gets no condition but still takes part in the ORDER BY.
TEST_P(RecordedClient, RangeOfOneKindOfTheClient) {
    TQVTTable addresses(conn.get(), "Tbl_Kunden");
    addresses.SetTableName("Adressen.DB");
    SetClientRange(addresses, "Schnellsuche", 0, 1);
    EXPECT_EQ(addresses.GetIndexName(), "Schnellsuche");
    EXPECT_EQ(rec->statements(),
              QStringList{"SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) ORDER BY "
                          "[Art],[Mandant],[Suchbegriff]"});
    EXPECT_EQ(addresses.recordCount(), 2);
}

TEST_P(RecordedClient, RejectedRangeIsTriedWithIntegerBounds) {
    TQVTTable addresses(conn.get(), "Tbl_Kunden");
    addresses.SetTableName("Adressen.DB");
    // The next two statements fail with a type collision. The statement checked below is the later
    // attempt, with Suchbegriff bounded as text between '-32000' and '32000'.
    rec->failNext("Operandentypkollision", 2);
    SetClientRange(addresses, "Schnellsuche", 0, 1);
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) AND ([Suchbegriff] "
              "BETWEEN '-32000' AND '32000') ORDER BY [Art],[Mandant],[Suchbegriff]");
    EXPECT_TRUE(addresses.GetActive());
    // The rejected statement is in the SQL error log.
    EXPECT_FALSE(test.errorLog(clock.now()).isEmpty());
}

} // namespace
