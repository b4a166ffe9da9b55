/*
 * Writes the shop rows that follow each written article: its links to further product groups, its
 * quantity prices and its variants. Each step first queues a delete for the article, then queues
 * one insert per source row, all in the lane that run stores in m_lane. The constructor opens four
 * merchandise-management tables for range reads and reads the file of variant property names once
 * per run. The free helpers memoLines, VariantPropertyNames and VariantSlots decide what goes into
 * the five property columns. The step methods are public, but they use the lane of the last run
 * call (0 before any).
 */
#include "transfer/ArticleFollowUps.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "transfer/PictureFiles.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "wawi/QVTQuery.h"

#include <QFile>

namespace {

// Each table is opened by range, so the index set here must match the key values later given to
// SetRange.
std::unique_ptr<TQVTTable> wawiTable(TransferContext& ctx, const QString& name,
                                     const QString& table, const QString& index) {
    auto t = std::make_unique<TQVTTable>(&ctx.wawi, name);
    t->SetTableName(table);
    t->SetIndexName(index);
    t->xOpenByRange = true;
    return t;
}

// Splits memo text. For example, "Größe\r\nFarbe\r\n" splits into ["Größe\r","Farbe\r",""]; the
// CRs are chopped and the trailing empty entry is dropped, giving ["Größe","Farbe"]. An empty text
// returns early, so last() never sees an empty list.
QStringList memoLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // Only one trailing empty entry goes, so "a\n\n" still yields ["a",""].
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A number for the shop: the general format of the locale with "." as decimal point.
QString numberText(const Field& field, const LocaleSettings& locale) {
    // A null field gives a null string rather than a formatted zero.
    if (field.isNull())
        return QString();
    // Only the decimal comma is swapped, so a locale text "12,5" becomes "12.5".
    return ReplaceAll(locale.floatText(field.asFloat()), ",", ".");
}

} // namespace

DataSetError ArticleError(const DataSet& article, const DataSet& vat, const DataSetError& error) {
    QString text = QStringLiteral("Artikel ") +
                   FieldTextOrEmpty(&article, QStringLiteral("Artikelnummer")) +
                   QStringLiteral(": ");
    // A VAT set without fields means the article's VAT code had no row, so the code is named and
    // the original message goes in parentheses.
    if (vat.fieldCount() == 0)
        text += QStringLiteral("kein Umsatzsteuersatz zum Schlüssel ") +
                FieldTextOrEmpty(&article, QStringLiteral("Umsatzsteuer")) + QStringLiteral(" (") +
                error.message() + u')';
    else
        text += error.message();
    return DataSetError(text);
}

QStringList ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The bytes go through TextEncoding::decodeText and are then split like a memo; an unopenable
    // file gives an empty list.
    return memoLines(TextEncoding::decodeText(file.readAll()));
}

QStringList VariantPropertyDefaults(const AppContext& app) {
    QStringList lines = {QStringLiteral("Größe"), QStringLiteral("Farbe")};
    const QString path = app.folders.ProgramDir + QStringLiteral("artikelvarianten.cfg");
    // An existing file replaces both built-in names, even when it is empty.
    if (QFile::exists(path))
        lines = ReadTextLines(path);
    // Padding guarantees indexes 0 to 4; a longer list is kept as it is.
    while (lines.size() < 5)
        lines.append(QString());
    return lines;
}

QStringList VariantPropertyNames(const QStringList& fileLines, const QString& articleConfig,
                                 const QString& groupConfig, const QStringList& defaults) {
    // The article's configuration wins over the group's, which wins over the file. Null means
    // there is no row. The empty string from variantConfig still replaces, so every position then
    // falls back to the defaults.
    QStringList names = fileLines;
    if (!articleConfig.isNull())
        names = memoLines(articleConfig);
    else if (!groupConfig.isNull())
        names = memoLines(groupConfig);
    while (names.size() < 5)
        names.append(QString());
    // After padding and cutting there are exactly five names.
    names = names.mid(0, 5);
    for (int i = 0; i < 5; ++i) {
        // defaults.value gives an empty string where the defaults are shorter than five.
        if (names[i].trimmed().isEmpty())
            names[i] = defaults.value(i);
        // Quotes are removed after the default is filled in, so default names lose them too.
        names[i].remove(u'\'');
        names[i].remove(u'"');
    }
    return names;
}

