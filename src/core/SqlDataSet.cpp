/*
 * Turns a SQL query's result into a DataSet: FieldDefsOfRecord maps each column's driver type to a
 * field definition, and FillDataSet rebuilds the table from those definitions, copies every
 * remaining row of the query into it and then moves to the first row.
 */
#include "core/SqlDataSet.h"

#include <QSqlField>

namespace {

// Longer declared texts become memos rather than fixed-size text fields.
constexpr int kLongestTextField = 8192;

} // namespace

FieldDefs FieldDefsOfRecord(const QSqlRecord& record) {
    FieldDefs defs;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        // Starts as a 255-character text field; the switch only changes the type, or the size for
        // texts, and every non-text field ends with size 0.
        FieldDef def(f.name(), FieldType::String, 255);
        switch (f.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
            def.type = FieldType::LargeInt;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            def.type = FieldType::Float;
            break;
        case QMetaType::Bool:
            def.type = FieldType::Boolean;
            break;
        case QMetaType::QDate:
            def.type = FieldType::Date;
            break;
        case QMetaType::QTime:
            def.type = FieldType::Time;
            break;
        case QMetaType::QDateTime:
            def.type = FieldType::DateTime;
            break;
        case QMetaType::QByteArray:
            def.type = FieldType::Blob;
            break;
        // Any other driver type, texts included, lands here: a known length from 1 to 8192 gives a
        // text field of that size, e.g. 100 for a 100-character column, while a length of 0 or
        // less, or one above 8192, gives a memo.
        default:
            if (f.length() > 0 && f.length() <= kLongestTextField)
                def.size = f.length();
            else
                def.type = FieldType::Memo;
        }
        if (def.type != FieldType::String)
            def.size = 0;
        defs.append(def);
    }
    return defs;
}

void FillDataSet(QSqlQuery& query, DataSet& table) {
    // The table is closed and its fields cleared before the definitions are replaced.
    if (table.isActive())
        table.close();
    table.clearFields();
    const QSqlRecord record = query.record();
    table.setFieldDefs(FieldDefsOfRecord(record));
    table.createDataSet();
    const int columns = record.count();
    // Display updates stay off while rows are appended; the catch turns them back on before
    // rethrowing, so a failing value never leaves them disabled.
    table.disableControls();
    try {
        QVariantList values;
        values.reserve(columns);
        while (query.next()) {
            values.clear();
            for (int i = 0; i < columns; ++i)
                values.append(query.isNull(i) ? QVariant() : query.value(i));
            table.appendRecord(values);
        }
    } catch (...) {
        table.enableControls();
        throw;
    }
    table.enableControls();
    table.first();
}
