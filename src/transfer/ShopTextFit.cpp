/*
 * Cuts texts in INSERT and UPDATE statements to the shop's column widths, reading the widths once
 * at first use. Other statements, and tables without widths, come back unchanged without asking
 * for the backslash mode.
 */
#include "transfer/ShopTextFit.h"

#include "shopdb/SqlText.h"
#include "transfer/trust/ShopRowDigest.h"

QString ShopTextFit::fit(const QString& sql, AppContext& app, KindSummary& kind,
                         const std::function<BackslashMode()>& mode) {
    if (!m_widths)
        m_widths = ReadShopTextWidths(app.folders.ProgramDir);
    QString table;
    if (!SqlText::parseInsert(sql, &table) && !SqlText::parseUpdate(sql, &table))
        return sql;
    if (m_widths->value(table.toLower()).isEmpty())
        return sql;
    QStringList notes;
    const QString fitted = FitTextsToWidths(sql, mode(), *m_widths, &notes);
    for (const QString& note : notes) {
        ++kind.cut;
        app.log.warning(QStringLiteral("Transfer"), note);
    }
    return fitted;
}
