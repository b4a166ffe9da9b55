#pragma once

#include "wawi/SqlBackend.h"

#include <QVariantList>

#include <string>
#include <vector>

class QSqlQuery;
class QSqlRecord;
struct st_mysql;
struct st_mysql_res;

// The rows of a MySQL result read straight from the client library: the values Qt's driver
// would give (null as an invalid QVariant), without its cost per value -- a text copy even of
// numbers, the lengths of the whole row asked again for every value, and for date-times a
// look-up of the local time zone. Date-times come as UTC values holding the server's wall
// clock, which is how the data sets keep them. Bit columns come as unsigned numbers (the
// driver hands out their raw bytes as text). A value equal to the one above it in its column
// is shared, not converted and stored again: tables repeat units, groups and flags row after
// row.
class MySqlRows {
public:
    // False when the query's result is not one to read this way (another driver, a prepared
    // statement); then read it through the query.
    bool attach(const QSqlQuery& query);
    void attach(st_mysql_res* result);
    // The result's fields, typed as the driver types them (bit columns as numbers).
    const FieldDefs& fields() const { return m_fields; }
    // The next row; false at the end.
    bool next(QVariantList* row);

private:
    struct Column {
        int type; // QMetaType id
        bool bit;
        std::string lastBytes;
        QVariant lastValue;
    };
    st_mysql_res* m_result = nullptr;
    std::vector<Column> m_columns;
    FieldDefs m_fields;
};

// Runs a statement on a MySQL connection and hands its rows to the receiver as the server sends
// them: the client library holds none of them, so reading overlaps the server's sending and the
// result costs no second copy. Fields and values as MySqlRows reads them. The connection is busy
// until the last row, so the receiver must not use it; when the receiver throws, the rest of the
// result is read and dropped before the exception goes on.
bool StreamMySqlRows(st_mysql* mysql, const QString& sql, const RowReceiver& receiver,
                     QString* error);

// Yes/no fields of a MySQL merchandise-management database are integers of display width 1
// (TINYINT(1), which is MySQL's BOOLEAN, or BIT(1)): they become boolean fields, as SQL
// Server's BIT and Access's Yes/No are, so the yes/no rule applies to them whatever integer
// type carries them (an empty one is "no").
void MarkYesNoFields(const QSqlRecord& record, FieldDefs& defs);
