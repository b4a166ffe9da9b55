/*
 * Helpers that a grid uses on its data set. They shorten memo cell text to its first line, search
 * a column either by locate or by scanning rows, lift a table's or query's row limit and read
 * again, and match layout columns to the data set's fields. Each function takes the data set as an
 * argument and keeps no state between calls.
 */
#include "lists/GridCells.h"

#include "core/DataSet.h"
#include "core/RtfReader.h"
#include "wawi/QVTQuery.h"
#include "wawi/QVTSqlQuery.h"
#include "wawi/SqlDialect.h"

#include <QRegularExpression>

MemoCell MemoCellText(const QString& text) {
    const QString plain = Rtf::IsRtf(text) ? Rtf::ToPlainText(text) : text;
    // Lines end at CR LF, LF or a lone CR; trailing line breaks are no further lines.
    QString rest = plain;
    while (rest.endsWith(u'\n') || rest.endsWith(u'\r'))
        rest.chop(1);
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (end < 0)
        return {rest, false};
    return {rest.left(end), true};
}

MemoCell MemoCellText(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    // Bytes are read as Latin-1 and end at the first zero byte. With no zero byte the whole array
    // is used.
    return MemoCellText(QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero)));
}

namespace {

// True for fields that locate() is not given. These are searched by scanning the rows and matching
// their text.
bool searchedByContents(const Field& field) {
    switch (field.type()) {
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Blob:
        return true;
    default:
        return field.isCalculated();
    }
}

} // namespace

GridSearchResult SearchGrid(DataSet& dataSet, const QString& fieldName, const QString& text) {
    if (!dataSet.isActive())
        return GridSearchResult::NotOpen;
    const Field* field = dataSet.findField(fieldName);
    if (!field)
        return GridSearchResult::NoField;
    const Bookmark start = dataSet.bookmark();
    try {
        // Stored fields are found by locate(). When it finds nothing, this returns without going
        // back to the start bookmark.
        if (!searchedByContents(*field)) {
            LocateOptions options;
            options.caseInsensitive = true;
            options.partialKey = true;
            return dataSet.locate(field->name(), {text}, options) ? GridSearchResult::Found
                                                                  : GridSearchResult::NotFound;
        }
        QString wanted = text.toLower();
        wanted.remove(u'%');
        // The scan starts at the current row, which is included, and leaves the set on the first
        // match.
        for (; !dataSet.eof(); dataSet.next()) {
            const QString shown = field->isCalculated() ? field->displayText() : field->asString();
            if (shown.toLower().contains(wanted))
                return GridSearchResult::Found;
        }
    } catch (const DataSetError&) {
        // A data set that cannot be searched (read forward only) finds nothing; its row stays.
    }
    dataSet.gotoBookmark(start);
    return GridSearchResult::NotFound;
}

bool ReloadWithoutLimit(DataSet& dataSet) {
    if (auto* table = dynamic_cast<TQVTTable*>(&dataSet)) {
        // A row count below the limit means every row was already read. Example: with a limit of
        // 500, 320 rows returns false and 500 rows reads again.
        if (table->xMaxRecords <= 0 || table->recordCount() != table->xMaxRecords)
            return false;
        // The limit goes from the statement itself: the table's own re-limiting keeps a MySQL
        // "LIMIT" once the limit is off, and would read the same rows again.
        table->xMaxRecords = -1;
        const QString unlimited =
            ApplyRowLimit(table->GetCommandText(), -1, table->GetSERVER_TYPE(), false);
        table->SetCommandText(unlimited, CommandTextAction::Requery);
        return true;
    }
    if (auto* query = dynamic_cast<TQVTQuery*>(&dataSet)) {
        query->SetMaxRecords(-1);
        return true;
    }
    return false;
}

GridColumns ColumnsOfFields(const DataSet& dataSet, const GridColumns& wanted) {
    GridColumns columns;
    // The column is a copy. Only the field name changes, to the data set's spelling, and the
    // layout order is kept.
    for (GridColumn column : wanted) {
        if (const Field* field = dataSet.findField(column.field)) {
            column.field = field->name();
            columns.append(column);
        }
    }
    return columns;
}
