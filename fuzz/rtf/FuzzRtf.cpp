/*
 * Runs any bytes, read as Latin-1, through both RTF converters, prefixing "{\rtf1 " when it is
 * missing so every input is treated as a document.
 */
#include "core/RtfReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString rtf = text.startsWith(QLatin1String("{\\rtf")) ? text : "{\\rtf1 " + text;
    Rtf::ToPlainText(rtf);
    Rtf::ToHtml(rtf);
    return 0;
}
