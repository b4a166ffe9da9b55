// Tables read forward only against the real MariaDB: the same rows and values as a table read
// whole, a page at a time, and a clear refusal of what needs the rows gone by.

#include "MySqlFixture.h"
#include "core/MySqlHandle.h"
#include "wawi/MySqlRows.h"
#include "wawi/QVTQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Fixture whose tests build their own data: createProbe, or a freshDatabase call of the test's
// own, must run first, since it makes the database, opens conn on it and sets m_database for the
// raw TestConnection opened beside it.
class MySqlForwardOnly : public MySqlTest {
protected:
    // Every row as values and as the texts the transfer reads, in the order read.
    struct Rows {
        // Field values as read, one list per row, so whole and forward-only reads can be compared
        // value for value.
        QList<QVariantList> values;
        // asString of each field, with NULL written as <null> so that a NULL and an empty text
        // never compare equal.
        QList<QStringList> texts;
        // GetRecNo after each step, so both reads must number their rows alike, from 1 upward.
        QList<int> recordNumbers;
    };

    // Walks from first() to eof. On a forward-only table, first() right after Open is accepted, as
    // SameRowsAndValuesAsAWholeRead shows, whereas RefusesToGoBackAndReadsOnAfterwards shows it
    // refused at row 1200. If countDuringRead is given, it is overwritten after every row, so it
    // ends holding recordCount as seen on the last row; on an empty table it is left untouched.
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
        // Every test that calls createProbe asks freshDatabase for the same name, wawi_forward.
        m_database = freshDatabase("wawi_forward");
        connectTo(m_database);
        // A second, raw connection writes the table, beside the layer's conn opened by connectTo.
        TestConnection db = servers().connect(m_database);
        // The columns cover integer, text, long text, decimal, floating point, date, datetime,
        // time and a TINYINT(1) flag, and Nr numbers the inserted rows from 1.
        db.exec("CREATE TABLE Probe (Nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                "Name VARCHAR(40), Lang MEDIUMTEXT, Preis DECIMAL(12,4), Faktor DOUBLE, "
                "Datum DATE, Zeit DATETIME, Uhr TIME, Aktiv TINYINT(1), Menge INT) "
                "DEFAULT CHARSET=utf8mb4");
        // Lifts the session's cap on recursive CTE steps above the 2 500 the counter below needs.
        db.exec("SET SESSION max_recursive_iterations = 10000");
        // Each column goes NULL on its own period, so the NULLs fall on different rows: Name every
        // 7th n, Preis every 11th, Menge every 9th, Aktiv every 2nd. Lang holds 6 000 repeats of a
        // 12-character text (72 000 characters) when n%500 = 1, that is for n = 1, 501, 1001, 1501
        // and 2001. Menge = n - 1250 is negative for the first 1 249 rows.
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

    // Name of the database createProbe made, for opening raw connections to it.
    QString m_database;
};

// Reads each case twice through the layer, whole and with xForwardOnly, and demands the same field
// definitions, count, values, texts and record numbers.
TEST_F(MySqlForwardOnly, SameRowsAndValuesAsAWholeRead) {
    createProbe();
    // The cases are the whole table; Menge > 0, true for n from 1251 to 2500 (1 250 rows) less the
    // 139 multiples of 9 in that span whose Menge is NULL, giving 1 111; and Nr = 0, which no
    // auto-increment key takes, for an empty result.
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
        // A new pair of tables for every case, so no state carries over from the previous WHERE
        // clause.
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
        // The forward-only table must know its full count right after Open, before any row is
        // read.
        EXPECT_EQ(streamed.recordCount(), c.rows);
        // Seeded with the expected count so the empty case, where readAll never writes it, still
        // passes; every other case must keep the count steady up to the last row.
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
            // Requery on a table that has reached eof must come back to row 1, with the first
            // row's Nr in field 0.
            streamed.Requery();
            EXPECT_EQ(streamed.field(0).value(), expected.values.first().first());
            EXPECT_EQ(streamed.GetRecNo(), 1);
        }
    }
}

