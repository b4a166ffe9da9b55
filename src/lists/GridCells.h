#pragma once

#include "lists/GridLayout.h"

#include <QString>

class DataSet;

// What a memo cell shows: the first line of its text (rich text as its plain text), and
// whether more lines follow (the grid then draws "..." after it).
struct MemoCell {
    QString firstLine;
    bool more = false;
};
MemoCell MemoCellText(const QString& text);
// A raw byte field read as one text up to its first zero byte.
MemoCell MemoCellText(const QByteArray& bytes);

// "Suchen und Finden" in a grid's data set by the chosen column's field.
enum class GridSearchResult {
    Found,    // the data set stands on the row found
    NotFound, // the current row is kept
    NoField,  // the column's field is not in the data set: nothing done
    NotOpen,  // the data set is not open: nothing done
};
// A stored text, number or date field: the first row from the start whose value begins with
// the text, letter case ignored. A calculated field, or a memo, picture or raw field: the
// next row from the current one whose shown text contains the text without its "%" signs.
GridSearchResult SearchGrid(DataSet& dataSet, const QString& field, const QString& text);

// "Daten vom Server nachladen": a table cut off at its row limit (as many rows as the limit)
// reads all rows; a query always does. True when it read again; other sets: nothing.
bool ReloadWithoutLimit(DataSet& dataSet);

// The columns of a default layout whose fields the data set has (letter case ignored), named
// as the set names them; none when it has none of them (the grid then shows every field).
GridColumns ColumnsOfFields(const DataSet& dataSet, const GridColumns& wanted);