// Trace for used = {T,F,T,F,T}. Start ["eigen1","","eigen3","","eigen5"]. At k=3 slot 3 takes
// "eigen5", giving ["eigen1","","eigen3","eigen5",""]. At k=1 slot 1 takes "eigen3", and the
// result is ["eigen1","eigen3","","eigen5",""].
QStringList VariantSlots(const bool used[5]) {
    QStringList fieldSlots;
    for (int k = 0; k < 5; ++k)
        fieldSlots.append(used[k] ? QStringLiteral("eigen") + QString::number(k + 1) : QString());
    for (int k = 3; k >= 0; --k) {
        if (fieldSlots[k].isEmpty()) {
            fieldSlots[k] = fieldSlots[k + 1];
            fieldSlots[k + 1].clear();
        }
    }
    return fieldSlots;
}

QString WarehouseStock(TQVTTable& stock, int warehouse, qint64 article, qint64 variant) {
    // SQL_WHERE applies only to this SetRange and is cleared at once, so it cannot leak into a
    // later read. variant < 0 selects the article's own row, the one whose WARE1 is null.
    stock.SQL_WHERE = variant < 0 ? QStringLiteral("WARE1 IS NULL")
                                  : QStringLiteral("WARE1=") + QString::number(variant);
    stock.SetRange({article, warehouse}, {article, warehouse});
    stock.SQL_WHERE.clear();
    // An unopened or empty range gives an empty text, which stockOfVariant passes on unchanged.
    if (!stock.isActive() || stock.isEmpty())
        return QString();
    stock.first();
    return stock.fieldByName(QStringLiteral("Bestand")).asString();
}

ArticleFollowUps::ArticleFollowUps(TransferContext& ctx)
    : m_ctx(ctx),
      m_scales(wawiTable(ctx, QStringLiteral("Tbl_VKStaffel"), QStringLiteral("VK_Staffel.db"),
                         QStringLiteral("ArtikelVkMenge"))),
      m_variants(wawiTable(ctx, QStringLiteral("Tbl_ArtikelEig"), QStringLiteral("Artikel_Eig.DB"),
                           QStringLiteral("X_Artikel"))),
      m_config(wawiTable(ctx, QStringLiteral("Tbl_CFG"), QStringLiteral("Artikel_Var.DB"),
                         QStringLiteral("Ix_Artikel"))),
      m_stock(wawiTable(ctx, QStringLiteral("Tbl_Lager_Artikel"), QStringLiteral("Lagerb.DB"),
                        QStringLiteral("Art_Ort"))) {
    // The file does not change during a run: read once.
    const QString file = ctx.app.client.DataFolder + QStringLiteral("Artikel_eig_CFG.txt");
    // Without the DataFolder check, an empty folder would turn the path into a relative
    // "Artikel_eig_CFG.txt".
    if (!ctx.app.client.DataFolder.isEmpty() && QFile::exists(file))
        m_fileNames = ReadTextLines(file);
    m_defaults = VariantPropertyDefaults(ctx.app);
}

ArticleFollowUps::~ArticleFollowUps() = default;

void ArticleFollowUps::run(const DataSet& article, const DataSet& vat, qint64 linkKey,
                           quint64 lane) {
    // Stored for the execQueued calls of the three steps below.
    m_lane = lane;
    // The article's own key is its first field; group links use linkKey instead.
    const qint64 key = article.field(0).asInteger();
    // Each step runs under its own transfer kind, in the order links, prices, variants.
    m_ctx.guarded(TransferKind::ArticleGroupLinks, [&] { groupLinks(article, linkKey); });
    m_ctx.guarded(TransferKind::QuantityPrices, [&] { quantityPrices(article, vat, key); });
    m_ctx.guarded(TransferKind::Variants, [&] { variants(article, key); });
}

