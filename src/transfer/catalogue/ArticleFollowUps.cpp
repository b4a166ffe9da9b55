/*
 * Builds, for each article the transfer writes, the SQL the shop needs afterwards: for its group
 * links, quantity prices and variants, a delete followed by fresh inserts. The statements are
 * collected in m_pending and returned by build without being sent. SendFollowUps queues them in
 * the article's lane once the article row was written; DropFollowUps counts their inserts as
 * skipped when it was not. The constructor reads the property-name file and the defaults once per
 * run, and prepare decides before the first article whether FollowUpRows reads its tables ahead.
 */
#include "transfer/catalogue/ArticleFollowUps.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/catalogue/PictureFiles.h"

#include <QFile>

#include <utility>

namespace {

// Shared by every instance; setReadAheadFrom swaps it and returns the old value.
int g_readAheadFrom = 1000;

// Empty text gives no lines at all, since split would otherwise return one empty line.
QStringList memoLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // Drops only one trailing empty line: "a\r\nb\r\n" gives ["a","b"], while "a\n\n" gives
    // ["a",""]. The list is never empty here because the text was not empty.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A number for the shop: the general format of the locale with "." as decimal point.
QString numberText(bool isNull, double value, const LocaleSettings& locale) {
    if (isNull)
        return QString();
    // Example: a locale text of "3,5" becomes "3.5"; a null value gives a null string.
    return ReplaceAll(locale.floatText(value), ",", ".");
}

// The properties of a variant in the shop's five property columns: null where the slot's field
// is blank.
QString propertyValues(const FollowUpRows& rows, const VariantRow& row,
                       const QStringList& fieldSlots, BackslashMode mode) {
    // One item per slot, each led by a comma, so the result follows the ean directly in the
    // statement, e.g. ",'rot',null,null,null,null".
    QString out;
    for (const QString& slot : fieldSlots) {
        QString item = QStringLiteral("null");
        if (!slot.isEmpty()) {
            // A slot such as "eigen3" gives mid(5) = "3", so it reads property index 2 of the row.
            const QString& text = rows.text(row.properties[slot.mid(5).toInt() - 1]);
            if (!text.trimmed().isEmpty())
                item = SqlQuoted(text, mode);
        }
        out += u',' + item;
    }
    return out;
}

} // namespace

// An empty vat set means the article's VAT code matched no row in the VAT table.
void RaiseArticleError(const DataSet& article, const DataSet& vat, const DataSetError& error) {
    const QString head = QStringLiteral("Artikel ") +
                         FieldTextOrEmpty(&article, QStringLiteral("Artikelnummer")) +
                         QStringLiteral(": ");
    // The missing row is what the merchant can mend; the field the price rule did not find in
    // the stand-in for it is nothing he could act on.
    if (vat.fieldCount() == 0)
        throw TransferDataError(head + QStringLiteral("kein Umsatzsteuersatz zum Schlüssel ") +
                                FieldTextOrEmpty(&article, QStringLiteral("Umsatzsteuer")));
    throw DataSetError(head + error.message());
}

QStringList ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return memoLines(TextEncoding::decodeText(file.readAll()));
}

QStringList VariantPropertyDefaults(const AppContext& app) {
    // When the file exists its lines replace both built-in names entirely; a file with more than
    // five lines keeps them all.
    QStringList lines = {QStringLiteral("Größe"), QStringLiteral("Farbe")};
    const QString path = app.folders.ProgramDir + QStringLiteral("artikelvarianten.cfg");
    if (QFile::exists(path))
        lines = ReadTextLines(path);
    while (lines.size() < 5)
        lines.append(QString());
    return lines;
}

QStringList VariantPropertyNames(const QStringList& fileLines, const QString& articleConfig,
                                 const QString& groupConfig, const QStringList& defaults) {
    // An article config that is empty but not null still takes precedence and yields no lines, so
    // all five names then come from the defaults.
    QStringList names = fileLines;
    if (!articleConfig.isNull())
        names = memoLines(articleConfig);
    else if (!groupConfig.isNull())
        names = memoLines(groupConfig);
    while (names.size() < 5)
        names.append(QString());
    // Padding to five first means mid(0, 5) always leaves exactly five entries.
    names = names.mid(0, 5);
    for (int i = 0; i < 5; ++i) {
        // defaults.value(i) gives an empty string when the defaults are shorter than i + 1.
        if (names[i].trimmed().isEmpty())
            names[i] = defaults.value(i);
        names[i].remove(u'\'');
        names[i].remove(u'"');
    }
    return names;
}

// Example: used {F,F,T,F,F} starts as ["","","eigen3","",""]; the pass from k = 3 down moves
// "eigen3" to slot 1 and then slot 0, giving ["eigen3","","","",""].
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

