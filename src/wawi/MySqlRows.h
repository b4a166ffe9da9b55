#pragma once

#include <QList>
#include <QMetaType>
#include <QVariantList>

class QSqlQuery;
struct st_mysql_res;

// The rows of a result that Qt's MySQL driver has stored, read straight from the client
// library: the values the driver would give (null as an invalid QVariant), without its cost
// per value -- a text copy even of numbers, the lengths of the whole row asked again for every
// value, and for date-times a look-up of the local time zone. Date-times come as UTC values
// holding the server's wall clock, which is how the data sets keep them.
class MySqlRows {
public:
    // False when the query's result is not one to read this way (another driver, a prepared
    // statement, bit columns); then read it through the query.
    bool attach(const QSqlQuery& query);
    // The next row; false at the end.
    bool next(QVariantList* row);

private:
    st_mysql_res* m_result = nullptr;
    QList<int> m_types; // QMetaType ids of the columns, as the driver decides them
};
