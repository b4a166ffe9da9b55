#include "wawi/MySqlRows.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <mysql.h>

namespace {

QVariant cellValue(int type, const char* data, unsigned long length) {
    const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(length));
    switch (type) {
    case QMetaType::LongLong:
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
        return ok ? QVariant(value) : QVariant();
    }
    case QMetaType::QDate:
        return QVariant(length == 0 ? QDate()
                                    : QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(length == 0 ? QTime()
                                    : QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QDateTime: {
        if (length == 0)
            return QVariant(QDateTime());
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

} // namespace

bool MySqlRows::attach(const QSqlQuery& query) {
    m_result = nullptr;
    m_types.clear();
    const QSqlResult* result = query.result();
    if (!result || !query.isActive() || !query.isSelect() || !query.driver() ||
        query.driver()->dbmsType() != QSqlDriver::MySqlServer)
        return false;
    const QVariant handle = result->handle();
    // The driver names the type as its client library's header spells it.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "MYSQL_RES*") != 0 &&
                              qstrcmp(handle.typeName(), "st_mysql_res*") != 0))
        return false;
    MYSQL_RES* res = *static_cast<MYSQL_RES* const*>(handle.constData());
    if (!res)
        return false;
    const QSqlRecord record = query.record();
    const unsigned int columns = mysql_num_fields(res);
    if (int(columns) != record.count())
        return false;
    for (unsigned int i = 0; i < columns; ++i) {
        // Bit columns come as bytes; the driver decodes them itself.
        if (mysql_fetch_field_direct(res, i)->type == MYSQL_TYPE_BIT)
            return false;
        m_types.append(record.field(int(i)).metaType().id());
    }
    m_result = res;
    return true;
}

bool MySqlRows::next(QVariantList* row) {
    row->clear();
    if (!m_result)
        return false;
    const MYSQL_ROW values = mysql_fetch_row(m_result);
    if (!values) {
        m_result = nullptr;
        return false;
    }
    const unsigned long* lengths = mysql_fetch_lengths(m_result);
    const qsizetype columns = m_types.size();
    row->reserve(columns);
    for (qsizetype i = 0; i < columns; ++i)
        row->append(values[i] ? cellValue(m_types[i], values[i], lengths[i]) : QVariant());
    return true;
}
