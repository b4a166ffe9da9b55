// Retries and the SQL error log, through the recording connection.

#include "RecordedFixture.h"
#include "wawi/QVTQuery.h"
#include "wawi/QVTSqlQuery.h"
#include "wawi/SqlErrorLog.h"

#include <QFileInfo>

namespace {

using RecordedFailure = RecordedTest;
// Drives the table, query and connection layers into failures through the recording backend, runs
// once for each of the two servers, and checks what follows. It checks which errors are retried
// and how long the fake clock sleeps, which are raised as QVTError with an "Open Fehler"/"Requery
// Fehler" prefix, what goes to the dated SQL error log, and what reaches the fixture's message
// list. The plain tests at the end build their own TestContext for the connection's dialect state
// and the error log file.
INSTANTIATE_TEST_SUITE_P(Servers, RecordedFailure,
                         ::testing::Values(ServerType::SqlServer, ServerType::Access), serverName);

// This server message is the one the open treats as worth retrying. clock.slept shows how long the
// retries waited.
const QString kSync = QStringLiteral("Commands out of sync; you can't run this command now");

TEST_P(RecordedFailure, SyncErrorsAreRetried) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    rec->failNext(kSync, 3);
    tbl.Open();
    EXPECT_TRUE(tbl.GetActive());
    EXPECT_EQ(tbl.recordCount(), 3);
    // Three failures: the first costs no time, and the other two cost 200 ms each, which makes 400
    // ms. A retried failure that finally succeeds leaves nothing in the error log.
    EXPECT_EQ(clock.slept, 400); // the first failure reattaches, the next two wait 200 ms
    EXPECT_TRUE(test.errorLog(clock.now()).isEmpty());
}

TEST_P(RecordedFailure, SyncErrorsGiveUpAfterTwoMinutes) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    // More failures are queued than any retry loop uses up. The loop ends when the waiting reaches
    // 120000 ms, and the last server message is raised behind the table's name.
    rec->failNext(kSync, 100000);
    try {
        tbl.Open();
        FAIL() << "no error";
    } catch (const QVTError& e) {
        EXPECT_EQ(e.message(), "Open Fehler: Tbl_Artikel; " + kSync);
    }
    EXPECT_EQ(clock.slept, 120000);
    EXPECT_FALSE(tbl.GetActive());
}

// The server cannot find this table. That error is not retried, so clock.slept stays 0. The error
// log gets two lines, the message and then the statement, both stamped with the fake clock's time.
TEST_P(RecordedFailure, UnrecoverableOpenIsLoggedAndRaised) {
    TQVTTable tbl(conn.get(), "Tbl_Fehlt");
    tbl.SetTableName("Gibtsnicht.DB");
    try {
        tbl.Open();
        FAIL() << "no error";
    } catch (const QVTError& e) {
        EXPECT_EQ(e.message(), "Open Fehler: Tbl_Fehlt; Ungültiger Objektname 'Gibtsnicht'.");
    }
    EXPECT_EQ(clock.slept, 0);
    EXPECT_EQ(test.errorLog(clock.now()),
              (QStringList{"05.03.2016 10:00:00: Open Fehler: Tbl_Fehlt; Ungültiger Objektname "
                           "'Gibtsnicht'.",
                           "05.03.2016 10:00:00: SELECT * FROM Gibtsnicht"}));
    // The log file is named after the day, as SQLERROR_YYYYMMDD.LOG under ProgramDir.
    EXPECT_TRUE(SqlErrorLogPath(test.ctx.folders.ProgramDir, clock.now())
                    .endsWith("/SQLERROR_20160305.LOG"));
}

TEST_P(RecordedFailure, LostSessionDuringRequeryRecovers) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Str");
    tbl.SetRange({0, 1}, {0, 1});
    // The text is saved before the session is lost. The test then checks that the recovery
    // re-sends exactly this range statement.
    const QString statement = tbl.GetCommandText();
    rec->dropSession();
    tbl.Requery();
    EXPECT_EQ(rec->sessionsRestored(), 1);
    EXPECT_TRUE(tbl.GetActive());
    EXPECT_EQ(tbl.recordCount(), 2);
    // The range survives the recovery.
    EXPECT_EQ(tbl.GetCommandText(), statement);
    EXPECT_EQ(rec->lastStatement(), statement);
    EXPECT_TRUE(test.errorLog(clock.now()).isEmpty());
}

