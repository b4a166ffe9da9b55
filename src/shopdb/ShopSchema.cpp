/*
 * Runs the shop schema check and upgrade, and derives column widths from the program's own schema
 * scripts. Versions_Test asks the shop through ShopSqlExecutor for its tables and version. It then
 * picks every script in SchemaUpgradeTable whose threshold lies above that version, splits each
 * with UpgradeStatements and sends the statements one by one. CollectTextWidths parses CREATE
 * TABLE and ALTER TABLE statements with the helpers in the anonymous namespace into a table to
 * column to width map. ReadShopTextWidths fills that map from the creation script, then from each
 * upgrade script present.
 */
#include "shopdb/ShopSchema.h"

#include "core/DataSet.h"
#include "core/TextUtils.h"
#include "shopdb/ShopScript.h"
#include "shopdb/ShopSqlExecutor.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace {

QString upgradeStatus(const QString& version) {
    return QStringLiteral("Erstelle Update auf Version %1 ....").arg(version);
}

// The first column of every row of table.
QStringList firstColumn(DataSet& table) {
    QStringList values;
    // An inactive table or one without fields yields an empty list, so a failed query result lists
    // nothing.
    if (!table.isActive() || table.fieldCount() == 0)
        return values;
    for (table.first(); !table.eof(); table.next())
        values.append(table.field(0).asString());
    return values;
}

double versionOf(DataSet& table) {
    // A missing or NULL version column counts as 1.0, as a shop without a version table does, so
    // every upgrade applies to it.
    Field* field = table.findField(QStringLiteral("version"));
    if (!field || field->isNull())
        return 1.0;
    // A gateway without type texts hands the number over as text.
    return field->isNumeric() ? field->asFloat() : TextToFloat(field->asString());
}

// The parts of a text separated by commas outside parentheses and quotes.
QStringList topLevelParts(const QString& text) {
    QStringList parts;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    // Commas inside quotes or parentheses do not split: "a VARCHAR(10), b DECIMAL(8,2), c CHAR(1)
    // DEFAULT ','" gives three parts. A quote closes only at the same quote character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            parts.append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    // The text after the last comma is always a part, so a text without commas gives one part, and
    // an empty text gives one empty part.
    parts.append(text.mid(start).trimmed());
    return parts;
}

// A column definition "name type[(n)] ...": the width when the type is CHAR or VARCHAR, -1 for
// any other type; false when the text defines no column.
bool columnWidth(const QString& definition, QString* name, int* width) {
    static const QRegularExpression kColumn(
        QStringLiteral("^`?(\\w+)`?\\s+(\\w+)\\s*(?:\\(\\s*(\\d+))?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList kNoColumn = {"primary",  "key",   "index",      "unique",
                                          "fulltext", "check", "constraint", "foreign"};
    const QRegularExpressionMatch m = kColumn.match(definition);
    // Table clauses such as "PRIMARY KEY (id)" or "INDEX idx (col)" fit the pattern with a keyword
    // in the name's place, so they are refused here.
    if (!m.hasMatch() || kNoColumn.contains(m.captured(1).toLower()))
        return false;
    *name = m.captured(1).toLower();
    const QString type = m.captured(2).toLower();
    const bool text = type == QLatin1String("varchar") || type == QLatin1String("char");
    *width = text ? (m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()) : -1;
    return true;
}

void noteWidth(QHash<QString, int>& table, const QString& column, int width) {
    // A column redefined with another type loses its width, so a later text definition starts
    // afresh.
    if (width < 0) {
        table.remove(column);
        return;
    }
    const auto known = table.constFind(column);
    // Only a narrower width replaces a known one: 40 then 20 keeps 20, and 20 then 40 also keeps
    // 20.
    if (known == table.constEnd() || *known > width)
        table.insert(column, width);
}

} // namespace

