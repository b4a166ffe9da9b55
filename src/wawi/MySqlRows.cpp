/*
 * Turns a MySQL result set into rows of QVariants by reading the client library's row arrays
 * directly. StreamMySqlRows sends a statement and takes the result unbuffered with
 * mysql_use_result. It describes the columns through MySqlRows::attach, then calls the receiver
 * once for the fields and once per row. A ResultDrain on the stack frees the result and discards
 * any further result sets on every way out. MySqlRows gives each column the metatype from
 * driverType and converts cell text with cellValue or bitValue, reusing a column's previous value
 * when its bytes repeat.
 */
#include "wawi/MySqlRows.h"

#include "wawi/QtSqlBackend.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <mysql.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Digits at data[from, from + count) as a number; -1 when one of them is not a digit.
int digitsAt(const char* data, int from, int count) {
    // Accumulates left to right, so "0815" gives 815; callers keep the range inside the value
    // through the length checks in plainDate and cellValue.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (data[i] < '0' || data[i] > '9')
            return -1;
        value = value * 10 + (data[i] - '0');
    }
    return value;
}

// "yyyy-MM-dd" as the server writes a date; an invalid date when it reads otherwise.
QDate plainDate(const char* data, unsigned long length) {
    // Only the hyphens are checked here: a month or day that is not two digits gives -1 from
    // digitsAt, which QDate rejects as invalid, so only the year needs its own test.
    if (length < 10 || data[4] != '-' || data[7] != '-')
        return QDate();
    const int year = digitsAt(data, 0, 4);
    // A year of -1 is a valid date for QDate; here it means a character that is no digit.
    return year < 0 ? QDate() : QDate(year, digitsAt(data, 5, 2), digitsAt(data, 8, 2));
}

