/*
 * Checks a MySQL schema against compact lists of expected columns. expandNames turns a
 * space-separated spec into single names, and tableColumns reads a table's columns from
 * information_schema in ordinal order. expectColumns combines both: for each table it checks the
 * first column and the presence of every expanded and common name.
 */
#include "ColumnCheck.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

QStringList expandNames(const QString& names) {
    // Captures prefix, range start, range end and suffix, so "VK[1-9]" gives "VK", 1, 9 and an
    // empty suffix; names without brackets, like "E-Mail", fail the match and pass through
    // unchanged.
    static const QRegularExpression range(QStringLiteral("^(\\w*)\\[(\\d+)-(\\d+)\\](\\w*)$"));
    QStringList out;
    for (const QString& name : names.split(u' ', Qt::SkipEmptyParts)) {
        const auto m = range.match(name);
        if (!m.hasMatch()) {
            out.append(name);
            continue;
        }
        // Bounds are inclusive, so "bild[1-4]" yields bild1 to bild4; a reversed range such as
        // [5-2] adds no names.
        for (int i = m.captured(2).toInt(); i <= m.captured(3).toInt(); ++i)
            out.append(m.captured(1) + QString::number(i) + m.captured(4));
    }
    return out;
}

QStringList tableColumns(TestConnection& db, const QString& database, const QString& table) {
    return db.column(
        QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                       "TABLE_SCHEMA='%1' AND TABLE_NAME='%2' ORDER BY ORDINAL_POSITION")
            .arg(database, table));
}

void expectColumns(TestConnection& db, const QString& database, const QList<QStringList>& tables,
                   const QStringList& common) {
    for (const QStringList& table : tables) {
        const QStringList columns = tableColumns(db, database, table[0]);
        // An unknown table returns no rows, so it is reported once instead of once per expected
        // column.
        if (columns.isEmpty()) {
            ADD_FAILURE() << "no table " << table[0].toStdString();
            continue;
        }
        EXPECT_EQ(columns.first(), table[1]) << table[0].toStdString();
        for (const QString& column : expandNames(table[2]) + common)
            EXPECT_TRUE(columns.contains(column)) << (table[0] + '.' + column).toStdString();
    }
}
