#include "shopdb/ConfigPhp.h"

#include <cstddef>
#include <cstdint>

// The shop's config.php: an unchanged file is written back exactly, and any value written
// into an assignment reads back as it was given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf(QChar(0));
    const QString text = split < 0 ? input : input.left(split);
    ConfigPhpFile file;
    file.parse(text);
    if (file.text() != text)
        __builtin_trap();

    if (split < 0)
        return 0;
    QString value = input.mid(split + 1);
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    ConfigPhpFile written;
    written.parse(QStringLiteral("<?php\n$wert = \"\"; //Bemerkung\n?>\n"));
    written.rows[1].value = value;
    ConfigPhpFile read;
    read.parse(written.text());
    if (read.rows.size() != 3 || !read.rows[1].assignment ||
        read.rows[1].value != value.trimmed() || read.rows[1].remark != QLatin1String("Bemerkung"))
        __builtin_trap();
    return 0;
}
