#pragma once

#include "core/AppContext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class ShopSqlExecutor;

// One step of the shop schema upgrade: the script runs for a shop whose version is below
// `below`.
struct SchemaUpgrade {
    double below;
    QString file; // in the program folder's "db/"
    QString status;
};

// The upgrade scripts in the order they run.
const QList<SchemaUpgrade>& SchemaUpgradeTable();

// The newest schema version this program understands.
constexpr double kNewestShopSchema = 15.9;

// The statements of one upgrade script: "update150.sql" is in the schema format with a "#"
// anywhere breaking, every other one in the line format.
QStringList UpgradeStatements(const QString& file, const QString& text);

// What the version test shows: the status line, the progress bar, the window caption and the
// window's hidden memo. The transfer window implements it.
class VersionTestObserver {
public:
    virtual ~VersionTestObserver() = default;
    virtual void status(const QString& text) { (void)text; }
    virtual void progress(int percent) { (void)percent; }
    virtual void caption(const QString& text) { (void)text; }
    virtual void memoLine(const QString& line) { (void)line; }
};

namespace SchemaMessages {
QString versionMismatch();
QString noShopServer(const QString& error);
} // namespace SchemaMessages

// Checks that the shop database answers and holds more than five tables, reads its schema
// version ("version" table, 1.0 without one) and runs every upgrade script that applies,
// lowest first. False when the shop does not answer, has five tables or fewer, or is newer
// than this program understands.
bool Versions_Test(AppContext& ctx, ShopSqlExecutor& shop, VersionTestObserver* observer = nullptr);

// The widths in characters of the shop's CHAR and VARCHAR columns: table -> column -> width,
// names in lower case.
using ShopTextWidths = QHash<QString, QHash<QString, int>>;
// The widths the given statements (CREATE TABLE, ALTER TABLE ... ADD, MODIFY, CHANGE) give
// their columns. A column defined with several widths keeps the narrowest, which every shop
// built by these scripts holds; one changed to another type has no width.
void CollectTextWidths(const QStringList& statements, ShopTextWidths& widths);
// The widths of the program's own schema scripts in ProgramDir "db/": the creation script and
// every upgrade script. Scripts that are missing add nothing.
ShopTextWidths ReadShopTextWidths(const QString& programDir);