// Runs one statement twice on the same raw connection: once read by the Qt driver, once handed to
// MySqlRows through attach, whose next then yields the rows. Each value must match the driver's in
// type and content.
TEST_F(MySqlForwardOnly, RowsReadStraightFromTheClientLibraryAreTheDriversValues) {
    createProbe();
    TestConnection db = servers().connect(m_database);
    const auto query = [&db](const QString& sql) {
        auto q = std::make_unique<QSqlQuery>(db.db());
        q->setForwardOnly(true);
        // Both queries use low precision, so the driver hands DECIMAL columns out as double and
        // MySqlRows must produce that same type.
        q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        EXPECT_TRUE(q->exec(sql)) << sql.toStdString();
        return q;
    };
    // The extra columns probe edge types: Klein is a TINYINT(1), Gross a product past 32 bits
    // (Menge 1 250 gives 1 250 000 000 000), Ohne a negative Menge cast to UNSIGNED, and Bytes a
    // binary value starting with a zero byte.
    const QString sql = QStringLiteral("SELECT *, Aktiv AS Klein, Menge * 1000000000 AS Gross, "
                                       "CAST(Menge AS UNSIGNED) AS Ohne, UNHEX('00FF') AS Bytes "
                                       "FROM Probe ORDER BY Nr");
    const auto byDriver = query(sql);
    const auto direct = query(sql);
    MySqlRows rows;
    ASSERT_TRUE(rows.attach(*direct));
    QVariantList row;
    int count = 0;
    // Driver and MySqlRows advance in step: MySqlRows must have a row whenever the driver does,
    // and must run out right after it, as checked after the loop.
    while (byDriver->next()) {
        ASSERT_TRUE(rows.next(&row));
        ASSERT_EQ(row.size(), byDriver->record().count());
        for (int i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << count << ", column " << i);
            if (byDriver->isNull(i)) {
                // A NULL is an invalid QVariant, not a typed null of the column's type.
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

    // Bit columns come as numbers, not as the driver's raw bytes.
    db.exec("CREATE TABLE Bits (b BIT(12))");
    // b'101' is 5 and b'111100000001' is 2048+1024+512+256+1 = 3841; both read back as unsigned
    // 64-bit numbers, and the NULL row reads back as an invalid QVariant.
    db.exec("INSERT INTO Bits VALUES (b'101'), (b'111100000001'), (NULL)");
    const auto bitQuery = query("SELECT * FROM Bits");
    // The same MySqlRows object is attached again, to a second query, and yields only that query's
    // rows.
    ASSERT_TRUE(rows.attach(*bitQuery));
    EXPECT_EQ(rows.fields().value(0).type, FieldType::LargeInt);
    QVariantList bits;
    while (rows.next(&row))
        bits << row.value(0);
    EXPECT_EQ(bits, (QVariantList{QVariant(5ULL), QVariant(3841ULL), QVariant()}));
}

// Compares StreamMySqlRows, which runs the statement on the client library handle and hands field
// definitions and rows to a RowReceiver, with the driver reading the same statement: definitions
// through WaWiFieldDefs, values column by column.
TEST_F(MySqlForwardOnly, RowsStreamedFromTheServerAreTheDriversFieldsAndValues) {
    createProbe();
    TestConnection db = servers().connect(m_database);
    // Every kind of column the driver knows, values repeated row after row and changing.
    db.exec("CREATE TABLE Kinds (Nr INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, "
            "Klein TINYINT, KleinU TINYINT UNSIGNED, Kurz SMALLINT UNSIGNED, Mittel MEDIUMINT, "
            "Gross BIGINT UNSIGNED, Wenig FLOAT, Genau DECIMAL(20,6), Jahr YEAR, Uhr TIME, "
            "Stempel TIMESTAMP NULL, Fein DATETIME(3), Datum DATE, Fest CHAR(3) NOT NULL, "
            "Bytes VARBINARY(8), Klumpen BLOB, Wahl ENUM('a','b'), Menge SET('x','y'), "
            "Bits BIT(12)) DEFAULT CHARSET=utf8mb4");
    // An empty sql_mode drops strict checks, so the zero dates in the insert below are stored as
    // given.
    db.exec("SET SESSION sql_mode = ''");
    // 300 rows of extremes: Gross is the largest BIGINT UNSIGNED or one less, Uhr alternates with
    // TIME's lowest value, Fein and Datum include zero dates, Bytes is empty on odd n, and Bits =
    // n%4096, which is n itself for n up to 300.
    db.exec("INSERT INTO Kinds (Klein, KleinU, Kurz, Mittel, Gross, Wenig, Genau, Jahr, Uhr, "
            "Stempel, Fein, Datum, Fest, Bytes, Klumpen, Wahl, Menge, Bits) SELECT "
            "n%3-1, n%3, 65535, -n, 18446744073709551615 - n%2, n/7, n/3, 2000 + n%2, "
            "IF(n%4=0, '-838:59:59', '12:00:00'), IF(n%5=0, NULL, '2024-02-29 23:59:59'), "
            "IF(n%2=0, '2021-06-01 10:11:12.345', '0000-00-00 00:00:00'), "
            "IF(n%3=0, '0000-00-00', IF(n%3=1, '1999-12-31', '2024-02-29')), "
            "IF(n%2=0, 'Stk', 'kg'), UNHEX(IF(n%2=0, '00FF', '')), IF(n%3=0, NULL, 'ÄÖÜ'), "
            "IF(n%2=0, 'a', 'b'), IF(n%2=0, 'x,y', ''), n%4096 "
            "FROM (WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM s WHERE n < 300) "
            "SELECT n FROM s) AS counter");
    // The raw MySQL handle under the Qt connection, which StreamMySqlRows takes in place of a
    // QSqlQuery.
    st_mysql* mysql = MySqlHandle(db.db());
    ASSERT_NE(mysql, nullptr);
    for (const char* table : {"Probe", "Kinds"}) {
        SCOPED_TRACE(table);
        const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY Nr").arg(table);
        QSqlQuery byDriver(db.db());
        byDriver.setForwardOnly(true);
        byDriver.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        ASSERT_TRUE(byDriver.exec(sql));
        FieldDefs fields;
        QList<QVariantList> rows;
        QString error;
        ASSERT_TRUE(StreamMySqlRows(mysql, sql,
                                    RowReceiver{[&](const FieldDefs& f) { fields = f; },
                                                [&](const QVariantList& r) { rows << r; }},
                                    &error))
            << error.toStdString();
        // The driver hands out bit columns as raw bytes in a text: read as numbers instead.
        const int bitColumn = byDriver.record().indexOf(QStringLiteral("Bits"));
        FieldDefs driverFields = WaWiFieldDefs(byDriver.record());
        if (bitColumn >= 0)
            driverFields[bitColumn] = FieldDef(QStringLiteral("Bits"), FieldType::LargeInt);
        ASSERT_EQ(fields.size(), driverFields.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i], driverFields[i]) << fields[i].name.toStdString();
        int count = 0;
        while (byDriver.next()) {
            // Guards the index into rows, in case the stream delivered fewer rows than the driver.
            ASSERT_LT(count, rows.size());
            const QVariantList& row = rows[count];
            ASSERT_EQ(row.size(), byDriver.record().count());
            for (int i = 0; i < row.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "row " << count << ", column " << i);
                if (byDriver.isNull(i)) {
                    EXPECT_FALSE(row[i].isValid());
                    continue;
                }
                if (i == bitColumn) {
                    // Rows are sorted by Nr, and the test expects row index count to hold (count +
                    // 1) % 4096, for example 300 for the last row.
                    EXPECT_EQ(row[i], QVariant(qulonglong(count + 1) % 4096));
                    continue;
                }
                const QVariant expected = byDriver.value(i);
                EXPECT_EQ(row[i].metaType(), expected.metaType());
                if (expected.metaType().id() == QMetaType::QDateTime) {
                    // Zero dates give an invalid QDateTime from the driver, so the streamed value
                    // must be invalid on the same rows.
                    EXPECT_EQ(row[i].toDateTime().isValid(), expected.toDateTime().isValid());
                    EXPECT_EQ(row[i].toDateTime().date(), expected.toDateTime().date());
                    EXPECT_EQ(row[i].toDateTime().time(), expected.toDateTime().time());
                } else {
                    EXPECT_EQ(row[i], expected);
                }
            }
            ++count;
        }
        // Catches extra streamed rows that the driver loop never reached.
        EXPECT_EQ(count, rows.size());
    }
}

