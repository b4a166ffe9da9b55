// Multi-table views over the demo tables against MariaDB: the join statement, the server view
// for long statements, linked tables following the main row, lookup texts and deletes.

#include "MySqlFixture.h"
#include "wawi/MultiVTable.h"

namespace {

// Each test gets its own copy of the demo data, so deletes and created views stay within it.
class MySqlMultiView : public FreshDatabaseTest<true> {
protected:
    // Supplier rows of articles with the supplier's name and town from the addresses.
    void configure(TMultiVirTable& tbl, const QStringList& supplierFields) {
        // OwnerName goes into the name of the server view: with table name Tbl_Bezug, both
        // FM_Lieferanten1 and FM_Lieferanten_2 lead to FM_Lieferanten_Tbl_Bezug, as
        // LongStatementIsReadThroughAView checks.
        tbl.OwnerName = "FM_Lieferanten1";
        tbl.SetTableName("Artikel_Lieferrant.DB");
        // Link 1 joins Adressen under alias L. The text after >> in xMasterField is appended to
        // the ON clause, and shown fields get the alias as a prefix, so Name becomes LName.
        TMultiVirTable::Link& suppliers = tbl.link(1);
        suppliers.TableName = "Adressen.DB";
        suppliers.TFieldNames = "L";
        suppliers.Index = "DEFAULT";
        suppliers.xMasterField = "Lieferant=Adresse>>AND [L].[Art]=1";
        tbl.SetXDisFields(1, supplierFields);
    }

    // The articles' columns as well: a statement too long to send without a view.
    void addArticles(TMultiVirTable& tbl) {
        // Link 2 adds every column of Artikel under alias A, such as ABezeichnung, which pushes
        // the statement past the length that needs a view.
        TMultiVirTable::Link& articles = tbl.link(2);
        articles.TableName = "Artikel.DB";
        articles.TFieldNames = "A";
        articles.xMasterField = "Artikel=Artikel";
        tbl.SetXDisFields(2, {"*"});
    }

    // (key, supplier name) of every row, as the server joins them.
    QStringList expectedNames() {
        // The LEFT JOIN keeps articles whose supplier is not an address of Art 1; they appear with
        // -, as in names.
        return db().column(
            "SELECT CONCAT(z.Zaehler, ':', IFNULL(l.Name, '-')) FROM Artikel_Lieferrant z LEFT "
            "JOIN Adressen l ON z.Lieferant=l.Adresse AND l.Art=1 ORDER BY z.Zaehler");
    }

    // The same key:name pairs, read through the table, with a NULL LName written as -.
    QStringList names(TMultiVirTable& tbl) {
        QStringList rows;
        for (tbl.first(); !tbl.eof(); tbl.next())
            rows.append(tbl.field(0).asString() + ':' +
                        (tbl.fieldByName("LName").isNull() ? QString("-")
                                                           : tbl.fieldByName("LName").asString()));
        return rows;
    }
};

TEST_F(MySqlMultiView, JoinWithAliasAndExtraCondition) {
    TMultiVirTable tbl(conn.get(), "Tbl_Bezug");
    configure(tbl, {"Name", "Ort"});
    tbl.Open();
    // The view text keeps bracket quoting and CR LF breaks; the statement actually sent has
    // backticks and an ORDER BY on the main table's key, Zaehler.
    EXPECT_EQ(tbl.View, "SELECT [Artikel_Lieferrant].*,\r\n[L].[Name] AS [LName], [L].[Ort] AS "
                        "[LOrt] \r\n FROM [Artikel_Lieferrant] LEFT OUTER JOIN [Adressen] [L] ON "
                        "[Artikel_Lieferrant].[Lieferant]=[L].[Adresse] AND [L].[Art]=1");
    EXPECT_FALSE(tbl.IsView);
    EXPECT_EQ(tbl.Debug_CommandText, RewriteBrackets(tbl.View, ServerType::MySql) +
                                         " ORDER BY `Artikel_Lieferrant`.`Zaehler`");
    const QStringList expected = expectedNames();
    // More than ten rows, so the comparison covers real joined data.
    EXPECT_GT(expected.size(), 10);
    EXPECT_EQ(names(tbl), expected);
    ASSERT_NE(tbl.findField("LOrt"), nullptr);
}

TEST_F(MySqlMultiView, LongStatementIsReadThroughAView) {
    QStringList shown;
    {
        TMultiVirTable tbl(conn.get(), "Tbl_Bezug");
        configure(tbl, {"*"});
        addArticles(tbl);
        // xdebug captures each statement shown; only the CREATE VIEW is expected, exactly once.
        tbl.xdebug = [&](const QString& text) { shown.append(text); };
        tbl.Open();
        // A view text over 2 000 characters is created on the server as a view, which is then read
        // with a plain SELECT ordered by Zaehler.
        EXPECT_GT(tbl.View.size(), 2000);
        EXPECT_TRUE(tbl.IsView);
        EXPECT_TRUE(tbl.ViewCreate);
        EXPECT_EQ(tbl.Debug_CommandText,
                  "SELECT * FROM `FM_Lieferanten_Tbl_Bezug` ORDER BY `Zaehler`");
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("CREATE VIEW `FM_Lieferanten_Tbl_Bezug` AS SELECT "
                                        "`Artikel_Lieferrant`.*, `L`.`Adresse` AS `LAdresse`, "));
        // The line breaks in View are removed from the CREATE VIEW statement.
        EXPECT_FALSE(shown[0].contains('\r') || shown[0].contains('\n'));
        EXPECT_EQ(names(tbl), expectedNames());
        ASSERT_NE(tbl.findField("ABezeichnung"), nullptr);
    }
    // The view outlives the table object that created it.
    EXPECT_EQ(db().column(
                  "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA=DATABASE()"),
              QStringList{"FM_Lieferanten_Tbl_Bezug"});

