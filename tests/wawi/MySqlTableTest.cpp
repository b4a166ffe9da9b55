// Tables and queries against the real MariaDB of the test servers and its demo
// merchandise-management database (read only; writes go to fresh databases).

#include "MySqlFixture.h"
#include "wawi/QVTQuery.h"
#include "wawi/QVTSqlQuery.h"

#include <QSqlQuery>

namespace {

// Appended to the end value of a range, this character makes the last key field a search rather
// than an equality. BeginsWithAndContainsRanges turns it into LIKE or MATCH conditions.
const QChar kEnd(127);

class MySqlTable : public MySqlTest {
protected:
    // Calls the server-level setup first. When that marks the test as skipped, it returns before
    // connecting, so conn is connected to the demo database only for tests that actually run.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        connectTo(servers().wawiDatabase);
    }

    // Each call opens its own connection, so expected numbers come from a session separate from
    // the one under test. It returns the first value of the result as an int, which serves both
    // for COUNT and for MIN of the key.
    int count(const QString& sql) {
        TestConnection db = servers().connect(servers().wawiDatabase);
        return db.value(sql).toInt();
    }
};

// Opening Artikel must send exactly one statement, which also becomes the command text. Its row
// count must match an independent COUNT. Index "Nummer" orders by its three key columns, while an
// empty index orders by the key column Artikel. "Internet<>TRUE" is rewritten to Internet<>1 for
// MySQL, and an ORDER of "<<" drops the ORDER BY clause.
TEST_F(MySqlTable, OpensByIndex) {
    struct Case {
        const char* index;
        const char* where;
        const char* order;
        const char* statement;
        const char* countSql;
        const char* firstKeySql;
    } cases[] = {
        {"Nummer", "", "", "SELECT * FROM Artikel ORDER BY `Art`,`Mandant`,`Artikelnummer`",
         "SELECT COUNT(*) FROM Artikel", nullptr},
        {"", "", "", "SELECT * FROM Artikel ORDER BY `Artikel`", "SELECT COUNT(*) FROM Artikel",
         "SELECT MIN(Artikel) FROM Artikel"},
        {"", "Internet<>TRUE", "", "SELECT * FROM Artikel WHERE Internet<>1 ORDER BY `Artikel`",
         "SELECT COUNT(*) FROM Artikel WHERE Internet<>1",
         "SELECT MIN(Artikel) FROM Artikel WHERE Internet<>1"},
        {"", "", "<<", "SELECT * FROM Artikel", "SELECT COUNT(*) FROM Artikel", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TQVTTable tbl(conn.get(), "Tbl_Artikel");
        tbl.SetTableName("Artikel.DB");
        tbl.SetIndexName(c.index);
        tbl.SQL_WHERE = c.where;
        tbl.SQL_ORDER = c.order;
        // Cleared per case, so the comparison sees only the statements of this one Open.
        observed->statements.clear();
        tbl.Open();
        EXPECT_EQ(observed->statements, QStringList{QString::fromUtf8(c.statement)});
        EXPECT_EQ(tbl.Debug_CommandText, QString::fromUtf8(c.statement));
        EXPECT_EQ(tbl.recordCount(), count(c.countSql));
        // Only when the rows are ordered by Artikel is the first row the smallest key. The
        // "Nummer" and "<<" cases give no such order, so they skip the MIN check.
        if (c.firstKeySql) {
            EXPECT_EQ(tbl.field(0).asInteger(), count(c.firstKeySql));
        }
        // In every case column 0 is the auto-increment key, and opening sets the change-log field.
        EXPECT_EQ(tbl.field(0).type(), FieldType::AutoInc);
        EXPECT_NE(tbl.QVT_Log_Field, nullptr);
    }
}

TEST_F(MySqlTable, RowLimitOfTheConnection) {
    // The row limit of the connection is added to the open statement as LIMIT 50. The count of 50
    // assumes the demo Artikel table holds more rows than that.
    conn->xMaxRecords = 50;
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.Open();
    EXPECT_EQ(observed->statements.last(), "SELECT * FROM Artikel ORDER BY `Artikel` LIMIT 50");
    EXPECT_EQ(tbl.recordCount(), 50);
}

TEST_F(MySqlTable, RangeByClientAndKind) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Schnellsuche");
    // The last field's range runs from char(0) to char(127), which adds no condition for it.
    // Suchbegriff therefore appears only in ORDER BY, and the filter is the equalities on Art and
    // Mandant.
    tbl.SetRange({0, 1, char(0)}, {0, 1, char(127)});
    EXPECT_EQ(tbl.GetCommandText(), "SELECT * FROM Adressen WHERE  (`Art`=0) AND  (`Mandant`=1) "
                                    "ORDER BY `Art`,`Mandant`,`Suchbegriff`");
    EXPECT_EQ(tbl.recordCount(), count("SELECT COUNT(*) FROM Adressen WHERE Art=0 AND Mandant=1"));
    // ASSERT stops the test at the first row that lies outside the range.
    for (tbl.first(); !tbl.eof(); tbl.next()) {
        ASSERT_EQ(tbl.fieldByName("Art").asInteger(), 0);
        ASSERT_EQ(tbl.fieldByName("Mandant").asInteger(), 1);
    }
    // Kind "empty": product groups of the shop have none.
    TQVTTable groups(conn.get(), "Tbl_Warengruppe");
    groups.SetTableName("Warengruppe.DB");
    groups.SetIndexName("Schnellsuche");
    // A null QString in the first field becomes `Art` IS NULL, not a comparison with an empty
    // text. EXPECT_GT requires the demo data to hold such groups.
    groups.SetRange({QString(), 1, char(0)}, {QString(), 1, char(127)});
    EXPECT_EQ(groups.GetCommandText(), "SELECT * FROM Warengruppe WHERE  (`Art` IS NULL) AND  "
                                       "(`Mandant`=1) ORDER BY `Art`,`Mandant`,`Bezeichnung`");
    EXPECT_EQ(groups.recordCount(),
              count("SELECT COUNT(*) FROM Warengruppe WHERE Art IS NULL AND Mandant=1"));
    EXPECT_GT(groups.recordCount(), 0);
}