// Puts one raw handle through a failed statement, a receiver that throws, several statements in
// one text and a statement without rows, then checks it still serves both StreamMySqlRows and the
// Qt driver.
TEST_F(MySqlForwardOnly, AStreamThatFailsOrIsLeftLeavesTheConnectionReady) {
    createProbe();
    TestConnection db = servers().connect(m_database);
    st_mysql* mysql = MySqlHandle(db.db());
    ASSERT_NE(mysql, nullptr);
    // Runs sql and returns the first column of its first row, or the text failed when
    // StreamMySqlRows returns false; no field callback is passed.
    const auto firstValue = [&](const QString& sql, QString* error) {
        QVariant value;
        const bool ok = StreamMySqlRows(mysql, sql,
                                        RowReceiver{nullptr,
                                                    [&](const QVariantList& r) {
                                                        // Only the first row is kept; later rows still
                                                        // arrive and are ignored.
                                                        if (!value.isValid())
                                                            value = r.value(0);
                                                    }},
                                        error);
        return ok ? value : QVariant(QStringLiteral("failed"));
    };
    QString error;
    // A failed statement: the server's message, worded as the driver words it.
    EXPECT_EQ(firstValue(QStringLiteral("SELECT * FROM Fehlt"), &error).toString(),
              QStringLiteral("failed"));
    EXPECT_TRUE(error.contains(QStringLiteral("Fehlt' doesn't exist"))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("QMYSQL: Unable to execute query")));
    // A receiver that gives up in the middle of 2 500 rows.
    try {
        // The receiver throws at Nr 700, so StreamMySqlRows must let the DataSetError out rather
        // than swallow it, with 1 800 rows not yet handed to the receiver.
        StreamMySqlRows(mysql, QStringLiteral("SELECT * FROM Probe"),
                        RowReceiver{nullptr,
                                    [](const QVariantList& r) {
                                        if (r.value(0).toInt() == 700)
                                            throw DataSetError(QStringLiteral("genug"));
                                    }},
                        &error);
        ADD_FAILURE() << "the receiver's exception did not come through";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("genug"));
    }
    // Several statements in one text: the first one's rows, the rest read and dropped.
    EXPECT_EQ(firstValue(QStringLiteral("SELECT 1; SELECT 2"), &error), QVariant(1));
    // A statement without rows: no fields and no rows.
    bool gotFields = false;
    // DO produces no result set; gotFields turns true only if the field callback is called, and
    // with an empty list, while the null row callback is never needed.
    EXPECT_TRUE(StreamMySqlRows(
        mysql, QStringLiteral("DO 1"),
        RowReceiver{[&](const FieldDefs& f) { gotFields = f.isEmpty(); }, nullptr}, &error));
    EXPECT_TRUE(gotFields);
    // After all of it the connection answers as before, through the driver too.
    EXPECT_EQ(firstValue(QStringLiteral("SELECT COUNT(*) FROM Probe"), &error), QVariant(2500LL));
    // The same connection still works through QSqlQuery after the abandoned stream.
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT MAX(Nr) FROM Probe")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2500);
}