void ArticleFollowUps::groupLinks(const DataSet& article, qint64 linkKey) {
    const TransferKind kind = TransferKind::ArticleGroupLinks;
    const QString k1 = QString::number(linkKey);
    // Only links with stufe 99 are removed; the other levels belong to the group transfer's own
    // delete and insert.
    m_ctx.execQueued(kind, Statement::Remove,
                     QStringLiteral("DELETE from waverbindung WHERE Artikel=") + k1 +
                         QStringLiteral(" and stufe=99"),
                     m_lane, 0);
    QString list = FieldTextOrEmpty(&article, QStringLiteral("Warengruppen")).trimmed();
    if (list.isEmpty())
        return;
    // Semicolons and commas both separate. For example, "12;0" queues one insert for group 12 and
    // counts 0 as skipped.
    list.replace(u';', u',');
    for (const QString& part : list.split(u',')) {
        m_ctx.countRead(kind);
        const qint64 group = TextToInt(part);
        if (group < 1) {
            m_ctx.countSkipped(kind);
            continue;
        }
        m_ctx.execQueued(kind, Statement::Insert,
                         QStringLiteral("INSERT INTO waverbindung (artikel,warengruppe,stufe) "
                                        "values (") +
                             k1 + u',' + QString::number(group) + QStringLiteral(",99)"),
                         m_lane);
    }
}

void ArticleFollowUps::quantityPrices(const DataSet& article, const DataSet& vat, qint64 key) {
    const TransferKind kind = TransferKind::QuantityPrices;
    const QString k2 = QString::number(key);
    // Only rows with kunde<0 are removed: these are the level prices written below, while rows
    // with a real customer stay.
    m_ctx.execQueued(kind, Statement::Remove,
                     QStringLiteral("DELETE FROM sonderpreise WHERE kunde<0 and artikel=") + k2,
                     m_lane, 0);
    // The levels 0 to 5 in one range: in index order they come level by level, each by
    // quantity, as six ranges of one level would give them.
    m_scales->SetRange({key, 0, -1999999999}, {key, 5, 1999999999});
    // If the range cannot be opened, the delete is already queued, so the shop is left without
    // level prices.
    if (!m_scales->isActive())
        return;
    const Field& level = m_scales->fieldByName(QStringLiteral("Preisstufe"));
    const Field& quantity = m_scales->fieldByName(QStringLiteral("Menge"));
    const Field& price = m_scales->fieldByName(QStringLiteral("Preis"));
    for (m_scales->first(); !m_scales->eof(); m_scales->next()) {
        m_ctx.countRead(kind);
        // The level is stored as a negative customer: level 0 gives kunde -1, and level 5 gives
        // kunde -6.
        const int l = int(level.asInteger());
        const QString amount = numberText(quantity, m_ctx.app.locale);
        QString gross;
        try {
            // A pricing error is rethrown with the article number and, where it applies, the
            // missing VAT code.
            gross = PriceText(m_ctx.app, article, vat, l, price.asFloat());
        } catch (const DataSetError& e) {
            throw ArticleError(article, vat, e);
        }
        m_ctx.execQueued(
            kind, Statement::Insert,
            QStringLiteral("insert into sonderpreise (kunde,artikel,menge,preis) values (") +
                QString::number(-(l + 1)) + u',' + k2 + u',' +
                ShopNumberLiteral(amount, m_ctx.backslashMode()) + u',' +
                ShopNumberLiteral(gross, m_ctx.backslashMode()) + u')',
            m_lane);
    }
}

QString ArticleFollowUps::variantConfig(const QString& indexName, qint64 value) {
    // One table serves both the article index and the group index, so the index is switched before
    // each range.
    m_config->SetIndexName(indexName);
    m_config->SetRange({value}, {value});
    if (!m_config->isActive() || m_config->isEmpty())
        return QString();
    m_config->first();
    const QString text = m_config->fieldByName(QStringLiteral("CFG")).asString();
    // A row with an empty configuration still replaces the names of the file.
    return text.isNull() ? QStringLiteral("") : text;
}

QString ArticleFollowUps::stockOfVariant(qint64 key, const DataSet& variant) {
    const Field& stock = variant.fieldByName(QStringLiteral("bestand"));
    const ClientState& client = m_ctx.app.client;
    // Without warehouse selection or with a warehouse number below 1, the variant's own "bestand"
    // field is used.
    if (!client.WarehouseSelection || client.WarehouseNumber < 1)
        return numberText(stock, m_ctx.app.locale);
    const QString text = WarehouseStock(*m_stock, client.WarehouseNumber, key,
                                        variant.fieldByName(QStringLiteral("id")).asInteger());
    // The warehouse text gets "." as decimal point; an empty text stays empty.
    return text.isEmpty() ? text : ReplaceAll(text, ",", ".");
}