// "Am" plus the end character gives LIKE 'Am%'. '~' between words gives an OR of contains
// conditions, and '*' gives an AND. With SQL_FULLTEXT naming the column, the '*' form becomes
// MATCH ... AGAINST in boolean mode with a '+' before each word.
TEST_F(MySqlTable, BeginsWithAndContainsRanges) {
    struct Case {
        const char* table;
        const char* index;
        QString end;
        bool fullText;
        const char* statement;
        const char* countSql;
    } cases[] = {
        {"Adressen.DB", "Str", "Am" + QString(kEnd), false,
         "SELECT * FROM Adressen WHERE  (`Art`=0) AND  (`Mandant`=1) AND  (`Strasse` LIKE 'Am%') "
         "ORDER BY `Art`,`Mandant`,`Strasse`",
         "SELECT COUNT(*) FROM Adressen WHERE Art=0 AND Mandant=1 AND Strasse LIKE 'Am%'"},
        {"Artikel.DB", "Schnellsuche", "Assam~kekse" + QString(kEnd), false,
         "SELECT * FROM Artikel WHERE  (`Art`=0) AND  (`Mandant`=1) AND  ( (`Bezeichnung` LIKE "
         "'%Assam%') OR  (`Bezeichnung` LIKE '%kekse%')) ORDER BY `Art`,`Mandant`,`Bezeichnung`",
         "SELECT COUNT(*) FROM Artikel WHERE Art=0 AND Mandant=1 AND (Bezeichnung LIKE '%Assam%' "
         "OR Bezeichnung LIKE '%kekse%')"},
        {"Artikel.DB", "Schnellsuche", "Assam*klassisch" + QString(kEnd), false,
         "SELECT * FROM Artikel WHERE  (`Art`=0) AND  (`Mandant`=1) AND  ( (`Bezeichnung` LIKE "
         "'%Assam%') AND  (`Bezeichnung` LIKE '%klassisch%')) ORDER BY "
         "`Art`,`Mandant`,`Bezeichnung`",
         "SELECT COUNT(*) FROM Artikel WHERE Art=0 AND Mandant=1 AND Bezeichnung LIKE '%Assam%' "
         "AND Bezeichnung LIKE '%klassisch%'"},
        {"Artikel.DB", "Schnellsuche", "Assam*klassisch" + QString(kEnd), true,
         "SELECT * FROM Artikel WHERE  (`Art`=0) AND  (`Mandant`=1) AND  ( MATCH(`Bezeichnung`) "
         "AGAINST(' +Assam +klassisch' IN BOOLEAN MODE)) ORDER BY `Art`,`Mandant`,`Bezeichnung`",
         "SELECT COUNT(*) FROM Artikel WHERE Art=0 AND Mandant=1 AND MATCH(Bezeichnung) "
         "AGAINST(' +Assam +klassisch' IN BOOLEAN MODE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TQVTTable tbl(conn.get(), "Tbl");
        tbl.SetTableName(c.table);
        tbl.SetIndexName(c.index);
        if (c.fullText)
            tbl.SQL_FULLTEXT = {"Bezeichnung"};
        // Art and Mandant stay equalities. Only the third field, with an empty start and an end
        // carrying the end character, becomes the search condition.
        tbl.SetRange({0, 1, QString()}, {0, 1, c.end});
        EXPECT_EQ(tbl.GetCommandText(), QString::fromUtf8(c.statement));
        const int expected = count(c.countSql);
        // A count of zero would let the row-count check pass with any statement that finds
        // nothing, so each case needs matching rows.
        EXPECT_GT(expected, 0);
        EXPECT_EQ(tbl.recordCount(), expected);
    }
}

// A key inside the open range is found among the loaded rows: no statement is sent, the row count
// is unchanged, and letter case is ignored. A key outside the range reopens the table with an
// equality on every key field, leaving only that record. A key that does not exist leaves the
// table empty.
TEST_F(MySqlTable, FindKeyInTheRowsThenOnTheServer) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    // Two values on a three-field index: the range covers every article number of Art 0, Mandant
    // 1.
    tbl.SetRange({0, 1}, {0, 1});
    const int rows = tbl.recordCount();
    observed->statements.clear();
    ASSERT_TRUE(tbl.FindKey({0, 1, QString("T-00042")}));
    EXPECT_EQ(tbl.fieldByName("Artikelnummer").asString(), "T-00042");
    EXPECT_TRUE(tbl.FindKey({0, 1, QString("t-00042")})); // letter case does not matter
    EXPECT_TRUE(tbl.FindKey({0, 1, QString("t-00042")}));
    EXPECT_TRUE(observed->statements.isEmpty());
    EXPECT_EQ(tbl.recordCount(), rows);

    // Another client's article is not among the rows: the table narrows to it.
    ASSERT_TRUE(tbl.FindKey({0, 2, QString("K-00003")}));
    EXPECT_EQ(observed->statements,
              QStringList{"SELECT * FROM Artikel WHERE  (`Art`=0) AND  (`Mandant`=2) AND  "
                          "(`Artikelnummer`='K-00003') ORDER BY `Art`,`Mandant`,`Artikelnummer`"});
    EXPECT_EQ(tbl.recordCount(), 1);
    EXPECT_EQ(tbl.fieldByName("Bezeichnung").asString(), "Großmutter's Serviette aus Indien");
    EXPECT_FALSE(tbl.FindKey({0, 2, QString("K-99999")}));
    EXPECT_TRUE(tbl.isEmpty());
}