// Reads the articles of the shared demo database through index Schnellsuche and one range, once
// whole and once forward only, and wants the same count, values and texts.
TEST_F(MySqlForwardOnly, ArticlesOfAClientAsTheTransferReadsThem) {
    connectTo(servers().wawiDatabase);
    // Open is never called here: the lambda only sets table, index and range with xOpenByRange,
    // and the counts are read right after.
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
    // Guards against an empty range, where two equal empty results would prove nothing.
    ASSERT_GT(whole.recordCount(), 0);
    EXPECT_EQ(streamed.recordCount(), whole.recordCount());
    const Rows expected = readAll(whole);
    const Rows got = readAll(streamed);
    EXPECT_EQ(got.values, expected.values);
    EXPECT_EQ(got.texts, expected.texts);
}

// Each action either needs rows already passed or changes rows, so it must throw a DataSetError
// mentioning nur vorwärts and leave the table where it was, still able to read on.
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
        // A new table per case, so the position left by one refusal cannot affect the next.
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
        // After the refusal, the current row is still row 1200 with the same key.
        EXPECT_EQ(tbl.field(0).value(), key);
        EXPECT_EQ(tbl.GetRecNo(), 1200);
        int rest = 0;
        for (; !tbl.eof(); tbl.next())
            ++rest;
        // Rows 1200 to 2500 inclusive: 2500 - 1200 + 1 = 1301.
        EXPECT_EQ(rest, 1301);
    }
}

} // namespace

