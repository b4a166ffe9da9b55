#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;

// A list's rows as text for other programs: the shown texts of the given columns, in that order.

// Tab-separated lines (CR LF), as a spreadsheet takes them from the clipboard; tabs and line
// breaks inside a cell become blanks.
QString RowsAsTabText(const QAbstractItemModel& model, const QList<int>& rows,
                      const QList<int>& columns);

// A CSV file of every row (fetching rows the model has not handed out yet): UTF-8 with a byte
// order mark, ";" between cells, a header row of the column titles, cells quoted where needed.
// A text cell that a spreadsheet would take for a formula gets a leading "'". False with the
// reason when the file cannot be written; the file is replaced only once it is complete.
bool ExportCsv(QAbstractItemModel& model, const QList<int>& columns, const QString& path,
               QString* error = nullptr);
