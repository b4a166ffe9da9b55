/*
 * Fuzzes the data-packet reader. A refused input must come with an error and an empty result. An
 * accepted one must have at least one column and a full grid of cells, and it must survive a write
 * and a second read with the same fields, row count and cell values.
 */
#include "core/DataPacket.h"
#include "core/DataSetValues.h"

#include <cstddef>
#include <cstdint>

namespace {

// Absent (invalid) cells match only each other; present cells are compared through the column's
// type rather than by QVariant equality.
bool sameValue(FieldType type, const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return FieldValues::compare(type, a, b) == 0;
}

// Cells are stored row by row, so row i starts at i × columns: with 3 columns, row 2 begins at
// cell 6.
QByteArray write(const DataPacketContent& c) {
    const size_t columns = size_t(c.fields.size());
    return WriteDataPacket(c.fields, c.rowCount,
                           [&](qsizetype i) { return &c.cells[size_t(i) * columns]; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DataPacketContent content;
    QString error;
    if (!ReadDataPacket(bytes, &content, &error)) {
        // Refused: reported, and nothing half-read handed out.
        if (error.isEmpty() || !content.fields.isEmpty() || !content.cells.empty() ||
            content.rowCount != 0)
            __builtin_trap();
        return 0;
    }
    const size_t columns = size_t(content.fields.size());
    if (columns == 0 || content.cells.size() != size_t(content.rowCount) * columns)
        __builtin_trap();
    // What was read is written again and reads back the same.
    DataPacketContent again;
    if (!ReadDataPacket(write(content), &again, &error))
        __builtin_trap();
    if (again.fields != content.fields || again.rowCount != content.rowCount)
        __builtin_trap();
    for (size_t i = 0; i < content.cells.size(); ++i) {
        if (!sameValue(content.fields[qsizetype(i % columns)].type, content.cells[i],
                       again.cells[i]))
            __builtin_trap();
    }
    return 0;
}