// MySQL keeps yes/no fields in integers of display width 1: they read as booleans, whole or
// forward only, and an empty one is "no".
TEST_F(MySqlForwardOnly, YesNoFieldsReadAsBooleansWhateverIntegerCarriesThem) {
    // Builds its own database instead of the probe, setting m_database itself.
    m_database = freshDatabase("wawi_flags");
    connectTo(m_database);
    TestConnection db = servers().connect(m_database);
    // Ja, Klein and Bit1 are integers of width 1, which must read as Boolean; Zahl is a TINYINT
    // without that width, and Nr and Menge are plain INT, which must not.
    db.exec("CREATE TABLE Flags (Nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY, Ja TINYINT(1), "
            "Klein SMALLINT(1), Bit1 BIT(1), Zahl TINYINT, Menge INT)");
    db.exec("INSERT INTO Flags (Ja, Klein, Bit1, Zahl, Menge) VALUES (1, 1, b'1', 5, 7), "
            "(NULL, NULL, NULL, NULL, NULL), (0, 0, b'0', 0, 0)");
    for (const bool forwardOnly : {false, true}) {
        SCOPED_TRACE(forwardOnly ? "forward only" : "whole");
        TQVTTable flags(conn.get(), "Tbl_Flags");
        flags.SetTableName("Flags.DB");
        flags.xForwardOnly = forwardOnly;
        flags.Open();
        for (const char* name : {"Ja", "Klein", "Bit1"})
            EXPECT_EQ(flags.fieldByName(name).type(), FieldType::Boolean) << name;
        for (const char* name : {"Nr", "Zahl", "Menge"})
            EXPECT_NE(flags.fieldByName(name).type(), FieldType::Boolean) << name;
        QStringList read;
        for (flags.first(); !flags.eof(); flags.next()) {
            for (const char* name : {"Ja", "Klein", "Bit1"})
                read << (flags.fieldByName(name).asBoolean() ? "ja" : "nein");
            read << flags.fieldByName("Zahl").asString();
        }
        EXPECT_EQ(read, QStringList({"ja", "ja", "ja", "5", "nein", "nein", "nein", "", "nein",
                                     "nein", "nein", "0"}));
    }
}
