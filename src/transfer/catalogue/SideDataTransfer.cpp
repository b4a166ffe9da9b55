/*
 * Copies data sets row by row into shop tables of matching column names. transferFile opens one
 * local file into the shared ctx.ClientDataSet_XML, optionally filters it, hands it to
 * DataSetTransfer and closes it on every path, so only one local set is open at a time.
 * DataSetTransfer chooses insert or update per row from a prefetched ShopKeyIndex when that is
 * available, and otherwise by a SELECT answered in ctx.ClientDataSet1. After each write it updates
 * the index. The step functions choose file, table, picture column and match column, and
 * RegisterSideDataSteps binds them to run steps.
 */
#include "transfer/catalogue/SideDataTransfer.h"

#include "transfer/ShopKeyIndex.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/WaWiShopRun.h"
#include "transfer/catalogue/PictureFiles.h"

#include <QFileInfo>

bool IsDateColumn(FieldType type) {
    return type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Time;
}

QString ShopFieldText(const Field& field, bool numericColumn) {
    // A null field gives empty text whatever its type.
    if (field.isNull())
        return QString();
    switch (field.type()) {
    case FieldType::Date:
        return field.value().toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::DateTime:
        return field.value().toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FieldType::Time:
        return field.value().toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::Boolean:
        // BooleanText receives "TRUE" or "FALSE", and the column kind decides the final form.
        return BooleanText(field.asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                           numericColumn);
    default:
        break;
    }
    return field.asString();
}

namespace {

// The match value as a literal that finds the row its own insert wrote.
QString matchLiteral(const QString& value, bool numericColumn, BackslashMode mode) {
    // An empty value becomes '' instead of going through ShopLiteral. The same literal serves as
    // index key, WHERE value and UPDATE condition.
    if (value.isEmpty())
        return QStringLiteral("''");
    return ShopLiteral(value, numericColumn, mode);
}

} // namespace