// Double quotes, single quotes and backslashes must reach the server as part of the literal. The
// record found then carries exactly the text that was searched for.
TEST_F(MySqlTable, KeyValuesKeepQuotesAndBackslashes) {
    struct Case {
        const char* table;
        ConstValues key;
        const char* field;
    } cases[] = {
        {"Adressen.DB", {0, 1, QString("GASTHAUS \"ZUR LINDE\"")}, "Suchbegriff"},
        {"Adressen.DB", {2, 1, QString("O'BRIEN")}, "Suchbegriff"},
        {"Artikel.DB", {0, 1, QString("Assam Broken 1\\2 Pfund")}, "Bezeichnung"},
    };
    for (const Case& c : cases) {
        // Index 2 is the text field of the Schnellsuche key, whose value the found record must
        // echo.
        const QString wanted = c.key[2].value.toString();
        SCOPED_TRACE(wanted.toStdString());
        TQVTTable tbl(conn.get(), "Tbl");
        tbl.SetTableName(c.table);
        tbl.SetIndexName("Schnellsuche");
        ASSERT_TRUE(tbl.FindKey(c.key));
        EXPECT_EQ(tbl.fieldByName(c.field).asString(), wanted);
    }
    // A value that tries to end its literal finds nothing and changes nothing.
    TQVTTable tbl(conn.get(), "Tbl");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Schnellsuche");
    // Each value stays inside one literal, so it matches no record. The table ends empty, rather
    // than holding rows selected by an altered condition.
    EXPECT_FALSE(tbl.FindKey({0, 1, QString("x' OR '1'='1")}));
    EXPECT_FALSE(tbl.FindKey({0, 1, QString("x\\' OR 1=1 -- ")}));
    EXPECT_TRUE(tbl.isEmpty());
}

