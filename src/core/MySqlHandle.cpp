#include "core/MySqlHandle.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

st_mysql* MySqlHandle(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver names the type as its client library's header spells it.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<st_mysql* const*>(handle.constData());
}
