#include "shopdb/webproto.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    GatewayResult result;
    int rows = 0;
    ParseQueryAnswer(answer, result, rows);
    // Every column must hold one cell per counted row.
    if (result.types.size() != result.names.size() || result.cells.size() != result.names.size())
        __builtin_trap();
    for (const QStringList& cells : result.cells) {
        if (cells.size() != rows)
            __builtin_trap();
    }
    ParseExecAnswer(answer, rows);
    return 0;
}