TEST_F(MySqlTable, DetailFollowsItsMaster) {
    TQVTTable master(conn.get(), "Tbl_Adressen");
    OpenAddresses(master);
    TQVTTable detail(conn.get(), "Tbl_AdrArtVer");
    LinkAddressGroups(detail, master);
    // The detail's statement carries an :Adresse parameter. The master's current address is bound
    // to it each time the master moves.
    detail.Open();
    EXPECT_EQ(detail.Debug_CommandText,
              "SELECT * FROM AdrArtVer WHERE Adresse=:Adresse ORDER BY `Adresse`,`Art`");
    int links = 0;
    for (master.first(); !master.eof(); master.next()) {
        // Field 0 of the master is the address key, which the detail rows must repeat.
        const qint64 address = master.field(0).asInteger();
        ASSERT_EQ(
            detail.recordCount(),
            count(QStringLiteral("SELECT COUNT(*) FROM AdrArtVer WHERE Adresse=%1").arg(address)));
        for (detail.first(); !detail.eof(); detail.next()) {
            ASSERT_EQ(detail.fieldByName("Adresse").asInteger(), address);
            ++links;
        }
    }
    // Summed over all masters, the detail rows must equal the whole AdrArtVer table. This shows no
    // link is lost or counted twice.
    EXPECT_EQ(links, count("SELECT COUNT(*) FROM AdrArtVer"));
    EXPECT_GT(links, 0);
    detail.SetMasterSource(nullptr);
}

TEST_F(MySqlTable, RecordNumbersAndRefreshKeepThePosition) {
    TQVTTable tbl(conn.get(), "Tbl_Artikel");
    tbl.SetTableName("Artikel.DB");
    tbl.SetIndexName("Nummer");
    tbl.Open();
    // Record numbers count from the first row in index order. Here the table is positioned on the
    // 25th article.
    tbl.SetRecNo(25);
    EXPECT_EQ(tbl.GetRecNo(), 25);
    const qint64 key = tbl.field(0).asInteger();
    int scrolls = 0;
    tbl.afterScroll = [&](DataSet&) { ++scrolls; };
    observed->statements.clear();
    // Refresh(true) rereads with a single statement and returns to the same record number and key.
    // afterScroll must not fire, since it was installed after positioning and the record stays the
    // same.
    tbl.Refresh(true);
    EXPECT_EQ(observed->statements.size(), 1);
    EXPECT_EQ(tbl.GetRecNo(), 25);
    EXPECT_EQ(tbl.field(0).asInteger(), key);
    EXPECT_EQ(scrolls, 0); // the record did not change
    tbl.Refresh();         // within a second of the last read
    EXPECT_EQ(observed->statements.size(), 1);
}

TEST_F(MySqlTable, LostConnectionDuringRequeryRecovers) {
    TQVTTable tbl(conn.get(), "Tbl_Adressen");
    tbl.SetTableName("Adressen.DB");
    tbl.SetIndexName("Schnellsuche");
    tbl.SetRange({0, 1, char(0)}, {0, 1, char(127)});
    const int rows = tbl.recordCount();
    const QString statement = tbl.GetCommandText();
    // Reads the server session id of the connection the table uses. An empty string means the
    // query failed, which the ASSERT below turns into a stop.
    const auto connectionId = [this] {
        QSqlQuery id(observed->database());
        return id.exec("SELECT CONNECTION_ID()") && id.next() ? id.value(0).toString() : QString();
    };
    const QString before = connectionId();
    ASSERT_FALSE(before.isEmpty());
    // KILL, sent from another connection, ends the table's session, so its next statement meets a
    // lost connection.
    servers().connect().exec("KILL " + before);

    // Requery has to reconnect and resend the same statement. Afterwards the row count and command
    // text match, the session id is new, and nothing was logged as an error.
    tbl.Requery();
    EXPECT_TRUE(tbl.GetActive());
    EXPECT_EQ(tbl.recordCount(), rows);
    EXPECT_EQ(tbl.GetCommandText(), statement);
    EXPECT_NE(connectionId(), before);
    EXPECT_TRUE(test.errorLog(clock.now()).isEmpty());
}

TEST_F(MySqlTable, UnrecoverableOpenIsLoggedAndRaised) {
    TQVTTable tbl(conn.get(), "Tbl_Fehlt");
    tbl.SetTableName("Gibtsnicht.DB");
    QString message;
    try {
        // Opening a missing table throws QVTError. Its message starts with "Open Fehler: " and the
        // table's component name, and it contains the server's text naming the table.
        tbl.Open();
    } catch (const QVTError& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith("Open Fehler: Tbl_Fehlt; ")) << message.toStdString();
    EXPECT_TRUE(message.contains("Gibtsnicht")) << message.toStdString();
    const QStringList log = test.errorLog(clock.now());
    // Two log lines: the message itself, then the statement that failed. The table stays inactive.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(": " + message));
    EXPECT_TRUE(log[1].endsWith(": SELECT * FROM Gibtsnicht"));
    EXPECT_FALSE(tbl.GetActive());
}

