#pragma once

#include "support/TestServers.h"

#include <QList>
#include <QString>
#include <QStringList>

// Expected columns of tables, written compactly: "bezeichnung[2-5]" stands for bezeichnung2 …
// bezeichnung5.
QStringList expandNames(const QString& names);

// The table's column names in their order.
QStringList tableColumns(TestConnection& db, const QString& database, const QString& table);

// For each row {table, first column, further columns}: the table of database begins with the
// first column and has the further ones and every one of common.
void expectColumns(TestConnection& db, const QString& database, const QList<QStringList>& tables,
                   const QStringList& common = {});
