// Tables read forward only against the real MariaDB: the same rows and values as a table read
// whole, a page at a time, and a clear refusal of what needs the rows gone by.

#include "MySqlFixture.h"
#include "wawi/MySqlRows.h"
#include "wawi/QVTQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

class MySqlForwardOnly : public MySqlTest {
protected:
    // Every row as values and as the texts the transfer reads, in the order read.
    struct Rows {
        QList<QVariantList> values;
        QList<QStringList> texts;
        QList<int> recordNumbers;
    };

    static Rows readAll(TQVTTable& tbl, int* countDuringRead = nullptr) {
        Rows rows;
        for (tbl.first(); !tbl.eof(); tbl.next()) {
            QVariantList values;
            QStringList texts;
            for (int f = 0; f < tbl.fieldCount(); ++f) {
                values << tbl.field(f).value();
                texts << (tbl.field(f).isNull() ? QStringLiteral("<null>")
                                                : tbl.field(f).asString());
            }
            rows.values << values;
            rows.texts << texts;
            rows.recordNumbers << tbl.GetRecNo();
            if (countDuringRead)
                *countDuringRead = tbl.recordCount();
        }
        return rows;
    }

    // 2 500 rows (pages of 1 000 and a part) of every kind of column, NULL in each of them,
    // umlauts, long texts, decimals, dates and times.
    void createProbe() {
        m_database = freshDatabase("wawi_forward");
        connectTo(m_database);
        TestConnection db = servers().connect(m_database);
        db.exec("CREATE TABLE Probe (Nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                "Name VARCHAR(40), Lang MEDIUMTEXT, Preis DECIMAL(12,4), Faktor DOUBLE, "
                "Datum DATE, Zeit DATETIME, Uhr TIME, Aktiv TINYINT(1), Menge INT) "
                "DEFAULT CHARSET=utf8mb4");
        db.exec("SET SESSION max_recursive_iterations = 10000");
        db.exec("INSERT INTO Probe (Name, Lang, Preis, Faktor, Datum, Zeit, Uhr, Aktiv, Menge) "
                "SELECT IF(n%7=0, NULL, CONCAT('Größe ', n, ' äöü ß €')), "
                "IF(n%500=1, REPEAT('Länger Text ', 6000), IF(n%5=0, NULL, CONCAT('T', n))), "
                "IF(n%11=0, NULL, n*1.2345 - 1000), IF(n%13=0, NULL, n/3), "
                "IF(n%3=0, NULL, DATE_ADD('2020-01-01', INTERVAL n DAY)), "
                "IF(n%4=0, NULL, DATE_ADD('2020-03-29 01:30:15', INTERVAL n MINUTE)), "
                "IF(n%6=0, NULL, SEC_TO_TIME(n*7)), IF(n%2=0, NULL, n%3=0), "
                "IF(n%9=0, NULL, n-1250) FROM (WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                "SELECT n+1 FROM s WHERE n < 2500) SELECT n FROM s) AS counter");
    }

    QString m_database;
};