TEST_F(MySqlTable, QueriesAreTranslatedAndLimited) {
    TQVTQuery q(conn.get(), "Qry_Artikel");
    // Queries are rewritten before they are sent. Brackets become backticks, WAHR becomes 1,
    // ISNULL becomes IFNULL, and a .db suffix on a table name is dropped. TableName takes the
    // table name from the translated statement, backticks included.
    q.SQL = "SELECT * FROM [Artikel] WHERE Internet=WAHR";
    q.Open();
    EXPECT_EQ(observed->statements.last(), "SELECT * FROM `Artikel` WHERE Internet=1");
    EXPECT_EQ(q.recordCount(), count("SELECT COUNT(*) FROM Artikel WHERE Internet=1"));
    EXPECT_EQ(q.TableName, "`Artikel`");
    q.Close();
    q.SQL = "SELECT * FROM Artikel LIMIT 5";
    // SetTopSelect replaces the statement's own LIMIT 5 with LIMIT 100, leaving two spaces where
    // the old clause was cut.
    q.SetTopSelect(100);
    q.Open();
    EXPECT_EQ(observed->statements.last(), "SELECT * FROM Artikel  LIMIT 100");
    EXPECT_EQ(q.recordCount(), 100);
    q.Close();
    // The \r in the statement is sent unchanged; only ISNULL and the file suffix are rewritten.
    q.SQL = "select Adresse, ISNULL(Firma,'') AS Firma from Adressen.db\rwhere Art=2";
    q.Open();
    EXPECT_EQ(observed->statements.last(),
              "select Adresse, IFNULL(Firma,'') AS Firma from Adressen\rwhere Art=2");
    EXPECT_EQ(q.recordCount(), count("SELECT COUNT(*) FROM Adressen WHERE Art=2"));
}

TEST_F(MySqlTable, FieldLiteralsReadBackUnchanged) {
    // The test creates and fills its own table, so it runs on a fresh database and leaves the demo
    // copy untouched.
    connectTo(freshDatabase("wawi_literals"));
    TQVTQuery q(conn.get(), "Qry");
    q.SQL = "CREATE TABLE [Probe] ([Nr] INT NOT NULL AUTO_INCREMENT PRIMARY KEY, [Text] TEXT, "
            "[Datum] DATE, [Zeit] DATETIME, [Preis] DOUBLE, [Aktiv] TINYINT(1))";
    q.ExecSQL();
    conn->NeutralDates = -1;
    TQVTTable tbl(conn.get(), "Tbl_Probe");
    tbl.SetTableName("Probe.DB");
    tbl.Open();
    const SqlDialect dialect = conn->dialect();
    const QString text = QStringLiteral("O'Brien \"Zoll\" C:\\Temp\\ `x` ');DROP TABLE Probe;--");
    // FieldSqlValue writes a literal for each type in the connection's dialect. Reading back
    // through the table must return the exact values, including text with quotes, backslashes,
    // backticks and a statement separator.
    q.SQL = "INSERT INTO [Probe] ([Text],[Datum],[Zeit],[Preis],[Aktiv]) VALUES (" +
            FieldSqlValue(FieldType::String, text, dialect) + "," +
            FieldSqlValue(FieldType::Date, QDate(2015, 12, 31), dialect) + "," +
            FieldSqlValue(FieldType::DateTime, QDateTime(QDate(2016, 3, 5), QTime(10, 15, 30)),
                          dialect) +
            "," + FieldSqlValue(FieldType::Float, 12.5, dialect) + "," +
            FieldSqlValue(FieldType::Boolean, true, dialect) + ")";
    // ExecSQL returns the number of affected rows: one for this insert.
    EXPECT_EQ(q.ExecSQL(), 1);
    // The table was opened while it was still empty, so it has to requery to see the inserted row.
    tbl.Requery();
    ASSERT_EQ(tbl.recordCount(), 1);
    EXPECT_EQ(tbl.fieldByName("Text").asString(), text);
    EXPECT_EQ(tbl.fieldByName("Datum").value().toDate(), QDate(2015, 12, 31));
    EXPECT_EQ(tbl.fieldByName("Zeit").asDateTime(),
              QDateTime(QDate(2016, 3, 5), QTime(10, 15, 30)));
    EXPECT_DOUBLE_EQ(tbl.fieldByName("Preis").asFloat(), 12.5);
    EXPECT_TRUE(tbl.fieldByName("Aktiv").asBoolean());
}

} // namespace