const QList<SchemaUpgrade>& SchemaUpgradeTable() {
    // Built once, on the first call. The thresholds ascend, so Versions_Test collects the scripts
    // oldest first.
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
    // Compared without regard to case. Only this file uses the schema format, where a "#" anywhere
    // in a line breaks.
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
    // Without an observer, the base class's empty methods absorb every status, progress and
    // caption call.
    VersionTestObserver& show = observer ? *observer : silent;
    try {
        show.status(QStringLiteral("Stelle Testverbindung her ...."));
        DataSet table(ctx.locale);
        TQVTSQL bundle{nullptr, &table};
        int tableCount = 0;
        QStringList tables;
        // The same DataSet is reused through bundle, so each query replaces the rows the one
        // before it read.
        if (shop.SQLDataX(QStringLiteral("SHOW TABLES"), bundle) == ShopResult::Ok) {
            tables = firstColumn(table);
            tableCount = static_cast<int>(tables.size());
        } else if (shop.SQLDataX(QStringLiteral("SELECT * from version"), bundle) ==
                       ShopResult::Ok &&
                   table.recordCount() > 0) {
            // A server that will not list its tables still shows a shop by its version.
            tableCount = 999;
        }
        // Five tables or fewer is not taken as a shop; this includes none, when both queries
        // failed. The 999 from the version fallback always passes.
        if (tableCount <= 5)
            return false;

        bool result = true;
        double version = 1.0;
        // Under the 999 fallback, the version table is known to answer even without a table list.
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
            // A script runs when the version lies below its threshold. A shop at 3.1 skips
            // everything up to update31.sql (3.09) and gets update32.sql onward. A missing script
            // file is passed over.
            if (version < upgrade.below && QFileInfo::exists(path)) {
                show.status(upgrade.status);
                statements += UpgradeStatements(upgrade.file, ReadScriptFile(path));
            }
        }

        // No threshold reaches 15.9, so a shop newer than that has collected no statements; it
        // only gets this message and false.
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
                // Percent of the statement index, not of the statements run: with 5 statements, i
                // = 4 shows 100. MaxInt keeps a single statement from dividing by zero. Blank
                // statements are skipped above, but they still count.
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

void CollectTextWidths(const QStringList& statements, ShopTextWidths& widths) {
    static const QRegularExpression kCreate(
        QStringLiteral("^CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?`?(\\w+)`?\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kAlter(QStringLiteral("^ALTER\\s+TABLE\\s+`?(\\w+)`?\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kChange(
        QStringLiteral("^(ADD|MODIFY|CHANGE)\\s+(?:COLUMN\\s+)?(?:IF\\s+(?:NOT\\s+)?EXISTS\\s+)?"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& raw : statements) {
        const QString statement = raw.trimmed();
        QString name;
        int width = -1;
        if (const QRegularExpressionMatch m = kCreate.match(statement); m.hasMatch()) {
            // The body runs from the opening parenthesis to the last closing one. With no closing
            // parenthesis, lastIndexOf gives -1 and the statement is skipped.
            const qsizetype close = statement.lastIndexOf(u')');
            const qsizetype open = m.capturedEnd(0);
            if (close < open)
                continue;
            // operator[] creates the table's entry even when no column in it gets a width.
            QHash<QString, int>& table = widths[m.captured(1).toLower()];
            // "CREATE TABLE t (id INT, name VARCHAR(40), PRIMARY KEY (id))" notes name as 40,
            // drops id and skips the key clause.
            for (const QString& part : topLevelParts(statement.mid(open, close - open))) {
                if (columnWidth(part, &name, &width))
                    noteWidth(table, name, width);
            }
            continue;
        }
        const QRegularExpressionMatch alter = kAlter.match(statement);
        if (!alter.hasMatch())
            continue;
        QHash<QString, int>& table = widths[alter.captured(1).toLower()];
        for (const QString& part : topLevelParts(statement.mid(alter.capturedEnd(0)))) {
            // Only clauses that add or redefine a column count, so "DROP ..." parts are ignored.
            // "ADD INDEX ..." gets through here but is then refused by columnWidth.
            const QRegularExpressionMatch change = kChange.match(part);
            if (!change.hasMatch())
                continue;
            QString definition = part.mid(change.capturedEnd(0));
            if (change.captured(1).compare(QLatin1String("CHANGE"), Qt::CaseInsensitive) == 0) {
                // The old name goes; the definition follows the new one.
                QString old;
                int ignored = 0;
                // Here columnWidth reads the old name as the name and the new name as the type, so
                // only the name is used.
                if (!columnWidth(definition, &old, &ignored))
                    continue;
                table.remove(old);
                // Cuts at the first whitespace: "old_name new_name VARCHAR(20)" leaves "new_name
                // VARCHAR(20)", which is noted as new_name with width 20.
                definition =
                    definition.mid(definition.indexOf(QRegularExpression(QStringLiteral("\\s"))))
                        .trimmed();
            }
            if (columnWidth(definition, &name, &width))
                noteWidth(table, name, width);
        }
    }
}

ShopTextWidths ReadShopTextWidths(const QString& programDir) {
    ShopTextWidths widths;
    const QString folder = programDir + QStringLiteral("db/");
    const QString schema = folder + QStringLiteral("dbschema.sql");
    // The creation script uses the leading-hash rule. The upgrade scripts follow in table order,
    // so a later type change removes a width and a later text definition can bring it back.
    if (QFileInfo::exists(schema))
        CollectTextWidths(SchemaStatements(ReadScriptFile(schema), ScriptBreak::LeadingHash),
                          widths);
    for (const SchemaUpgrade& upgrade : SchemaUpgradeTable()) {
        const QString path = folder + upgrade.file;
        if (QFileInfo::exists(path))
            CollectTextWidths(UpgradeStatements(upgrade.file, ReadScriptFile(path)), widths);
    }
    return widths;
}