TEST_P(RecordedFailure, RequeryThatKeepsFailingIsRaised) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.Open();
    rec->failNext("Timeout abgelaufen", 2);
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // QVTError.
    EXPECT_THROW(
        {
            try {
                tbl.Requery();
            } catch (const QVTError& e) {
                EXPECT_EQ(e.message(), "Requery Fehler: Tbl_Adressen; Timeout abgelaufen");
                throw;
            }
        },
        QVTError);
    // Both failed attempts of the re-query are logged, which gives two lines.
    EXPECT_EQ(test.errorLog(clock.now()).size(), 2);
}

TEST_P(RecordedFailure, FailedRangeIsLoggedAndRaised) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Str");
    // Both opens that SetRange makes fail. The four log lines are two pairs, and each pair is a
    // message followed by detail. The second pair carries the "SETRANGE UNTEN" text with the name,
    // the table and the command.
    rec->failNext("Deadlock", 2);
    EXPECT_THROW(tbl.SetRange({0, 1}, {0, 1}), QVTError);
    const QStringList log = test.errorLog(clock.now());
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], "05.03.2016 10:00:00: Open Fehler: Tbl_Adressen; Deadlock");
    EXPECT_EQ(log[2], "05.03.2016 10:00:00: SQLFehler:  SETRANGE UNTEN:Open Fehler: Tbl_Adressen; "
                      "Deadlock NAME Tbl_Adressen Tabelle Adressen.DB Command SELECT * FROM "
                      "Adressen WHERE  ([Art]=0) AND  ([Mandant]=1) ORDER BY [Art],[Mandant],"
                      "[Strasse]");
    // Nothing is lost: the next range works.
    tbl.SetRange({0, 1}, {0, 1});
    EXPECT_EQ(tbl.recordCount(), 2);
}

TEST_P(RecordedFailure, FailedRangeOnAnOpenTableIsRaised) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Str");
    tbl.Open();
    // The re-query and both opens of the fallback fail.
    rec->failNext("Deadlock", 3);
    // When the fallback fails as well, the table is left closed rather than half open.
    EXPECT_THROW(tbl.SetRange({0, 1}, {0, 1}), QVTError);
    EXPECT_FALSE(tbl.GetActive());
    EXPECT_EQ(test.errorLog(clock.now()).size(), 4);
}

TEST_P(RecordedFailure, KeySeekGivesUpAfterTwentyAttempts) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.Open();
    tbl.SetKey();
    tbl.fieldByName("Nummer").setAsInteger(2);
    // Every statement fails. GotoKey returns false instead of throwing after 20 attempts with 100
    // ms between them. It reports once through onMessage with the table file, the statement and
    // the error, separated by newlines.
    rec->failNext("Verbindung unterbrochen", 1000);
    EXPECT_FALSE(tbl.GotoKey());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Artikel.DB\nSELECT * FROM Artikel WHERE  ([Nummer]=2) ORDER BY "
                           "[Nummer]\nOpen Fehler: Tbl_Artikel; Verbindung unterbrochen");
    EXPECT_EQ(clock.slept, 20 * 100);
}

TEST_P(RecordedFailure, TableWithoutNameIsReported) {
    TQVTTable tbl(conn.get(), "Tbl_Leer");
    tbl.OwnerName = "FM_Test";
    // No SetTableName was called, so Open has no table. The message names the component and its
    // OwnerName.
    EXPECT_THROW(tbl.Open(), QVTError);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Fehler keine Tabellenzuweisung: \nTbl_Leer  FM_Test\n");
}

TEST_P(RecordedFailure, QueryOpenFailureIsLogged) {
    TQVTQuery q(conn.get(), "Qry_Fehlt");
    q.SQL = "select * from Fehlt";
    EXPECT_THROW(q.Open(), QVTError);
    // A failed query open also writes the message and the statement to the log.
    EXPECT_EQ(test.errorLog(clock.now()).size(), 2);
    q.SQL = "delete from Artikel";
    rec->failNext("gesperrt");
    EXPECT_THROW(q.ExecSQL(), QVTError);
}

TEST_P(RecordedFailure, ConnectionStringThatCannotBeUsed) {
    // This provider is not one of the recognised database types. The string is accepted without
    // connecting, and the first Open raises "Unbekannter Datenbanktyp".
    conn->SetConnectionString("Provider=OraOLEDB.Oracle;Data Source=x");
    EXPECT_FALSE(conn->Connected());
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    try {
        tbl.Open();
        FAIL() << "no error";
    } catch (const QVTError& e) {
        EXPECT_TRUE(e.message().startsWith("Open Fehler: Tbl_Artikel; Unbekannter Datenbanktyp"))
            << e.message().toStdString();
    }
}