QVariant cellValue(int type, const char* data, unsigned long length) {
    // Wraps the server's buffer without copying it; the branches that keep bytes or text build
    // their own copies from it.
    const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(length));
    switch (type) {
    case QMetaType::LongLong:
        // Text that does not parse as a whole number yields 0 here, not null; only the Double case
        // turns a failed parse into an invalid value.
        return QVariant(bytes.toLongLong());
    case QMetaType::ULongLong:
        return QVariant(bytes.toULongLong());
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
        return QVariant(bytes.toInt());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QVariant(bytes.toUInt());
    case QMetaType::Double: {
        bool ok = false;
        const double value = bytes.toDouble(&ok);
        // An invalid QVariant reads as null, and in MySqlRows::next it also means the cell is
        // converted afresh on every row instead of being cached.
        return ok ? QVariant(value) : QVariant();
    }
    case QMetaType::QDate: {
        // Parsing by hand the form the server writes is many times cheaper than fromString;
        // anything else goes the general way.
        if (length == 10) {
            const QDate date = plainDate(data, length);
            if (date.isValid())
                return QVariant(date);
        }
        // An empty cell becomes a QVariant holding an invalid QDate, which differs from the
        // invalid QVariant used for SQL NULL.
        return QVariant(length == 0 ? QDate()
                                    : QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    }
    case QMetaType::QTime:
        return QVariant(length == 0 ? QTime()
                                    : QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QDateTime: {
        if (length == 0)
            return QVariant(QDateTime());
        // The fast path needs exactly the "yyyy-MM-dd hh:mm:ss" layout; a longer value, such as
        // one with fractional seconds, falls through to fromString.
        if (length == 19 && data[10] == ' ' && data[13] == ':' && data[16] == ':') {
            const QDate date = plainDate(data, length);
            // A non-digit in any time part makes digitsAt return -1, which QTime rejects, so the
            // isValid check covers it.
            const QTime time(digitsAt(data, 11, 2), digitsAt(data, 14, 2), digitsAt(data, 17, 2));
            if (date.isValid() && time.isValid())
                return QVariant(QDateTime(date, time, Qt::UTC));
        }
        QString text = QString::fromLatin1(bytes);
        // Old servers write timestamps as yyyyMMddhhmmss.
        if (text.size() == 14)
            text.insert(4, u'-').insert(7, u'-').insert(10, u'T').insert(13, u':').insert(16, u':');
        // Read as UTC: the wall clock as written, with no time-zone look-up.
        return QVariant(QDateTime::fromString(text + u'Z', Qt::ISODate));
    }
    case QMetaType::QByteArray:
        return QVariant(QByteArray(data, qsizetype(length)));
    default:
        return QVariant(QString::fromUtf8(data, qsizetype(length)));
    }
}

// The type Qt's driver gives a column of this kind.
QMetaType::Type driverType(enum_field_types type, unsigned int flags) {
    const bool isUnsigned = flags & UNSIGNED_FLAG;
    switch (type) {
    case MYSQL_TYPE_TINY:
        return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_YEAR:
        return QMetaType::Int;
    case MYSQL_TYPE_BIT:
    // BIT gets a 64-bit integer type here, but next() reads its cells with bitValue rather than
    // cellValue.
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double;
    case MYSQL_TYPE_DATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        // TEXT and BLOB columns report the same type codes, so BINARY_FLAG decides between raw
        // bytes and text.
        return (flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString;
    default:
        // TIME too: its hours go past what QTime holds.
        return QMetaType::QString;
    }
}

// A bit column's bytes, most significant first.
QVariant bitValue(const char* data, unsigned long length) {
    quint64 value = 0;
    // Example: the bytes 0x01 0x02 give (1 << 8) | 2 = 258. Each byte is cast to quint8 first, so
    // a byte above 0x7F does not sign-extend into the higher bits.
    for (unsigned long i = 0; i < length; ++i)
        value = (value << 8) | quint8(data[i]);
    return QVariant::fromValue(value);
}

// Reads what the server still sends for a statement once its rows are no longer wanted, so the
// connection is ready for the next one.
class ResultDrain {
public:
    explicit ResultDrain(MYSQL* mysql) : m_mysql(mysql) {}
    // Runs on every exit from StreamMySqlRows, including an exception thrown by the receiver.
    // Freeing an unbuffered result makes the client library read and discard its remaining rows.
    // The loop then frees any further result sets until mysql_next_result stops returning 0.
    ~ResultDrain() {
        if (m_result)
            mysql_free_result(m_result);
        while (mysql_next_result(m_mysql) == 0) {
            if (MYSQL_RES* more = mysql_use_result(m_mysql))
                mysql_free_result(more);
        }
    }
    // A copy would free the same result twice.
    ResultDrain(const ResultDrain&) = delete;
    ResultDrain& operator=(const ResultDrain&) = delete;
    // Set by the caller after mysql_use_result; it stays null for a statement without rows, and
    // then only further result sets are drained.
    MYSQL_RES* m_result = nullptr;

private:
    MYSQL* m_mysql;
};

// error may be null; then the message is dropped and only the caller's false return reports the
// failure.
void setMySqlError(QString* error, MYSQL* mysql, const char* what) {
    // As Qt's driver words it, so that messages do not depend on how the rows were read.
    if (error)
        *error = QString::fromUtf8(mysql_error(mysql)) + QStringLiteral(" QMYSQL: ") +
                 QLatin1String(what);
}

} // namespace

bool StreamMySqlRows(MYSQL* mysql, const QString& sql, const RowReceiver& receiver,
                     QString* error) {
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql, text.constData(), (unsigned long)text.size()) != 0) {
        setMySqlError(error, mysql, "Unable to execute query");
        return false;
    }
    // Constructed before any later return, so the connection is drained on the no-result and error
    // paths too.
    ResultDrain drain(mysql);
    drain.m_result = mysql_use_result(mysql);
    if (!drain.m_result) {
        // A null result with a non-zero field count means rows were due but could not be taken; a
        // zero count means a statement, such as an UPDATE, that returns none.
        if (mysql_field_count(mysql) != 0) {
            setMySqlError(error, mysql, "Unable to store result");
            return false;
        }
        // Not a statement with rows: no fields, as the driver has it.
        if (receiver.fields)
            receiver.fields(FieldDefs());
        return true;
    }
    // MySqlRows only reads the result; the drain keeps ownership and frees it.
    MySqlRows rows;
    rows.attach(drain.m_result);
    if (receiver.fields)
        receiver.fields(rows.fields());
    QVariantList row;
    // mysql_fetch_row returns null both at the end and on a read error, so the loop stops either
    // way and mysql_errno below tells the two apart.
    while (rows.next(&row)) {
        if (receiver.row)
            receiver.row(row);
    }
    if (mysql_errno(mysql) != 0) {
        setMySqlError(error, mysql, "Unable to fetch data");
        return false;
    }
    return true;
}