int ArticleFollowUps::setReadAheadFrom(int articles) {
    return std::exchange(g_readAheadFrom, articles);
}

ArticleFollowUps::ArticleFollowUps(TransferContext& ctx) : m_ctx(ctx), m_rows(ctx) {
    // The file does not change during a run: read once.
    const QString file = ctx.app.client.DataFolder + QStringLiteral("Artikel_eig_CFG.txt");
    // With no data folder, m_fileNames stays empty and the names fall back to article, group or
    // default values.
    if (!ctx.app.client.DataFolder.isEmpty() && QFile::exists(file))
        m_fileNames = ReadTextLines(file);
    m_defaults = VariantPropertyDefaults(ctx.app);
}

ArticleFollowUps::~ArticleFollowUps() = default;

void ArticleFollowUps::prepare(int articles) {
    // With the default threshold, 1000 articles read the tables ahead, while 999 read ranges per
    // article.
    if (articles >= g_readAheadFrom)
        m_rows.readAhead();
}

void SendFollowUps(TransferContext& ctx, const FollowUpStatements& statements, quint64 lane,
                   const std::function<void(int code)>& answered) {
    // Every statement of the article shares its lane and the same answered callback.
    for (const FollowUpStatement& s : statements)
        ctx.execQueued(s.kind, s.what, s.sql, lane, s.rows, answered);
}

void DropFollowUps(TransferContext& ctx, const FollowUpStatements& statements) {
    for (const FollowUpStatement& s : statements) {
        // Only inserts are counted, each with its own row count; the deletes were queued with 0
        // rows.
        if (s.what == Statement::Insert)
            ctx.countSkipped(s.kind, s.rows);
    }
}

FollowUpStatements ArticleFollowUps::build(const DataSet& article, const DataSet& vat,
                                           qint64 linkKey) {
    // Cleared first so statements left over by an earlier build that threw are not handed on.
    m_pending.clear();
    const qint64 key = article.field(0).asInteger();
    // Links go under linkKey, the key of the shop row; prices and variants go under the article's
    // own field-0 key.
    m_ctx.guarded(TransferKind::ArticleGroupLinks, [&] { groupLinks(article, linkKey); });
    m_ctx.guarded(TransferKind::QuantityPrices, [&] { quantityPrices(article, vat, key); });
    m_ctx.guarded(TransferKind::Variants, [&] { variants(article, key); });
    // Hands the list back and leaves m_pending empty for the next article.
    return std::exchange(m_pending, {});
}

void ArticleFollowUps::add(TransferKind kind, Statement what, const QString& sql, int rows) {
    m_pending.append({kind, what, sql, rows});
}

void ArticleFollowUps::groupLinks(const DataSet& article, qint64 linkKey) {
    const TransferKind kind = TransferKind::ArticleGroupLinks;
    const QString k1 = QString::number(linkKey);
    // The delete is queued even when the list is empty, so links removed in merchandise management
    // disappear from the shop.
    add(kind, Statement::Remove,
        QStringLiteral("DELETE from waverbindung WHERE Artikel=") + k1 +
            QStringLiteral(" and stufe=99"),
        0);
    QString list = FieldTextOrEmpty(&article, QStringLiteral("Warengruppen")).trimmed();
    if (list.isEmpty())
        return;
    // ";" and "," both separate groups: "12;x;0" counts three reads and inserts only 12; parts
    // below 1 are counted as skipped.
    list.replace(u';', u',');
    for (const QString& part : list.split(u',')) {
        m_ctx.countRead(kind);
        const qint64 group = TextToInt(part);
        if (group < 1) {
            m_ctx.countSkipped(kind);
            continue;
        }
        add(kind, Statement::Insert,
            QStringLiteral("INSERT INTO waverbindung (artikel,warengruppe,stufe) "
                           "values (") +
                k1 + u',' + QString::number(group) + QStringLiteral(",99)"));
    }
}

void ArticleFollowUps::quantityPrices(const DataSet& article, const DataSet& vat, qint64 key) {
    const TransferKind kind = TransferKind::QuantityPrices;
    const QString k2 = QString::number(key);
    add(kind, Statement::Remove,
        QStringLiteral("DELETE FROM sonderpreise WHERE kunde<0 and artikel=") + k2, 0);
    for (const ScaleRow& scale : m_rows.scales(key)) {
        m_ctx.countRead(kind);
        if (!scale.error.isNull())
            throw DataSetError(scale.error);
        const QString amount = numberText(scale.quantityNull, scale.quantity, m_ctx.app.locale);
        QString gross;
        try {
            gross = PriceText(m_ctx.app, article, vat, scale.level, scale.price);
        } catch (const DataSetError& e) {
            // Re-raised with the article number, or as a missing-VAT error when vat has no fields.
            RaiseArticleError(article, vat, e);
        }
        add(kind, Statement::Insert,
            QStringLiteral("insert into sonderpreise (kunde,artikel,menge,preis) values (") +
                QString::number(-(scale.level + 1)) + u',' + k2 + u',' +
                ShopNumberLiteral(amount, m_ctx.backslashMode()) + u',' +
                ShopNumberLiteral(gross, m_ctx.backslashMode()) + u')');
    }
}