TEST_F(MySqlForwardOnly, SameRowsAndValuesAsAWholeRead) {
    createProbe();
    struct Case {
        const char* table;
        const char* where;
        int rows;
    } cases[] = {
        {"Probe.DB", "", 2500},
        {"Probe.DB", "Menge > 0", 1111},
        {"Probe.DB", "Nr = 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TQVTTable whole(conn.get(), "Tbl_Whole");
        whole.SetTableName(c.table);
        whole.SQL_WHERE = c.where;
        whole.Open();
        const Rows expected = readAll(whole);
        ASSERT_EQ(expected.values.size(), c.rows);

        TQVTTable streamed(conn.get(), "Tbl_Streamed");
        streamed.SetTableName(c.table);
        streamed.SQL_WHERE = c.where;
        streamed.xForwardOnly = true;
        streamed.Open();
        EXPECT_EQ(streamed.fieldDefs(), whole.fieldDefs());
        EXPECT_EQ(streamed.recordCount(), c.rows);
        int countDuringRead = c.rows;
        const Rows got = readAll(streamed, &countDuringRead);
        EXPECT_EQ(countDuringRead, c.rows);
        ASSERT_EQ(got.values.size(), expected.values.size());
        for (qsizetype r = 0; r < got.values.size(); ++r) {
            ASSERT_EQ(got.values[r], expected.values[r]) << "row " << r;
            ASSERT_EQ(got.texts[r], expected.texts[r]) << "row " << r;
        }
        EXPECT_EQ(got.recordNumbers, expected.recordNumbers);
        // A re-query starts from the first row again.
        if (c.rows > 0) {
            streamed.Requery();
            EXPECT_EQ(streamed.field(0).value(), expected.values.first().first());
            EXPECT_EQ(streamed.GetRecNo(), 1);
        }
    }
}

TEST_F(MySqlForwardOnly, RowsReadStraightFromTheClientLibraryAreTheDriversValues) {
    createProbe();
    TestConnection db = servers().connect(m_database);
    const auto query = [&db](const QString& sql) {
        auto q = std::make_unique<QSqlQuery>(db.db());
        q->setForwardOnly(true);
        q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        EXPECT_TRUE(q->exec(sql)) << sql.toStdString();
        return q;
    };
    const QString sql = QStringLiteral("SELECT *, Aktiv AS Klein, Menge * 1000000000 AS Gross, "
                                       "CAST(Menge AS UNSIGNED) AS Ohne, UNHEX('00FF') AS Bytes "
                                       "FROM Probe ORDER BY Nr");
    const auto byDriver = query(sql);
    const auto direct = query(sql);
    MySqlRows rows;
    ASSERT_TRUE(rows.attach(*direct));
    QVariantList row;
    int count = 0;
    while (byDriver->next()) {
        ASSERT_TRUE(rows.next(&row));
        ASSERT_EQ(row.size(), byDriver->record().count());
        for (int i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << count << ", column " << i);
            if (byDriver->isNull(i)) {
                EXPECT_FALSE(row[i].isValid());
                continue;
            }
            const QVariant expected = byDriver->value(i);
            EXPECT_EQ(row[i].metaType(), expected.metaType());
            if (expected.metaType().id() == QMetaType::QDateTime) {
                // The same wall clock; kept as UTC instead of local time.
                EXPECT_EQ(row[i].toDateTime().date(), expected.toDateTime().date());
                EXPECT_EQ(row[i].toDateTime().time(), expected.toDateTime().time());
            } else {
                EXPECT_EQ(row[i], expected);
            }
        }
        ++count;
    }
    EXPECT_FALSE(rows.next(&row));
    EXPECT_EQ(count, 2500);

    // Bit columns are left to the driver.
    db.exec("CREATE TABLE Bits (b BIT(8))");
    db.exec("INSERT INTO Bits VALUES (b'101')");
    EXPECT_FALSE(rows.attach(*query("SELECT * FROM Bits")));
}

TEST_F(MySqlForwardOnly, ArticlesOfAClientAsTheTransferReadsThem) {
    connectTo(servers().wawiDatabase);
    const auto open = [this](TQVTTable& tbl, bool forwardOnly) {
        tbl.SetTableName("Artikel.DB");
        tbl.xOpenByRange = true;
        tbl.xForwardOnly = forwardOnly;
        tbl.SetIndexName("Schnellsuche");
        tbl.SetRange({0, 1}, {0, 1});
    };
    TQVTTable whole(conn.get(), "Tbl_Artikel");
    open(whole, false);
    TQVTTable streamed(conn.get(), "Tbl_Artikel");
    open(streamed, true);
    ASSERT_GT(whole.recordCount(), 0);
    EXPECT_EQ(streamed.recordCount(), whole.recordCount());
    const Rows expected = readAll(whole);
    const Rows got = readAll(streamed);
    EXPECT_EQ(got.values, expected.values);
    EXPECT_EQ(got.texts, expected.texts);
}

TEST_F(MySqlForwardOnly, RefusesToGoBackAndReadsOnAfterwards) {
    createProbe();
    const std::vector<std::pair<const char*, std::function<void(TQVTTable&)>>> cases = {
        {"prior", [](TQVTTable& t) { t.prior(); }},
        {"first", [](TQVTTable& t) { t.first(); }},
        {"record number", [](TQVTTable& t) { t.SetRecNo(3); }},
        {"filter",
         [](TQVTTable& t) {
             t.SetFilter("Menge > 5");
             t.setFiltered(true);
         }},
        {"key search in the rows", [](TQVTTable& t) { t.FindKey({QStringLiteral("2")}); }},
        {"append", [](TQVTTable& t) { t.append(); }},
        {"delete", [](TQVTTable& t) { t.deleteRecord(); }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        TQVTTable tbl(conn.get(), "Tbl_Probe");
        tbl.SetTableName("Probe.DB");
        tbl.xForwardOnly = true;
        tbl.Open();
        tbl.moveBy(1199); // row 1200, on the second page
        const QVariant key = tbl.field(0).value();
        try {
            action(tbl);
            ADD_FAILURE() << "not refused";
        } catch (const DataSetError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nur vorwärts"))) << e.what();
        }
        EXPECT_EQ(tbl.field(0).value(), key);
        EXPECT_EQ(tbl.GetRecNo(), 1200);
        int rest = 0;
        for (; !tbl.eof(); tbl.next())
            ++rest;
        EXPECT_EQ(rest, 1301);
    }
}

} // namespace