void DataSetTransfer(TransferContext& ctx, DataSet& data, const QString& table,
                     const QString& pictureField, const QString& matchColumn, TransferKind kind,
                     MatchRule rule) {
    KindTimer timer(ctx.summary, kind);
    ctx.status(table);
    // The table is emptied before the data set is checked, so on a complete run an empty or closed
    // set still leaves the table empty.
    if (ctx.complete())
        ctx.exec(kind, Statement::Remove, QStringLiteral("DELETE FROM ") + table, 0);
    if (!data.isActive() || data.isEmpty())
        return;

    const ShopColumns shop = ctx.readColumns(kind, table, ctx.QVTSQL);
    if (!shop.ok)
        throw DataSetError(QStringLiteral("Die Spalten der Tabelle ") + table +
                           QStringLiteral(" sind nicht lesbar"));
    // The shop's first column is skipped unless it is the match column. With columns (zaehler,
    // laendername, fahne) and match "laendername", writing starts at index 1, so zaehler is left
    // to the shop.
    const int firstColumn = shop.columns.isEmpty() || shop.columns.first().name.compare(
                                                          matchColumn, Qt::CaseInsensitive) == 0
                                ? 0
                                : 1;
    // Which field of the set feeds each shop column written.
    QList<QPair<int, Field*>> mapping;
    // Shop columns without a field of that name are left out of the statement.
    for (int c = firstColumn; c < shop.columns.size(); ++c) {
        if (Field* field = data.findField(shop.columns[c].name))
            mapping.append({c, field});
    }
    // When the match column is missing from the shop table, the index is -1 and the match value is
    // treated as text.
    const int matchIndex = shop.indexOf(matchColumn);
    const bool matchNumeric = matchIndex >= 0 && shop.isNumeric(matchIndex);
    const BackslashMode mode = ctx.backslashMode();
    // The shop's match values, read ahead instead of one look-up per row.
    ShopKeyIndex index;
    // The index is loaded only for a non-empty table, under ByColumn, with the setting
    // SQL_Vorablesen on.
    if (!shop.tableEmpty && rule != MatchRule::AlwaysInsert && ctx.app.settings.SQL_Vorablesen)
        index.load(ctx, kind, table, {matchColumn}, shop, data.recordCount(), false);

    const int rows = data.recordCount();
    int done = 0;
    // A stop request ends the loop between rows; rows already written stay.
    for (data.first(); !data.eof() && !ctx.stopRequested(); data.next()) {
        ctx.countRead(kind);
        bool insert = shop.tableEmpty || rule == MatchRule::AlwaysInsert;
        QString match;
        ShopKeyIndex::Rows known;
        if (!insert) {
            const Field& matchField = data.fieldByName(matchColumn);
            // The literal is built once per row, so the look-up, the index and the UPDATE
            // condition agree.
            match = matchLiteral(ShopFieldText(matchField, matchNumeric), matchNumeric, mode);
            known = index.match(0, match);
        }
        // A set known means the index answered, and an empty answer means insert; unset falls
        // through to a per-row query.
        if (known) {
            insert = known->isEmpty();
        } else if (!insert) {
            const QString lookup = QStringLiteral("SELECT ") + matchColumn +
                                   QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                                   matchColumn + u'=' + match;
            if (ctx.query(kind, lookup, ctx.QVTSQL3) != 0) {
                // Without an answer the row could be written twice: leave it for the next run.
                ctx.countSkipped(kind);
                ctx.app.log.warning(QStringLiteral("Transfer ") + table,
                                    QStringLiteral("Zeile übersprungen, die Suche nach ") + match +
                                        QStringLiteral(" blieb ohne Antwort"));
                ctx.progress(done++, rows);
                continue;
            }
            // ctx.ClientDataSet1 holds the query result; no row found means insert.
            insert = ctx.ClientDataSet1.isEmpty();
        }

        StatementBuilder row(mode);
        for (const auto& [column, field] : mapping) {
            const FieldDef& def = shop.columns[column];
            const bool numeric = IsNumericShopColumn(def.type);
            QString value;
            // The picture column is matched by name in any letter case. With pictures switched
            // off, or a blank name, its value stays empty.
            if (!pictureField.isEmpty() &&
                def.name.compare(pictureField, Qt::CaseInsensitive) == 0) {
                const QString name = field->asString();
                if (ctx.options.pictures && !name.trimmed().isEmpty())
                    value = PictureReference(ctx.app, name);
            } else {
                value = ShopFieldText(*field, numeric);
            }
            // Blank or whitespace-only date text is cleared before it reaches a date column.
            if (IsDateColumn(def.type) && value.trimmed().isEmpty())
                value.clear();
            row.addValue(def.name, value, numeric);
        }
        if (insert) {
            // After a successful insert the index learns the row, so a later duplicate in the same
            // set becomes an update. A failed write drops the index.
            if (ctx.exec(kind, Statement::Insert, row.insertStatement(table)) == 0)
                index.inserted(row);
            else
                index.drop();
        } else {
            // The index is asked again because earlier rows of this run may have changed it;
            // without an index, the earlier answer is used.
            const ShopKeyIndex::Rows matched = index.active() ? index.match(0, match) : known;
            if (ctx.exec(kind, Statement::Update,
                         row.updateStatement(table, matchColumn + u'=' + match)) == 0)
                index.updated(matched, row);
            else
                index.drop();
        }
        // Updated and inserted rows both advance the progress count.
        ctx.progress(done++, rows);
    }
}

bool OpenLocalSet(TransferContext& ctx, LocalFile file) {
    // The previous set is closed first, so a missing file leaves the shared set closed.
    CloseLocalSet(ctx);
    const QString path = LocalFilePath(ctx.app.folders.ProgramDir, file);
    if (!QFileInfo(path).isFile())
        return false;
    ctx.ClientDataSet_XML.setFileName(path);
    // The file is known to exist here; a damaged file raises from open.
    ctx.ClientDataSet_XML.open();
    return true;
}

void CloseLocalSet(TransferContext& ctx) {
    DataSet& set = ctx.ClientDataSet_XML;
    // The transfer only reads the local files: closing never writes them back.
    set.setFileName(QString());
    set.close();
    // Filter and index are reset so the next file starts unfiltered and unsorted.
    set.setFiltered(false);
    set.setFilter(QString());
    set.setIndexFieldNames(QString());
}

namespace {

// One local file into one shop table; the set is closed again whatever happens.
void transferFile(TransferContext& ctx, LocalFile file, const QString& table,
                  const QString& pictureField, const QString& matchColumn, TransferKind kind,
                  const std::function<void(DataSet&)>& prepare = nullptr) {
    // A missing local file makes the step do nothing, and the shop table is not emptied even on a
    // complete run.
    if (!OpenLocalSet(ctx, file))
        return;
    // Any exception closes the shared set before it propagates.
    try {
        if (prepare)
            prepare(ctx.ClientDataSet_XML);
        DataSetTransfer(ctx, ctx.ClientDataSet_XML, table, pictureField, matchColumn, kind);
    } catch (...) {
        CloseLocalSet(ctx);
        throw;
    }
    CloseLocalSet(ctx);
}

} // namespace

