#pragma once

#include "core/DataSet.h"

#include <QSqlQuery>
#include <QSqlRecord>

// Query results from a SQL server as DataSets.

// One field per column, typed from the driver's column type: integers as 64-bit integers
// (so unsigned and big values fit), floats, dates and times as such, binary columns as
// blobs, texts as text fields of their declared length or as memos when long.
FieldDefs FieldDefsOfRecord(const QSqlRecord& record);

// Replaces table's fields and rows by the query's result (the query must be active and
// positioned before its first row). Throws DataSetError when a value does not fit.
void FillDataSet(QSqlQuery& query, DataSet& table);
