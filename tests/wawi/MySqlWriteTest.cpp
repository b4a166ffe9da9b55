// Posts and deletes against MariaDB, each test on its own copy of the demo database: the new
// key of an insert, the change log, the fallback write and bad input.

#include "MySqlFixture.h"
#include "wawi/ChangeLog.h"
#include "wawi/QVTQuery.h"

#include <QSqlQuery>

namespace {

// The value the insert writes into QVT_dummy and then selects by, to find its own new record. The
// test checks both the lookup statement and the stored column against it.
const QString kMarker = QStringLiteral("-1_05.03.2016 10:00:00_0");

// openRecord narrows the table by a WHERE on the key column. Because ASSERT inside a void helper
// returns only from the helper, a failed count still lets the calling test go on.
class MySqlWrite : public FreshDatabaseTest<true> {
protected:
    // A table narrowed to one record by its key.
    void openRecord(TQVTTable& tbl, const QString& table, const QString& keyColumn, qint64 key) {
        tbl.SetTableName(table);
        tbl.SQL_WHERE = keyColumn + "=" + QString::number(key);
        tbl.Open();
        ASSERT_EQ(tbl.recordCount(), 1);
    }
};

TEST_F(MySqlWrite, InsertFindsItsKeyWhileAnotherStationInserts) {
    TQVTTable tbl(conn.get(), "Tbl_Lagerort");
    tbl.SetTableName("Lagerort.DB");
    tbl.Open();
    TestConnection other = db();
    // The other station inserts between this insert and the question for its key.
    observed->afterBound = [&] {
        other.exec("INSERT INTO Lagerort (Mandant, Lager, QVT_dummy) VALUES "
                   "(1, 'Fremdlager', '7_05.03.2016 10:00:00_31337')");
    };
    observed->statements.clear();
    tbl.append();
    tbl.fieldByName("Mandant").setAsInteger(1);
    tbl.fieldByName("Lager").setAsString("Neues Lager");
    tbl.post();

    // The new row's key is lower than the other station's. The table still holds its own key, so
    // it found the row by the marker and not by taking the highest key.
    const qint64 key =
        other.value("SELECT Lagerort FROM Lagerort WHERE Lager='Neues Lager'").toLongLong();
    EXPECT_LT(key,
              other.value("SELECT Lagerort FROM Lagerort WHERE Lager='Fremdlager'").toLongLong());
    EXPECT_EQ(tbl.field(0).asInteger(), key);
    EXPECT_EQ(tbl.fieldByName("Lager").asString(), "Neues Lager");
    // Statement 0 is the insert; statement 1 is the lookup by marker.
    EXPECT_EQ(observed->statements.value(1),
              "SELECT * FROM Lagerort WHERE QVT_dummy='" + kMarker + "'");
    EXPECT_EQ(other.value(QString("SELECT QVT_dummy FROM Lagerort WHERE Lagerort=%1").arg(key)),
              kMarker);
    // A new record's log is its creation entry.
    EXPECT_EQ(
        other.value(QString("SELECT QVT_CHANGE_LOG FROM Lagerort WHERE Lagerort=%1").arg(key)),
        "05.03.2016 create by  on #~#");
    // After the post, the control list is empty and the command text is still the plain open
    // statement.
    EXPECT_TRUE(tbl.beforePost_controll.isEmpty());
    EXPECT_EQ(tbl.GetCommandText(), "SELECT * FROM Lagerort ORDER BY `Lagerort`");
}

// Each edit appends to the creation entry: CRLF, the time, "change by  on #@#", the list of
// changes, then "#@@#". Numbers are listed as old->new, while memo columns appear by name only.
// The record in the table must carry the same log as the server.
TEST_F(MySqlWrite, EditAppendsTheChangeEntry) {
    TestConnection other = db();
    const QString created = "01.02.2009 create by  on #~#";
    // Preis is set to 10 beforehand so the change list reads exactly 10->12.
    other.exec("UPDATE Rabatt SET Preis=10, QVT_CHANGE_LOG='" + created + "' WHERE Zaehler=1");
    other.exec("UPDATE Artikel SET QVT_CHANGE_LOG='" + created + "' WHERE Artikel=1");
    struct Case {
        const char* table;
        const char* key;
        const char* column;
        QVariant value;
        const char* list;
    } cases[] = {
        {"Rabatt.DB", "Zaehler", "Preis", 12.0, "Preis:10->12;"},
        // Memos are named, not quoted.
        {"Artikel.DB", "Artikel", "Langtext", QString("Ganz neuer Text"), "Langtext;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TQVTTable tbl(conn.get(), "Tbl");
        openRecord(tbl, c.table, c.key, 1);
        tbl.edit();
        tbl.fieldByName(c.column).setValue(c.value);
        tbl.post();
        const QString expected =
            created + "\r\n05.03.2016 10:00:00 change by  on #@#" + c.list + "#@@#";
        EXPECT_EQ(other.value(QString("SELECT QVT_CHANGE_LOG FROM %1 WHERE %2=1")
                                  .arg(SqlTableName(c.table), c.key)),
                  expected);
        EXPECT_EQ(tbl.fieldByName("QVT_CHANGE_LOG").asString(), expected);
    }
}

TEST_F(MySqlWrite, LongLogsAreCutInThreeStages) {
    const QString created = "01.02.2009 create by  on #~#";
    const ChangeLogAuthor nobody;
    // Builds count change entries, each with a list of size nines. This is how the cases push the
    // log past kChangeLogLimit.
    const auto entries = [&](int count, int size) {
        QString log;
        for (int i = 0; i < count; ++i)
            log += ChangeLogChange("01.03.2016 09:00:00", nobody,
                                   QString("Menge:%1->").arg(i) + QString(size, '9') + ';');
        return log;
    };
    const QString change = "\r\n05.03.2016 10:00:00 change by  on #@#Preis:10->12;#@@#";
    struct Case {
        const char* stage;
        QString log;
        std::function<void(const QString&)> check;
    } cases[] = {
        {"oldest change lists go", created + entries(70, 1000),
         [&](const QString& log) {
             EXPECT_LE(log.size(), kChangeLogLimit);
             EXPECT_GT(log.size(), kChangeLogLimit - 1100);
             EXPECT_TRUE(log.startsWith(created + "\r\n01.03.2016 09:00:00 change by  on \r\n"));
             EXPECT_EQ(log.count(" change by "), 71);
             EXPECT_TRUE(log.endsWith(change));
         }},
        {"back to the creation entry", created + entries(2000, 1),
         [&](const QString& log) {
             EXPECT_EQ(log, created + "\r\r\n05.03.2016 10:00:00 change by  on ");
         }},
        {"overflow entry", QString(kChangeLogLimit, 'c') + created + entries(1, 1),
         [&](const QString& log) { EXPECT_EQ(log, "05.03.2016 clear overflow by  on #~#"); }},
    };
    TestConnection other = db();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // Each case must really exceed the limit, otherwise no cutting stage would be exercised.
        ASSERT_GT(c.log.size(), kChangeLogLimit);
        QSqlQuery set(other.db());
        // The oversized log is bound as a parameter instead of being placed in the statement text.
        set.prepare("UPDATE Rabatt SET Preis=10, QVT_CHANGE_LOG=? WHERE Zaehler=1");
        set.addBindValue(c.log);
        ASSERT_TRUE(set.exec());
        TQVTTable tbl(conn.get(), "Tbl_Rabatt");
        openRecord(tbl, "Rabatt.DB", "Zaehler", 1);
        tbl.edit();
        tbl.fieldByName("Preis").setAsFloat(12);
        tbl.post();
        c.check(other.value("SELECT QVT_CHANGE_LOG FROM Rabatt WHERE Zaehler=1").toString());
    }
}

TEST_F(MySqlWrite, FailedWriteFallsBackAndWritesTheRowOnce) {
    TQVTTable tbl(conn.get(), "Tbl_Lagerort");
    tbl.SetTableName("Lagerort.DB");
    tbl.Open();
    // failBound = 1 makes the next bound write fail once, so post falls back to a statement built
    // from literals. The row must exist exactly once and xPostError is set. The table is back in
    // Browse, holding the values and the new key.
    observed->failBound = 1;
    observed->statements.clear();
    tbl.append();
    tbl.fieldByName("Mandant").setAsInteger(2);
    tbl.fieldByName("Lager").setAsString("Lager \"Nord\"");
    tbl.post();
    TestConnection other = db();
    EXPECT_EQ(
        other.value("SELECT COUNT(*) FROM Lagerort WHERE Mandant=2 AND Lager='Lager \"Nord\"'")
            .toInt(),
        1);
    EXPECT_TRUE(tbl.xPostError);
    EXPECT_EQ(tbl.state(), DataSetState::Browse);
    EXPECT_EQ(tbl.fieldByName("Lager").asString(), "Lager \"Nord\"");
    EXPECT_EQ(tbl.field(0).asInteger(),
              other.value("SELECT Lagerort FROM Lagerort WHERE Mandant=2 AND Lager LIKE '%Nord%'")
                  .toLongLong());
    // Statement 1 is the fallback insert. It lists every column, and it writes double quotes with
    // CONCAT and CHAR(34) instead of inside the literal.
    EXPECT_TRUE(observed->statements.value(1).startsWith(
        "INSERT INTO `Lagerort` (`Art`,`Mandant`,`Lager`,`Strasse`,`Ort`,`Update`,`QVT_dummy`,"
        "`QVT_CHANGE_LOG`) VALUES (NULL,2,CONCAT('Lager ',CHAR(34),'Nord',CHAR(34),''),NULL,"))
        << observed->statements.value(1).toStdString();

    // An edit that falls back writes the changed columns by the record's key.
    observed->failBound = 1;
    observed->statements.clear();
    tbl.edit();
    tbl.fieldByName("Ort").setAsString("Kiel");
    tbl.post();
    // The fallback update sets only the changed column Ort and selects the row by its key column.
    EXPECT_TRUE(observed->statements.value(1).startsWith(
        "UPDATE `Lagerort` SET `Ort`='Kiel' WHERE Lagerort="))
        << observed->statements.value(1).toStdString();
    EXPECT_EQ(other.value("SELECT COUNT(*) FROM Lagerort WHERE Ort='Kiel'").toInt(), 1);
}

TEST_F(MySqlWrite, ValuesNeverBecomeStatementText) {
    const QString text = QStringLiteral("O'Brien \"Zoll\" C:\\Temp `x` ');DROP TABLE Lagerort;--");
    // The same edit runs bound in pass 0 and by fallback statement in pass 1. The stored text must
    // equal the input, and the table must still hold its three demo rows.
    for (int fallback = 0; fallback < 2; ++fallback) {
        SCOPED_TRACE(fallback ? "by statement" : "bound");
        TQVTTable tbl(conn.get(), "Tbl_Lagerort");
        openRecord(tbl, "Lagerort.DB", "Lagerort", 1);
        observed->failBound = fallback;
        tbl.edit();
        // The suffix differs per pass, so the second post is a real change and not a repeat of the
        // first.
        tbl.fieldByName("Strasse").setAsString(text + QString::number(fallback));
        tbl.post();
        TestConnection other = db();
        EXPECT_EQ(other.value("SELECT Strasse FROM Lagerort WHERE Lagerort=1"),
                  text + QString::number(fallback));
        EXPECT_EQ(other.value("SELECT COUNT(*) FROM Lagerort").toInt(), 3);
    }
}

TEST_F(MySqlWrite, ValueTheServerRejectsIsRaisedAndKeptInTheRecord) {
    TQVTTable tbl(conn.get(), "Tbl_Lagerort");
    openRecord(tbl, "Lagerort.DB", "Lagerort", 1);
    tbl.edit();
    // The value exceeds the server's INT column. The server refuses the update, and post raises an
    // error that names the column.
    tbl.fieldByName("Mandant").setAsInteger(99999999999); // beyond INT
    try {
        tbl.post();
        FAIL() << "no error";
    } catch (const QVTError& e) {
        EXPECT_TRUE(e.message().contains("Mandant")) << e.message().toStdString();
    }
    // After the error the record stays in Edit with the rejected value, and the server row keeps
    // Mandant 1.
    EXPECT_EQ(tbl.state(), DataSetState::Edit);
    EXPECT_EQ(tbl.fieldByName("Mandant").asInteger(), 99999999999);
    EXPECT_EQ(db().value("SELECT Mandant FROM Lagerort WHERE Lagerort=1").toInt(), 1);
    const QStringList log = test.errorLog(clock.now());
    // The error and the statement (whose change log brings its own line break).
    ASSERT_EQ(log.size(), 3) << log.join("\n").toStdString();
    EXPECT_TRUE(log[0].startsWith("05.03.2016 10:00:00: SQLFehler: "));
    EXPECT_TRUE(
        log[1].startsWith("05.03.2016 10:00:00: UPDATE `Lagerort` SET `Mandant`=99999999999,"));
    EXPECT_TRUE(log[2].endsWith("WHERE Lagerort=1"));
    // Corrected, the same record is written.
    tbl.fieldByName("Mandant").setAsInteger(2);
    // The corrected value posts normally. There was no earlier log, so the stored log starts with
    // the CRLF of the change entry and lists 1->2.
    tbl.post();
    EXPECT_EQ(db().value("SELECT Mandant FROM Lagerort WHERE Lagerort=1").toInt(), 2);
    // The log names the change that was written, not the one that failed.
    EXPECT_EQ(db().value("SELECT QVT_CHANGE_LOG FROM Lagerort WHERE Lagerort=1"),
              "\r\n05.03.2016 10:00:00 change by  on #@#Mandant:1->2;#@@#");
}

TEST_F(MySqlWrite, DeletesByKeyAndOnJoinedStatements) {
    TestConnection other = db();
    TQVTTable tbl(conn.get(), "Tbl_Lagerort");
    tbl.SetTableName("Lagerort.DB");
    tbl.Open();
    // The third row by record number holds key 3, so only keys 1 and 2 remain.
    tbl.setRecNo(3);
    tbl.deleteRecord();
    EXPECT_EQ(other.column("SELECT Lagerort FROM Lagerort ORDER BY Lagerort"),
              (QStringList{"1", "2"}));

    TQVTTable joined(conn.get(), "Tbl_Bezug");
    joined.SetTableName("Artikel_Lieferrant.DB");
    joined.SQL_SELECT = "SELECT [Artikel_Lieferrant].*, [Adressen].[Name] AS [LName] FROM "
                        "[Artikel_Lieferrant] LEFT JOIN [Adressen] ON "
                        "[Artikel_Lieferrant].[Lieferant]=[Adressen].[Adresse]";
    joined.Open();
    const int rows = joined.recordCount();
    ASSERT_GT(rows, 2);
    // Notes the key of record 2 and of the record after it, then steps back so the delete hits
    // record 2.
    joined.setRecNo(2);
    const qint64 deleted = joined.field(0).asInteger();
    joined.next();
    const qint64 following = joined.field(0).asInteger();
    joined.prior();
    observed->statements.clear();
    joined.deleteRecord();
    // On a joined SELECT the delete goes to the table's own name, by its key column Zaehler. The
    // row count drops by one and the cursor lands on the record that followed.
    EXPECT_EQ(observed->statements.first(),
              QString("DELETE FROM Artikel_Lieferrant WHERE Zaehler=%1").arg(deleted));
    EXPECT_EQ(joined.recordCount(), rows - 1);
    EXPECT_EQ(joined.field(0).asInteger(), following);
    EXPECT_EQ(
        other
            .value(QString("SELECT COUNT(*) FROM Artikel_Lieferrant WHERE Zaehler=%1").arg(deleted))
            .toInt(),
        0);
}

} // namespace