void Land_Transfer(TransferContext& ctx) {
    // "fahne" is the picture column, and rows are matched by "laendername".
    transferFile(ctx, LocalFile::Countries, QStringLiteral("laender"), QStringLiteral("fahne"),
                 QStringLiteral("laendername"), TransferKind::Countries);
}

void Versandarten(TransferContext& ctx) {
    // DataSetTransfer later replaces this status with the table name.
    ctx.status(QStringLiteral("Versandarten"));
    transferFile(ctx, LocalFile::ShippingMethods, QStringLiteral("versand"), QString(),
                 QStringLiteral("versandart"), TransferKind::ShippingMethods);
}

void Versandkosten(TransferContext& ctx) {
    ctx.status(QStringLiteral("Versandkosten"));
    transferFile(ctx, LocalFile::ShippingCosts, QStringLiteral("nachgewicht"), QString(),
                 QStringLiteral("gewicht"), TransferKind::ShippingCosts);
}

void News_Transfer(TransferContext& ctx) {
    transferFile(ctx, LocalFile::News, QStringLiteral("news"), QStringLiteral("bild"),
                 QStringLiteral("header"), TransferKind::News);
}

void FAQ_Transfer(TransferContext& ctx) {
    // The shop's auto-increment key becomes "z" so that the local group numbers fit in
    // "zaehler".
    ctx.guarded(TransferKind::FaqGroups, [&] {
        const ShopColumns columns =
            ctx.readColumns(TransferKind::FaqGroups, QStringLiteral("faq_gruppe"), ctx.QVTSQL);
        if (!columns.ok)
            throw DataSetError(QStringLiteral("Die Spalten der Tabelle faq_gruppe sind nicht "
                                              "lesbar"));
        // A table that already has "z" has been converted and is left unchanged.
        if (columns.contains(QStringLiteral("z")))
            return;
        // The rename must come first, so that the name "zaehler" is free for the new column added
        // next.
        ctx.exec(TransferKind::FaqGroups, Statement::Other,
                 QStringLiteral("ALTER TABLE faq_gruppe CHANGE zaehler z INT(11) NOT NULL "
                                "AUTO_INCREMENT"));
        ctx.exec(TransferKind::FaqGroups, Statement::Other,
                 QStringLiteral("ALTER TABLE faq_gruppe ADD zaehler INT AFTER z"));
    });
    // Groups are transferred before entries.
    transferFile(ctx, LocalFile::FaqGroups, QStringLiteral("faq_gruppe"), QStringLiteral("bild"),
                 QStringLiteral("bezeichnung"), TransferKind::FaqGroups);
    transferFile(ctx, LocalFile::FaqEntries, QStringLiteral("faq_thema"), QStringLiteral("bild"),
                 QStringLiteral("beschreibung"), TransferKind::FaqEntries);
}

void NewsLetter_Transfer(TransferContext& ctx) {
    // Only addresses changed since the effective date, compared as dates, unless everything
    // is written anew.
    const auto sinceEffectiveDate = [&ctx](DataSet& set) {
        // On a complete run every address goes, unfiltered.
        if (ctx.complete())
            return;
        // The filter compares iupdate with the effective date as text in the application's locale.
        set.setFilter(QStringLiteral("iupdate>='") + ctx.app.locale.dateText(ctx.effectiveDate) +
                      u'\'');
        set.setFiltered(true);
    };
    transferFile(ctx, LocalFile::NewsletterRecipients, QStringLiteral("newsletter"), QString(),
                 QStringLiteral("email"), TransferKind::NewsletterRecipients, sinceEffectiveDate);
    transferFile(ctx, LocalFile::NewsletterExcluded, QStringLiteral("newsletter_not"), QString(),
                 QStringLiteral("email"), TransferKind::NewsletterExcluded, sinceEffectiveDate);
}

void RegisterSideDataSteps(WaWiShopRun& run) {
    run.registerStep(RunStep::Countries, Land_Transfer);
    // Shipping methods are transferred before shipping costs within the one step.
    run.registerStep(RunStep::Shipping, [](TransferContext& ctx) {
        Versandarten(ctx);
        Versandkosten(ctx);
    });
    run.registerStep(RunStep::News, News_Transfer);
    run.registerStep(RunStep::Faq, FAQ_Transfer);
    run.registerStep(RunStep::Newsletter, NewsLetter_Transfer);
}
