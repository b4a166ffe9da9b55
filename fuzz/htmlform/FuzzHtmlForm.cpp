/*
 * Fuzzes the HTML form finder on a raw page. A found "form1" must have a method, and it must then
 * resolve its target and encode with index -1 and with each submit element's index.
 */
#include "shopdb/HtmlForm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray page(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<HtmlForm> form = FindHtmlForm(page, QStringLiteral("form1"));
    if (!form)
        return 0;
    if (form->method.isEmpty())
        __builtin_trap();
    form->target(QUrl(QStringLiteral("http://127.0.0.1:8080/module/db_check/db_check2.php")));
    form->encode(-1);
    for (int i = 0; i < form->elements.size(); ++i) {
        if (form->elements[i].isSubmit())
            form->encode(i);
    }
    return 0;
}
