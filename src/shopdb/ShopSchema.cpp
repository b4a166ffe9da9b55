#include "shopdb/ShopSchema.h"

#include "core/DataSet.h"
#include "core/TextUtils.h"
#include "shopdb/ShopScript.h"
#include "shopdb/ShopSqlExecutor.h"

#include <QFileInfo>

#include <exception>

namespace {

QString upgradeStatus(const QString& version) {
    return QStringLiteral("Erstelle Update auf Version %1 ....").arg(version);
}

// The first column of every row of table.
QStringList firstColumn(DataSet& table) {
    QStringList values;
    if (!table.isActive() || table.fieldCount() == 0)
        return values;
    for (table.first(); !table.eof(); table.next())
        values.append(table.field(0).asString());
    return values;
}

double versionOf(DataSet& table) {
    Field* field = table.findField(QStringLiteral("version"));
    if (!field || field->isNull())
        return 1.0;
    // A gateway without type texts hands the number over as text.
    return field->isNumeric() ? field->asFloat() : TextToFloat(field->asString());
}

} // namespace

const QList<SchemaUpgrade>& SchemaUpgradeTable() {
    static const QList<SchemaUpgrade> table = {
        {2.29, QStringLiteral("update20.sql"), upgradeStatus(QStringLiteral("2"))},
        {2.49, QStringLiteral("update25.sql"), upgradeStatus(QStringLiteral("2.5"))},
        {2.59, QStringLiteral("update26.sql"), upgradeStatus(QStringLiteral("2.6"))},
        {2.99, QStringLiteral("update30.sql"), upgradeStatus(QStringLiteral("3.0"))},
        {3.09, QStringLiteral("update31.sql"), upgradeStatus(QStringLiteral("3.1"))},
        {3.19, QStringLiteral("update32.sql"), upgradeStatus(QStringLiteral("3.2"))},
        {3.99, QStringLiteral("update40.sql"), upgradeStatus(QStringLiteral("4.0"))},
        {5.99, QStringLiteral("update60.sql"), upgradeStatus(QStringLiteral("6.0"))},
        {6.99, QStringLiteral("update70.sql"), upgradeStatus(QStringLiteral("7.0"))},
        {7.99, QStringLiteral("update80.sql"), upgradeStatus(QStringLiteral("8.0"))},
        {8.99, QStringLiteral("update90.sql"), upgradeStatus(QStringLiteral("9.0"))},
        {9.99, QStringLiteral("update100.sql"), upgradeStatus(QStringLiteral("10.0"))},
        {10.99, QStringLiteral("update110.sql"), upgradeStatus(QStringLiteral("11.0"))},
        {12.01, QStringLiteral("update120.sql"), upgradeStatus(QStringLiteral("12.0"))},
        {14.99, QStringLiteral("update150.sql"), upgradeStatus(QStringLiteral("X5"))},
    };
    return table;
}

QStringList UpgradeStatements(const QString& file, const QString& text) {
    if (file.compare(QLatin1String("update150.sql"), Qt::CaseInsensitive) == 0)
        return SchemaStatements(text, ScriptBreak::HashAnywhere);
    return LineStatements(text);
}

QString SchemaMessages::versionMismatch() {
    return QStringLiteral(
        "Dieser Dozavezadid passt nicht zu dem Shop!\rBitte auch hier das Update installieren!");
}

QString SchemaMessages::noShopServer(const QString& error) {
    return QStringLiteral("Keine Verbindung zum Shopserver!\rPrüfen Sie die SQL-Einstellungen, "
                          "diese sind nicht korrekt!\rGeben Sie diese bitte erneut "
                          "ein!\r\rSystemfehler: ") +
           error;
}

bool Versions_Test(AppContext& ctx, ShopSqlExecutor& shop, VersionTestObserver* observer) {
    VersionTestObserver silent;
    VersionTestObserver& show = observer ? *observer : silent;
    try {
        show.status(QStringLiteral("Stelle Testverbindung her ...."));
        DataSet table(ctx.locale);
        TQVTSQL bundle{nullptr, &table};
        int tableCount = 0;
        QStringList tables;
        if (shop.SQLDataX(QStringLiteral("SHOW TABLES"), bundle) == ShopResult::Ok) {
            tables = firstColumn(table);
            tableCount = static_cast<int>(tables.size());
        } else if (shop.SQLDataX(QStringLiteral("SELECT * from version"), bundle) ==
                       ShopResult::Ok &&
                   table.recordCount() > 0) {
            // A server that will not list its tables still shows a shop by its version.
            tableCount = 999;
        }
        if (tableCount <= 5)
            return false;

        bool result = true;
        double version = 1.0;
        const bool hasVersionTable =
            tableCount == 999 || IndexOfText(tables, QStringLiteral("version")) >= 0;
        if (hasVersionTable &&
            shop.SQLDataX(QStringLiteral("SELECT * from version"), bundle) == ShopResult::Ok &&
            table.recordCount() > 0) {
            table.first();
            version = versionOf(table);
        }

        QStringList statements;
        for (const SchemaUpgrade& upgrade : SchemaUpgradeTable()) {
            const QString path = ctx.folders.ProgramDir + QStringLiteral("db/") + upgrade.file;
            if (version < upgrade.below && QFileInfo::exists(path)) {
                show.status(upgrade.status);
                statements += UpgradeStatements(upgrade.file, ReadScriptFile(path));
            }
        }

        if (version > kNewestShopSchema) {
            ctx.prompt().showMessage(SchemaMessages::versionMismatch());
            result = false;
        }

        if (!statements.isEmpty()) {
            const int count = static_cast<int>(statements.size());
            for (int i = 0; i < count; ++i) {
                const QString& statement = statements[i];
                if (statement.trimmed().isEmpty())
                    continue;
                show.progress(i * 100 / MaxInt(1, count - 1));
                ctx.processMessages();
                show.caption(statement);
                // A rejected statement goes to the ErrorList; the rest of the upgrade runs.
                shop.SQLExec(statement);
            }
            show.caption(QStringLiteral("Das Update der Datenbank wurde ausgeführt!"));
        }
        return result;
    } catch (const std::exception& e) {
        ctx.prompt().showMessage(SchemaMessages::noShopServer(QString::fromStdString(e.what())));
        return false;
    }
}