bool MySqlRows::attach(const QSqlQuery& query) {
    // Reset first, so that after any false return next() yields nothing instead of reading an
    // earlier result.
    m_result = nullptr;
    m_columns.clear();
    const QSqlResult* result = query.result();
    if (!result || !query.isActive() || !query.isSelect() || !query.driver() ||
        query.driver()->dbmsType() != QSqlDriver::MySqlServer)
        return false;
    const QVariant handle = result->handle();
    // The driver names the type as its client library's header spells it.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "MYSQL_RES*") != 0 &&
                              qstrcmp(handle.typeName(), "st_mysql_res*") != 0))
        return false;
    // The variant holds the pointer itself; the result stays owned by Qt's driver and is not freed
    // here.
    MYSQL_RES* res = *static_cast<MYSQL_RES* const*>(handle.constData());
    // A column count other than the query's record means the handle does not describe this result,
    // so reading is left to the query.
    if (!res || int(mysql_num_fields(res)) != query.record().count())
        return false;
    attach(res);
    return true;
}

void MySqlRows::attach(st_mysql_res* res) {
    m_result = res;
    m_columns.clear();
    m_fields.clear();
    QSqlRecord record;
    const unsigned int columns = mysql_num_fields(res);
    m_columns.reserve(columns);
    for (unsigned int i = 0; i < columns; ++i) {
        const MYSQL_FIELD* f = mysql_fetch_field_direct(res, i);
        QSqlField field(QString::fromUtf8(f->name), QMetaType(driverType(f->type, f->flags)),
                        QString::fromUtf8(f->table));
        // Nullability, display length, decimals and the auto-increment flag are copied;
        // MarkYesNoFields later reads the length and the auto flag.
        field.setRequired(f->flags & NOT_NULL_FLAG);
        field.setLength(int(f->length));
        field.setPrecision(int(f->decimals));
        field.setAutoValue(f->flags & AUTO_INCREMENT_FLAG);
        record.append(field);
        // Starts with empty lastBytes and an invalid lastValue, so the first non-null cell of each
        // column is always converted.
        m_columns.push_back(Column{field.metaType().id(), f->type == MYSQL_TYPE_BIT, {}, {}});
    }
    m_fields = WaWiFieldDefs(record);
}

bool MySqlRows::next(QVariantList* row) {
    row->clear();
    if (!m_result)
        return false;
    const MYSQL_ROW values = mysql_fetch_row(m_result);
    if (!values) {
        // Cleared at the end of the rows, so later calls return false without touching the result
        // again.
        m_result = nullptr;
        return false;
    }
    // Fetched once per row. The lengths are needed because a cell may hold zero bytes, so its end
    // cannot be found by searching.
    const unsigned long* lengths = mysql_fetch_lengths(m_result);
    row->reserve(qsizetype(m_columns.size()));
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // A null pointer is SQL NULL and leaves the cache alone. A column is therefore compared
        // with its last non-null value, and a null between two equal values costs no second
        // conversion.
        if (!values[i]) {
            row->append(QVariant());
            continue;
        }
        Column& c = m_columns[i];
        const std::string_view bytes(values[i], lengths[i]);
        // Example: a unit column reading "kg" on three rows is converted once; the later rows only
        // compare two bytes and append the cached QVariant.
        if (!c.lastValue.isValid() || bytes != c.lastBytes) {
            c.lastValue =
                c.bit ? bitValue(values[i], lengths[i]) : cellValue(c.type, values[i], lengths[i]);
            c.lastBytes.assign(bytes);
        }
        row->append(c.lastValue);
    }
    return true;
}

void MarkYesNoFields(const QSqlRecord& record, FieldDefs& defs) {
    // Pairs fields by position and stops at the shorter of the two lists.
    for (int i = 0; i < defs.size() && i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        // AutoInc types and auto-increment fields are excluded even at length 1, so a key column
        // does not become a yes/no field.
        if (IsIntegerType(defs[i].type) && defs[i].type != FieldType::AutoInc &&
            !field.isAutoValue() && field.length() == 1)
            defs[i] = FieldDef(defs[i].name, FieldType::Boolean);
    }
}
