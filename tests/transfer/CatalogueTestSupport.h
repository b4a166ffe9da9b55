#pragma once

// What the catalogue tests share: the run engine on the servers' shop with a merchandise-
// management database of its own, either a copy of the demo data or empty tables of the demo
// layout filled with a few purpose-made rows.

#include "TransferTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlError>
#include <QVariantMap>

// Writes a file, making its folder.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A shop table as the dumps compare it: its order and the columns left out.
struct TableDump {
    const char* table;
    const char* order;
    QStringList without;
};

class CatalogueTest : public TransferServerTest {
protected:
    void SetUp() override {
        TransferServerTest::SetUp();
        if (IsSkipped())
            return;
        ctx->settings.ActiveClient = 1;
        ctx->folders.PageSize = 4; // several pages of groups even with small data
        wawi->xMaxRecords = -1;
    }

    // The merchandise-management connection on database.
    void connectWawi(const QString& database) {
        wawiDatabase = database;
        wawi->SetConnectionString(
            QStringLiteral("Driver={MySQL ODBC 5.1 Driver};SERVER=%1;PORT=%2;DATABASE=%3;UID=%4;"
                           "PWD=%5;OPTION=3;")
                .arg(servers().dbHost)
                .arg(servers().dbPort)
                .arg(database, servers().dbUser, servers().dbPassword));
        QString error;
        ASSERT_TRUE(wawi->Open(&error)) << error.toStdString();
    }

    // A copy of the demo data, its pictures in the demo's data folder.
    void useDemoWawi() {
        connectWawi(freshWawiDatabase(QStringLiteral("demo")));
        ctx->client.DataFolder = servers().wawiDataFolder;
    }

    // The demo data with what its first client keeps net, as a catalogue run reads it.
    void useDemoClient() {
        useDemoWawi();
        ctx->client.ClientNetPrices[2] = true;
        ctx->client.ClientNetPrices[4] = true;
    }

    // The demo's tables, empty.
    void useEmptyWawi() {
        const QString name = freshDatabase(QStringLiteral("wawi"));
        TestConnection db = servers().connect(servers().wawiDatabase);
        for (const QString& table : db.column(QStringLiteral("SHOW TABLES")))
            db.exec(QStringLiteral("CREATE TABLE `%1`.`%2` LIKE `%2`").arg(name, table));
        connectWawi(name);
    }

    // Inserts one row (column -> value) into a table of the merchandise-management database.
    void insertWawi(const QString& table, const QVariantMap& row) {
        insertInto(wawiDatabase, table, row);
    }

    // Inserts one row with bound values into a table of the named database.
    void insertInto(const QString& database, const QString& table, const QVariantMap& row) {
        TestConnection db = servers().connect(database);
        QSqlQuery q(db.db());
        QStringList names;
        QStringList marks;
        for (auto it = row.begin(); it != row.end(); ++it) {
            names.append(u'`' + it.key() + u'`');
            marks.append(QStringLiteral("?"));
        }
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                                  .arg(table, names.join(u','), marks.join(u','))));
        for (const QVariant& value : row)
            q.addBindValue(value);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // A product group of client 1 unless given.
    void group(int number, int parent, const QString& name, QVariantMap extra = {}) {
        QVariantMap row{{"Warengruppe", number},
                        {"Nummer", number},
                        {"Mandant", 1},
                        {"Anhang", parent},
                        {"Bezeichnung", name},
                        {"Internet", false},
                        {"WG_Nummer", QString::number(100 + number)},
                        {"Update", QDateTime(QDate(2024, 5, 1), QTime(12, 0))}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        insertWawi(QStringLiteral("Warengruppe"), row);
    }

    // An article of client 1 on sale in group 1 with VAT code 1, changed in May 2024, with the
    // given fields in addition or instead.
    void article(int key, const QString& number, QVariantMap extra = {}) {
        QVariantMap row{{"Artikel", key},
                        {"Art", 0},
                        {"Mandant", 1},
                        {"Artikelnummer", number},
                        {"Bezeichnung", "Artikel " + number},
                        {"Warengruppe", 1},
                        {"Internet", true},
                        {"Lieferbar", true},
                        {"Katalog", false},
                        {"PreiseNetto", false},
                        {"Rabattfähig", false},
                        {"Umsatzsteuer", 1},
                        {"VK1", 10.0},
                        {"Bestand", 3.0},
                        {"Update", QDateTime(QDate(2024, 5, 1), QTime(12, 0))}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        insertWawi("Artikel", row);
    }

    // A value of the merchandise-management database.
    QVariant wawiValue(const QString& sql) {
        TestConnection db = servers().connect(wawiDatabase);
        return db.value(sql);
    }

    // Runs a statement on the shop database directly.
    void shopExec(const QString& sql) {
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        db.exec(sql);
    }

    QVariant shopValue(const QString& sql) {
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        return db.value(sql);
    }

    void runOnce(const TransferOptions& options) {
        ASSERT_EQ(run->start(options), WaWiShopRun::StartResult::Finished);
    }

    template <size_t N> QMap<QString, QStringList> dumps(const TableDump (&tables)[N]) {
        QMap<QString, QStringList> out;
        for (const TableDump& t : tables)
            out[t.table] = dump(t.table, t.order, t.without);
        return out;
    }

    QString wawiDatabase;
};

// Options with only the given kinds ticked, complete transfer unless another date mode is set.
inline TransferOptions CatalogueOptions(bool groups, bool articles,
                                        DateMode mode = DateMode::Complete) {
    TransferOptions o;
    o.addressChanges = false;
    o.productGroups = groups;
    o.articles = articles;
    o.dateMode = mode;
    o.pickedDate = QDate(2024, 1, 1);
    return o;
}
