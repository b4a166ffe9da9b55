#pragma once

#include "shopdb/BackslashMode.h"

#include <QString>

// Small readings of shop SQL text that the dry run and the deletion guard need.
namespace SqlText {

// The first keyword in upper case ("SELECT", "DELETE", ...), comments and blanks skipped.
QString firstKeyword(const QString& sql);

// True when the text only reads: one SELECT, SHOW, DESCRIBE, DESC or EXPLAIN, without a second
// statement after a ";" and without "INTO" a file or variable.
bool isReadOnly(const QString& sql);

// True only when the server, reading with mode, must take the whole text as exactly one
// statement: every quote closed, no ";" and no comment outside quotes, no NUL character.
// Texts that pass may share one request with others; doubt answers false.
bool isOneStatement(const QString& sql, BackslashMode mode);

// "DELETE FROM table [WHERE condition]" or "TRUNCATE [TABLE] table": the table in lower case
// and the condition (empty for every row). False for every other text, including deletes that
// join several tables or carry ORDER BY / LIMIT.
bool parseDelete(const QString& sql, QString* table, QString* condition);

// "INSERT [INTO] table ..." or "REPLACE [INTO] table ...": the table in lower case.
bool parseInsert(const QString& sql, QString* table);

// "UPDATE table SET ...": the table in lower case.
bool parseUpdate(const QString& sql, QString* table);

} // namespace SqlText
