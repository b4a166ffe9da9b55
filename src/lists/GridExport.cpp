/*
 * Turns the cells of an item model into text. Chosen rows become tab-separated lines for copying,
 * and the whole model becomes a semicolon-separated file. Every cell uses the model's display
 * text. In the CSV, cells that a spreadsheet would run as formulas get a leading apostrophe, and
 * cells are quoted where needed.
 */
#include "lists/GridExport.h"

#include <QAbstractItemModel>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString cellText(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

QString csvCell(QString text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9][0-9.,]*$"));
    // Spreadsheets run "=...", "@...", "+..." and "-..." as formulas; numbers stay numbers.
    if (!text.isEmpty() &&
        (text[0] == u'=' || text[0] == u'@' || text[0] == u'\t' || text[0] == u'\r' ||
         ((text[0] == u'+' || text[0] == u'-') && !number.match(text).hasMatch())))
        text.prepend(u'\'');
    if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r')) {
        // Inner quotes are doubled before the cell is wrapped, so a;"b" becomes "a;""b""".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

} // namespace

QString RowsAsTabText(const QAbstractItemModel& model, const QList<int>& rows,
                      const QList<int>& columns) {
    static const QRegularExpression breaks(QStringLiteral("[\t\r\n]+"));
    QString text;
    for (int row : rows) {
        QStringList cells;
        for (int column : columns)
            cells.append(cellText(model, row, column).replace(breaks, QStringLiteral(" ")));
        text += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    return text;
}

bool ExportCsv(QAbstractItemModel& model, const QList<int>& columns, const QString& path,
               QString* error) {
    // Loads every row the model can still fetch, so rowCount() below covers the whole data.
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // export leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes = "\xEF\xBB\xBF";
    QStringList header;
    for (int column : columns)
        header.append(csvCell(model.headerData(column, Qt::Horizontal).toString()));
    bytes += header.join(u';').toUtf8() + "\r\n";
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        QStringList cells;
        for (int column : columns)
            cells.append(csvCell(cellText(model, row, column)));
        bytes += cells.join(u';').toUtf8() + "\r\n";
        // Rows are written out in chunks of about 1 MiB instead of holding the whole file in
        // memory.
        if (bytes.size() > (1 << 20)) {
            if (file.write(bytes) != bytes.size())
                break;
            bytes.clear();
        }
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
