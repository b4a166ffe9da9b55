/*
 * Replaces every acute accent in a statement with its HTML entity.
 */
#include "shopdb/ShopStatementText.h"

#include "core/TextUtils.h"

QString ShopStatementText(const QString& sql) {
    return ReplaceAll(sql, QString(QChar(0x00B4)), QStringLiteral("&acute;"));
}
