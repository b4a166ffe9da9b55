/*
 * Fuzzes the gateway answer parsers on any text. A query answer must give matching column lists
 * and the counted rows, with each column's cells in strictly ascending rows. The exec parser only
 * has to run through.
 */
#include "shopdb/webproto.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    GatewayResult result;
    int rows = 0;
    ParseQueryAnswer(answer, result, rows);
    // Every column holds its cells in ascending rows below the counted rows.
    if (result.types.size() != result.names.size() || result.cells.size() != result.names.size() ||
        result.rowCount() != rows)
        __builtin_trap();
    for (const auto& cells : result.cells) {
        // Starting at -1 lets row 0 pass, while the strict comparison rejects a row that is
        // repeated.
        int previous = -1;
        for (const GatewayResult::Cell& cell : cells) {
            if (cell.row <= previous || cell.row >= rows)
                __builtin_trap();
            previous = cell.row;
        }
    }
    ParseExecAnswer(answer, rows);
    return 0;
}
