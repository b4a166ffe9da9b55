#include "transfer/ShopText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString shop = Text_HTML(text);
    // No double quote is left, and apostrophes come in pairs: none can end a literal.
    if (shop.contains(u'"'))
        __builtin_trap();
    qsizetype run = 0;
    for (const QChar c : shop + u' ') {
        if (c == u'\'') {
            ++run;
            continue;
        }
        if (run % 2 != 0)
            __builtin_trap();
        run = 0;
    }
    return 0;
}