void ArticleFollowUps::variants(const DataSet& article, qint64 key) {
    const TransferKind kind = TransferKind::Variants;
    // The delete is queued even when variants are switched off, so switching them off clears the
    // shop's variants.
    m_ctx.execQueued(kind, Statement::Remove,
                     QStringLiteral("DELETE FROM varianten WHERE artikel=") + QString::number(key),
                     m_lane, 0);
    if (!m_ctx.options.variants)
        return;
    m_variants->SetRange({key}, {key});
    if (!m_variants->isActive() || m_variants->isEmpty())
        return;

    // A null result means the article has no configuration row; only then is the group's row
    // looked up.
    QString articleConfig = variantConfig(QStringLiteral("Ix_Artikel"), key);
    QString groupConfig;
    if (articleConfig.isNull()) {
        const QString group = FieldTextOrEmpty(&article, QStringLiteral("Warengruppe")).trimmed();
        if (!group.isEmpty())
            groupConfig = variantConfig(QStringLiteral("Ix_Waren"), TextToInt(group));
    }
    const QStringList names =
        VariantPropertyNames(m_fileNames, articleConfig, groupConfig, m_defaults);

    DataSet& rows = *m_variants;
    // A first pass over all variants marks which eigen fields any of them fills; both passes
    // rewind with first().
    bool used[5] = {false, false, false, false, false};
    for (rows.first(); !rows.eof(); rows.next()) {
        for (int k = 0; k < 5; ++k) {
            if (!rows.fieldByName(QStringLiteral("eigen") + QString::number(k + 1))
                     .asString()
                     .trimmed()
                     .isEmpty())
                used[k] = true;
        }
    }
    // The slot list is computed once and holds for every variant of the article.
    const QStringList fieldSlots = VariantSlots(used);
    const BackslashMode mode = m_ctx.backslashMode();
    for (rows.first(); !rows.eof(); rows.next()) {
        m_ctx.countRead(kind);
        QString sql = QStringLiteral(
            "insert into varianten (id,artikel,ean,eigen1,eigen2,eigen3,eigen4,eigen5,bestand,vk,"
            "aufpreis,bild_klein,bild_gross,bild3_gross,bild4_gross,bild5_gross,bild6_gross,"
            "bild7_gross,bild8_gross,bild9_gross,bild10_gross,eigen1_5,eigen2_5,eigen3_5,"
            "eigen4_5,eigen5_5) values (");
        // Values follow the order of the column list above; each value after the ean starts with
        // its own comma.
        sql += QString::number(rows.fieldByName(QStringLiteral("id")).asInteger()) + u',';
        sql += QString::number(rows.fieldByName(QStringLiteral("artikel")).asInteger()) + u',';
        sql += SqlQuoted(rows.fieldByName(QStringLiteral("ean")).asString(), mode);
        sql += GetEigenschaften(rows, fieldSlots, mode);
        sql += u',' + ShopNumberLiteral(stockOfVariant(key, rows), mode);
        sql +=
            u',' + ShopNumberLiteral(
                       numberText(rows.fieldByName(QStringLiteral("vk")), m_ctx.app.locale), mode);
        sql += rows.fieldByName(QStringLiteral("Aufpreise")).asBoolean() ? QStringLiteral(",1")
                                                                         : QStringLiteral(",0");
        // All ten picture columns always get a value: empty when pictures are off or the row has
        // no such field.
        for (int k = 1; k <= 10; ++k) {
            QString reference;
            if (m_ctx.options.pictures) {
                if (const Field* picture =
                        rows.findField(QStringLiteral("Bild") + QString::number(k)))
                    reference = PictureReference(m_ctx.app, picture->asString());
            }
            sql += u',' + SqlQuoted(reference, mode);
        }
        // The five names fill eigen1_5 to eigen5_5; names always holds exactly five.
        for (const QString& name : names)
            sql += u',' + SqlQuoted(name, mode);
        m_ctx.execQueued(kind, Statement::Insert, sql + u')', m_lane);
    }
}