QString ArticleFollowUps::stockOfVariant(qint64 key, const VariantRow& variant) {
    const ClientState& client = m_ctx.app.client;
    // Without warehouse selection, or with a warehouse number below 1, the variant's own stock
    // field is used.
    if (!client.WarehouseSelection || client.WarehouseNumber < 1)
        return numberText(variant.stockNull, variant.stock, m_ctx.app.locale);
    const QString text = m_rows.stock(key, variant.id);
    // Warehouse stock text gets "." as decimal point; an empty text stays empty.
    return text.isEmpty() ? text : ReplaceAll(text, ",", ".");
}

void ArticleFollowUps::variants(const DataSet& article, qint64 key) {
    const TransferKind kind = TransferKind::Variants;
    // Deleted even when variants are switched off, so turning the option off empties them in the
    // shop.
    add(kind, Statement::Remove,
        QStringLiteral("DELETE FROM varianten WHERE artikel=") + QString::number(key), 0);
    if (!m_ctx.options.variants)
        return;
    const RowSpan<VariantRow> rows = m_rows.variants(key);
    if (rows.empty())
        return;

    QString articleConfig = m_rows.articleConfig(key);
    QString groupConfig;
    // The group config is consulted only when the article has no config of its own.
    if (articleConfig.isNull()) {
        const QString group = FieldTextOrEmpty(&article, QStringLiteral("Warengruppe")).trimmed();
        if (!group.isEmpty())
            groupConfig = m_rows.groupConfig(TextToInt(group));
    }
    const QStringList names =
        VariantPropertyNames(m_fileNames, articleConfig, groupConfig, m_defaults);

    // All rows are scanned before any insert so every variant of the article uses the same slot
    // mapping.
    bool used[5] = {false, false, false, false, false};
    for (const VariantRow& row : rows) {
        if (row.propertyError)
            throw DataSetError(row.error);
        for (int k = 0; k < 5; ++k) {
            if (!m_rows.text(row.properties[k]).trimmed().isEmpty())
                used[k] = true;
        }
    }
    const QStringList fieldSlots = VariantSlots(used);
    const BackslashMode mode = m_ctx.backslashMode();
    for (const VariantRow& row : rows) {
        m_ctx.countRead(kind);
        if (!row.error.isNull())
            throw DataSetError(row.error);
        // 26 columns: id, artikel, ean, five properties, bestand, vk, aufpreis, ten pictures and
        // five names.
        QString sql = QStringLiteral(
            "insert into varianten (id,artikel,ean,eigen1,eigen2,eigen3,eigen4,eigen5,bestand,vk,"
            "aufpreis,bild_klein,bild_gross,bild3_gross,bild4_gross,bild5_gross,bild6_gross,"
            "bild7_gross,bild8_gross,bild9_gross,bild10_gross,eigen1_5,eigen2_5,eigen3_5,"
            "eigen4_5,eigen5_5) values (");
        sql += QString::number(row.id) + u',';
        sql += QString::number(row.article) + u',';
        sql += SqlQuoted(row.ean, mode);
        sql += propertyValues(m_rows, row, fieldSlots, mode);
        sql += u',' + ShopNumberLiteral(stockOfVariant(key, row), mode);
        sql +=
            u',' + ShopNumberLiteral(numberText(row.priceNull, row.price, m_ctx.app.locale), mode);
        sql += row.surcharge ? QStringLiteral(",1") : QStringLiteral(",0");
        for (int k = 0; k < 10; ++k) {
            QString reference;
            // With pictures switched off, each picture column receives a quoted empty reference.
            if (m_ctx.options.pictures)
                reference = PictureReference(m_ctx.app, m_rows.text(row.pictures[k]));
            sql += u',' + SqlQuoted(reference, mode);
        }
        // The article's five property names fill eigen1_5 to eigen5_5, identical for each of its
        // variants.
        for (const QString& name : names)
            sql += u',' + SqlQuoted(name, mode);
        add(kind, Statement::Insert, sql + u')');
    }
}