    // The next window of the same kind reads the view that is there.
    TMultiVirTable again(conn.get(), "Tbl_Bezug");
    configure(again, {"*"});
    addArticles(again);
    // A different owner name still maps to the same view, so the view is reused: IsView is true
    // but ViewCreate is false.
    again.OwnerName = "FM_Lieferanten_2";
    again.Open();
    EXPECT_TRUE(again.IsView);
    EXPECT_FALSE(again.ViewCreate);
    EXPECT_EQ(names(again), expectedNames());
}

TEST_F(MySqlMultiView, LinkedTablesFollowTheMainRow) {
    TMultiVirTable tbl(conn.get(), "Tbl_Bezug");
    configure(tbl, {"Name"});
    int callerScrolls = 0;
    // The caller's own afterScroll must still run while the table moves its linked tables along.
    tbl.afterScroll = [&](DataSet&) { ++callerScrolls; };
    tbl.Open();
    // Tabelle of link 1 is the linked Adressen table, positioned on the address of the current
    // main row.
    TQVTTable& supplier = *tbl.link(1).Tabelle;
    int checked = 0;
    for (tbl.first(); !tbl.eof() && checked < 5; tbl.next(), ++checked) {
        const QString key = tbl.fieldByName("Lieferant").asString();
        ASSERT_TRUE(supplier.GetActive());
        EXPECT_EQ(supplier.fieldByName("Adresse").asString(), key);
        // The lookup text names the linked column by the field's display label.
        tbl.fieldByName("Lieferant").setDisplayLabel("Ort");
        // GetText for link 1 returns the linked column named by the field's display label, here
        // Ort; with a label naming no column, it falls back to the field's own text, the key.
        EXPECT_EQ(tbl.GetText(1, tbl.fieldByName("Lieferant")),
                  supplier.fieldByName("Ort").asString());
        tbl.fieldByName("Lieferant").setDisplayLabel("Gibtsnicht");
        EXPECT_EQ(tbl.GetText(1, tbl.fieldByName("Lieferant")), key);
    }
    EXPECT_EQ(checked, 5);
    EXPECT_GE(callerScrolls, 5);
}

TEST_F(MySqlMultiView, RowsAreDeletedFromTheMainTable) {
    TestConnection server = db();
    const QVariant addresses = server.value("SELECT COUNT(*) FROM Adressen");
    TMultiVirTable tbl(conn.get(), "Tbl_Bezug");
    configure(tbl, {"Name"});
    tbl.Open();
    const int rows = tbl.recordCount();
    tbl.setRecNo(3);
    const qint64 deleted = tbl.field(0).asInteger();
    // Cleared so that the first statement noted is the delete's own.
    observed->statements.clear();
    tbl.deleteRecord();
    EXPECT_EQ(observed->statements.first(),
              QString("DELETE FROM Artikel_Lieferrant WHERE Zaehler=%1").arg(deleted));
    EXPECT_EQ(tbl.recordCount(), rows - 1);
    EXPECT_EQ(
        server
            .value(QString("SELECT COUNT(*) FROM Artikel_Lieferrant WHERE Zaehler=%1").arg(deleted))
            .toInt(),
        0);
    // The joined Adressen rows are not touched; only the main table loses the row.
    EXPECT_EQ(server.value("SELECT COUNT(*) FROM Adressen"), addresses);
}

} // namespace