TEST(WaWiConnection, DialectStateAndUser) {
    TestContext test;
    // A plain test with its own context. The MySQL ODBC string selects the MySql dialect as soon
    // as it is set.
    TQVTConnection conn(test.ctx, std::make_unique<RecordingConnection>());
    conn.SetConnectionString("Driver={MySQL ODBC 5.1 Driver};SERVER=h;DATABASE=wawi;");
    TQVTTable tbl(&conn, "Tbl");
    EXPECT_EQ(conn.CurrentServerType, ServerType::MySql);
    EXPECT_EQ(conn.SERVER_TYPE, ServerType::MySql);
    conn.SetUserID(7);
    EXPECT_EQ(conn.CurrentUserId, 7);
    conn.NeutralDates = 1;
    // Open resets the detected type to Unknown and the date and user settings to -1.
    ASSERT_TRUE(conn.Open());
    // Each connect examines the connection string afresh.
    EXPECT_EQ(conn.CurrentServerType, ServerType::Unknown);
    EXPECT_EQ(conn.NeutralDates, -1);
    EXPECT_EQ(conn.CurrentUserId, -1);
    EXPECT_EQ(conn.xUserID, -1);
    // Asking through the table examines the string again and stores MySql back on the connection.
    EXPECT_EQ(tbl.GetSERVER_TYPE(), ServerType::MySql);
    EXPECT_EQ(conn.CurrentServerType, ServerType::MySql);
    EXPECT_EQ(conn.GetDataBaseName(), "wawi");
    // ServerTypeOff clears the type on the connection and on its dialect. The table still reports
    // MySql, because it examines the string again.
    conn.ServerTypeOff();
    EXPECT_EQ(conn.CurrentServerType, ServerType::Unknown);
    EXPECT_EQ(conn.dialect().serverType, ServerType::Unknown);
    EXPECT_EQ(tbl.GetSERVER_TYPE(), ServerType::MySql);
}

TEST(WaWiConnection, ErrorLogFile) {
    TestContext test;
    const QDateTime day(QDate(2016, 3, 5), QTime(0, 0));
    ASSERT_TRUE(AppendSqlErrorLog(test.ctx.folders.ProgramDir, test.ctx.locale, day, "eins"));
    ASSERT_TRUE(
        AppendSqlErrorLog(test.ctx.folders.ProgramDir, test.ctx.locale, day.addSecs(3600), "zwei"));
    // Midnight is written with the date only, while any other time carries hh:mm:ss.
    EXPECT_EQ(test.errorLog(day), (QStringList{"05.03.2016: eins", "05.03.2016 01:00:00: zwei"}));
    // The statements hold customer data.
    EXPECT_EQ(QFileInfo(SqlErrorLogPath(test.ctx.folders.ProgramDir, day)).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    QString error;
    // The folder does not exist, so the append fails. The error text names the file it tried to
    // write.
    EXPECT_FALSE(AppendSqlErrorLog(test.ctx.folders.ProgramDir + "fehlt/", test.ctx.locale, day,
                                   "drei", &error));
    EXPECT_TRUE(error.contains("SQLERROR_20160305.LOG")) << error.toStdString();
}

} // namespace

// A detail table that cannot re-query for its master's new record keeps its old rows and writes
// one warning to the context log. It does not throw, and the next move of the master tries again.
TEST_P(RecordedFailure, DetailThatCannotFollowItsMasterSaysSoInTheLog) {
    TQVTTable master(conn.get(), "Tbl_Adressen");
    OpenAddresses(master);
    TQVTTable detail(conn.get(), "Tbl_AdrArtVer");
    LinkAddressGroups(detail, master);
    detail.Open();
    ASSERT_EQ(detail.recordCount(), 1);
    rec->failNext("Ungültiger Objektname 'AdrArtVer'.");
    master.next(); // survived: the detail keeps its rows
    EXPECT_TRUE(detail.GetActive());
    EXPECT_EQ(detail.recordCount(), 1);
    ASSERT_EQ(test.ctx.log.entries().size(), 1);
    const LogEntry& entry = test.ctx.log.entries().first();
    EXPECT_EQ(entry.level, LogLevel::Warning);
    EXPECT_EQ(entry.source, "Warenwirtschaft");
    EXPECT_EQ(entry.text,
              "Tbl_AdrArtVer: folgt dem Master nicht: Ungültiger Objektname 'AdrArtVer'.");
    // The next move of the master tries again.
    master.next();
    EXPECT_EQ(rec->lastStatement(),
              "SELECT * FROM AdrArtVer WHERE Adresse=4712 ORDER BY [Adresse],[Art]");
    detail.SetMasterSource(nullptr);
}
