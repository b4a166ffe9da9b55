/*
 * Supplies the follow-up rows of articles (quantity prices, variants, variant configurations and
 * warehouse stock) either from a per-article range read or from tables read whole once by
 * readAhead. Each lookup serves from memory only when its read-ahead succeeded; otherwise it falls
 * back to the range table built in the constructor. Read-ahead rows are filtered with the bounds
 * of the range read and cut at the same row limit. ArticleRows keeps them as one contiguous slice
 * per article and rejects a table that does not come ordered by article. Variant texts are
 * numbered in one shared list, so a number means something only with the list it came from.
 */
#include "transfer/catalogue/FollowUpRows.h"

#include "transfer/TransferContext.h"
#include "wawi/QVTQuery.h"

#include <limits>

namespace {

// Key used in the read-ahead stock map for a null WARE1, the article's own stock; stock() maps any
// negative variant to it.
constexpr qint64 kNoVariant = std::numeric_limits<qint64>::min();

// Builds a table for per-article reads: xOpenByRange is set so that it is read through SetRange on
// the given index.
std::unique_ptr<TQVTTable> rangeTable(TransferContext& ctx, const QString& name,
                                      const QString& table, const QString& index) {
    auto t = std::make_unique<TQVTTable>(&ctx.wawi, name);
    t->SetTableName(table);
    t->SetIndexName(index);
    t->xOpenByRange = true;
    return t;
}

// What "BETWEEN low AND high" on the field lets through.
bool between(const Field& field, double low, double high) {
    // A null field fails, as NULL fails BETWEEN in SQL; both bounds are inclusive.
    if (field.isNull())
        return false;
    const double value = field.asFloat();
    return value >= low && value <= high;
}

// On a DataSetError the fields read so far stay set and the message goes into error, so the
// failure shows where the row is written instead of stopping the read.
ScaleRow scaleRow(const Field& level, const Field& quantity, const Field& price) {
    ScaleRow row;
    try {
        row.level = int(level.asInteger());
        row.quantityNull = quantity.isNull();
        if (!row.quantityNull)
            row.quantity = quantity.asFloat();
        row.price = price.asFloat();
    } catch (const DataSetError& e) {
        row.error = e.message();
    }
    return row;
}

// With a warehouse chosen, stock comes from Lagerb.DB and the variants' own stock column is
// skipped.
bool warehouseChosen(const TransferContext& ctx) {
    return ctx.app.client.WarehouseSelection && ctx.app.client.WarehouseNumber >= 1;
}

} // namespace

// A new slice starts whenever the article changes or none is open. The old slice is closed into
// the index first, and meeting an article already indexed means its rows are not contiguous, so
// false. Rows past limit are dropped but still return true, as a range read cut at the row limit
// would; e.g. with limit 2, rows a, a, a store two rows for a.
template <class Row> bool ArticleRows<Row>::add(qint64 article, Row&& row, int limit) {
    if (m_current.count == 0 || article != m_article) {
        close();
        if (m_index.contains(article))
            return false;
        m_article = article;
        m_current = Slice{quint32(m_rows.size()), 0};
    }
    if (limit > 0 && m_current.count >= quint32(limit))
        return true;
    m_rows.push_back(std::move(row));
    ++m_current.count;
    return true;
}

// Only slices holding rows enter the index, so of() finds nothing for an article without rows.
template <class Row> void ArticleRows<Row>::close() {
    if (m_current.count > 0)
        m_index.insert(m_article, m_current);
    m_current = Slice();
}

// shrink_to_fit may move the rows, so spans must only be taken after finish.
template <class Row> void ArticleRows<Row>::finish() {
    close();
    m_rows.shrink_to_fit();
}

// The span points into m_rows, so it stays valid until clear; an unknown article gives an empty
// span.
template <class Row> RowSpan<Row> ArticleRows<Row>::of(qint64 article) const {
    const auto it = m_index.constFind(article);
    if (it == m_index.constEnd())
        return {};
    return {m_rows.data() + it->first, it->count};
}

// Assigning fresh containers instead of calling clear also gives back their memory.
template <class Row> void ArticleRows<Row>::clear() {
    m_rows = std::vector<Row>();
    m_index = QHash<qint64, Slice>();
    m_current = Slice();
}

// Each range table opens on the index whose key its lookups range over; clearTexts puts the null
// text at number 0 before any row is numbered.
FollowUpRows::FollowUpRows(TransferContext& ctx)
    : m_ctx(ctx),
      m_scaleTable(rangeTable(ctx, QStringLiteral("Tbl_VKStaffel"), QStringLiteral("VK_Staffel.db"),
                              QStringLiteral("ArtikelVkMenge"))),
      m_variantTable(rangeTable(ctx, QStringLiteral("Tbl_ArtikelEig"),
                                QStringLiteral("Artikel_Eig.DB"), QStringLiteral("X_Artikel"))),
      m_configTable(rangeTable(ctx, QStringLiteral("Tbl_CFG"), QStringLiteral("Artikel_Var.DB"),
                               QStringLiteral("Ix_Artikel"))),
      m_stockTable(rangeTable(ctx, QStringLiteral("Tbl_Lager_Artikel"), QStringLiteral("Lagerb.DB"),
                              QStringLiteral("Art_Ort"))) {
    clearTexts();
}

FollowUpRows::~FollowUpRows() = default;

void FollowUpRows::readAhead() {
    // A range read gives the connection's row limit at most; so does each article here.
    m_limit = m_ctx.wawi.xMaxRecords > 0 ? m_ctx.wawi.xMaxRecords : 0;
    m_scalesAhead = readScales();
    // Each read returns whether its table is now held; false leaves that lookup on per-article
    // reads.
    if (m_ctx.options.variants) {
        m_variantsAhead = readVariants();
        m_articleConfigAhead = readConfig(QStringLiteral("Ix_Artikel"), &m_articleConfig);
        m_groupConfigAhead = readConfig(QStringLiteral("Ix_Waren"), &m_groupConfig);
    }
    if (warehouseChosen(m_ctx))
        m_stockAhead = readStock();
    // The numbers of the texts are not looked up any more.
    m_textNumbers = QHash<QString, quint32>();
}

// Counts the held tables, 0 to 5.
int FollowUpRows::tablesAhead() const {
    return int(m_scalesAhead) + int(m_variantsAhead) + int(m_articleConfigAhead) +
           int(m_groupConfigAhead) + int(m_stockAhead);
}

// Opens the whole table forward-only with no row limit. Returns null when it cannot open or its
// index has fewer key fields than keyFields, the fields the caller filters by; callers take null
// as "read per article".
std::unique_ptr<TQVTTable> FollowUpRows::openWhole(const QString& name, const QString& table,
                                                   const QString& index, int keyFields) {
    auto t = std::make_unique<TQVTTable>(&m_ctx.wawi, name);
    t->SetTableName(table);
    t->SetIndexName(index);
    t->xForwardOnly = true; // a page held at a time
    t->xMaxRecords = -1;    // the whole table
    t->Open();
    // Without the index's fields its order and ranges are not those of the range reads.
    if (!t->isActive() ||
        t->IndexKeyFields(false).split(u',', Qt::SkipEmptyParts).size() < keyFields)
        return nullptr;
    return t;
}

void FollowUpRows::pumpNow() {
    // Long tables: the window stays answering while they are read.
    if (++m_rowsRead % 4096 == 0)
        m_ctx.processMessages();
}

// A null text gets 0, which text() maps back to null; an empty but non-null text gets its own
// number. Equal texts share one: with a fresh list, "rot" gets 1, "blau" 2, and "rot" again 1.
quint32 FollowUpRows::textNumber(const QString& text) {
    if (text.isNull())
        return 0;
    const auto it = m_textNumbers.constFind(text);
    if (it != m_textNumbers.constEnd())
        return *it;
    const quint32 number = quint32(m_texts.size());
    m_texts.append(text);
    m_textNumbers.insert(text, number);
    return number;
}

// Leaves only the null text at 0, so numbering restarts at 1.
void FollowUpRows::clearTexts() {
    m_texts = QStringList{QString()};
    m_textNumbers.clear();
}

// --- Quantity prices.

bool FollowUpRows::readScales() {
    try {
        const std::unique_ptr<TQVTTable> t =
            openWhole(QStringLiteral("Tbl_VKStaffel"), QStringLiteral("VK_Staffel.db"),
                      QStringLiteral("ArtikelVkMenge"), 3);
        if (!t)
            return false;
        // The first three key fields of ArtikelVkMenge are the article, the level and the
        // quantity, the same order as the range in scales(); openWhole guaranteed there are at
        // least three.
        const QStringList keys = t->IndexKeyFields(false).split(u',');
        const Field& article = t->fieldByName(keys[0].trimmed());
        const Field& levelKey = t->fieldByName(keys[1].trimmed());
        const Field& quantityKey = t->fieldByName(keys[2].trimmed());
        const Field& level = t->fieldByName(QStringLiteral("Preisstufe"));
        const Field& quantity = t->fieldByName(QStringLiteral("Menge"));
        const Field& price = t->fieldByName(QStringLiteral("Preis"));
        for (t->first(); !t->eof(); t->next()) {
            pumpNow();
            // The range of the per-article read: levels 0 to 5, any quantity.
            if (article.isNull() || !between(levelKey, 0, 5) ||
                !between(quantityKey, -1999999999, 1999999999))
                continue;
            // An article met again after others means the table is not ordered by article;
            // everything read is dropped and scales() falls back to range reads.
            if (!m_scales.add(article.asInteger(), scaleRow(level, quantity, price), m_limit)) {
                m_scales.clear();
                return false;
            }
        }
        m_scales.finish();
        return true;
    } catch (const DataSetError&) {
        m_scales.clear();
        return false;
    }
}

// Without read-ahead the rows go into m_scaleBuffer, which the next call clears; the returned span
// points into it.
RowSpan<ScaleRow> FollowUpRows::scales(qint64 article) {
    if (m_scalesAhead)
        return m_scales.of(article);
    m_scaleBuffer.clear();
    TQVTTable& t = *m_scaleTable;
    // The levels 0 to 5 in one range: in index order they come level by level, each by
    // quantity, as six ranges of one level would give them.
    t.SetRange({article, 0, -1999999999}, {article, 5, 1999999999});
    // A table not active after SetRange gives no rows.
    if (!t.isActive())
        return {};
    const Field& level = t.fieldByName(QStringLiteral("Preisstufe"));
    const Field& quantity = t.fieldByName(QStringLiteral("Menge"));
    const Field& price = t.fieldByName(QStringLiteral("Preis"));
    for (t.first(); !t.eof(); t.next())
        m_scaleBuffer.push_back(scaleRow(level, quantity, price));
    return {m_scaleBuffer.data(), m_scaleBuffer.size()};
}

// --- Variants.

VariantRow FollowUpRows::variantRow(const DataSet& rows) {
    VariantRow row;
    // In the order the shop row reads them, so the first value that fails is the one named.
    try {
        for (int k = 0; k < 5; ++k)
            row.properties[k] = textNumber(
                rows.fieldByName(QStringLiteral("eigen") + QString::number(k + 1)).asString());
    } catch (const DataSetError& e) {
        // id, article and the rest keep their defaults; the row is still returned so the writer
        // meets the failure.
        row.propertyError = true;
        row.error = e.message();
        return row;
    }
    try {
        row.id = rows.fieldByName(QStringLiteral("id")).asInteger();
        row.article = rows.fieldByName(QStringLiteral("artikel")).asInteger();
        row.ean = rows.fieldByName(QStringLiteral("ean")).asString();
        const Field& stock = rows.fieldByName(QStringLiteral("bestand"));
        // With a warehouse chosen, stockNull stays true and stock() supplies the value instead.
        if (!warehouseChosen(m_ctx)) {
            row.stockNull = stock.isNull();
            if (!row.stockNull)
                row.stock = stock.asFloat();
        }
        const Field& price = rows.fieldByName(QStringLiteral("vk"));
        row.priceNull = price.isNull();
        if (!row.priceNull)
            row.price = price.asFloat();
        row.surcharge = rows.fieldByName(QStringLiteral("Aufpreise")).asBoolean();
        if (m_ctx.options.pictures) {
            for (int k = 0; k < 10; ++k) {
                // findField lets a table lacking some BildN column through; that picture's number
                // stays 0, the null text.
                if (const Field* picture =
                        rows.findField(QStringLiteral("Bild") + QString::number(k + 1)))
                    row.pictures[k] = textNumber(picture->asString());
            }
        }
    } catch (const DataSetError& e) {
        // Fields read before the failure keep their values.
        row.error = e.message();
    }
    return row;
}

bool FollowUpRows::readVariants() {
    try {
        const std::unique_ptr<TQVTTable> t =
            openWhole(QStringLiteral("Tbl_ArtikelEig"), QStringLiteral("Artikel_Eig.DB"),
                      QStringLiteral("X_Artikel"), 1);
        if (!t)
            return false;
        const Field& article =
            t->fieldByName(t->IndexKeyFields(false).section(u',', 0, 0).trimmed());
        for (t->first(); !t->eof(); t->next()) {
            pumpNow();
            if (article.isNull())
                continue;
            // The texts are dropped as well, since their numbers belong to rows now discarded.
            if (!m_variants.add(article.asInteger(), variantRow(*t), m_limit)) {
                m_variants.clear();
                clearTexts();
                return false;
            }
        }
        m_variants.finish();
        return true;
    } catch (const DataSetError&) {
        m_variants.clear();
        clearTexts();
        return false;
    }
}

RowSpan<VariantRow> FollowUpRows::variants(qint64 article) {
    if (m_variantsAhead)
        return m_variants.of(article);
    m_variantBuffer.clear();
    // Each per-article call restarts the text list, so numbers from an earlier call's rows no
    // longer fit.
    clearTexts();
    TQVTTable& t = *m_variantTable;
    t.SetRange({article}, {article});
    if (!t.isActive() || t.isEmpty())
        return {};
    for (t.first(); !t.eof(); t.next())
        m_variantBuffer.push_back(variantRow(t));
    return {m_variantBuffer.data(), m_variantBuffer.size()};
}

// --- Variant configurations.

bool FollowUpRows::readConfig(const QString& index, QHash<qint64, QString>* texts) {
    try {
        const std::unique_ptr<TQVTTable> t =
            openWhole(QStringLiteral("Tbl_CFG"), QStringLiteral("Artikel_Var.DB"), index, 1);
        if (!t)
            return false;
        const Field& key = t->fieldByName(t->IndexKeyFields(false).section(u',', 0, 0).trimmed());
        const Field& config = t->fieldByName(QStringLiteral("CFG"));
        for (t->first(); !t->eof(); t->next()) {
            pumpNow();
            if (key.isNull())
                continue;
            const qint64 value = key.asInteger();
            if (texts->contains(value))
                continue; // the range read takes its first row
            const QString text = config.asString();
            // A null text is stored as empty so that value() on a missing key, a null QString,
            // stays distinct from a row without text.
            texts->insert(value, text.isNull() ? QStringLiteral("") : text);
        }
        return true;
    } catch (const DataSetError&) {
        // Each index fills its own hash, so a failure empties only that one.
        texts->clear();
        return false;
    }
}

// The one config table serves both indexes, so its index is switched before each range.
QString FollowUpRows::configOf(const QString& index, qint64 value) {
    TQVTTable& t = *m_configTable;
    t.SetIndexName(index);
    t.SetRange({value}, {value});
    if (!t.isActive() || t.isEmpty())
        return QString();
    t.first();
    const QString text = t.fieldByName(QStringLiteral("CFG")).asString();
    // A row with an empty configuration still replaces the names of the file.
    return text.isNull() ? QStringLiteral("") : text;
}

QString FollowUpRows::articleConfig(qint64 article) {
    // A missing key gives a null QString from value(), as a missing row does in configOf.
    if (m_articleConfigAhead)
        return m_articleConfig.value(article);
    return configOf(QStringLiteral("Ix_Artikel"), article);
}

QString FollowUpRows::groupConfig(qint64 group) {
    if (m_groupConfigAhead)
        return m_groupConfig.value(group);
    return configOf(QStringLiteral("Ix_Waren"), group);
}

// --- Warehouse stock.

bool FollowUpRows::readStock() {
    try {
        const std::unique_ptr<TQVTTable> t =
            openWhole(QStringLiteral("Tbl_Lager_Artikel"), QStringLiteral("Lagerb.DB"),
                      QStringLiteral("Art_Ort"), 2);
        if (!t)
            return false;
        const QStringList keys = t->IndexKeyFields(false).split(u',');
        const Field& article = t->fieldByName(keys[0].trimmed());
        const Field& warehouse = t->fieldByName(keys[1].trimmed());
        const Field& variant = t->fieldByName(QStringLiteral("WARE1"));
        const Field& stock = t->fieldByName(QStringLiteral("Bestand"));
        // Only rows of the chosen warehouse are kept; readAhead calls this only with a warehouse
        // chosen.
        const qint64 chosen = m_ctx.app.client.WarehouseNumber;
        for (t->first(); !t->eof(); t->next()) {
            pumpNow();
            if (article.isNull() || warehouse.isNull() || warehouse.asInteger() != chosen)
                continue;
            const StockKey key(article.asInteger(),
                               variant.isNull() ? kNoVariant : variant.asInteger());
            // A null WARE1 is stored under kNoVariant, the key stock() uses for negative variants.
            if (!m_stock.contains(key)) // the range read takes its first row
                m_stock.insert(key, stock.asString());
        }
        return true;
    } catch (const DataSetError&) {
        m_stock.clear();
        return false;
    }
}

QString FollowUpRows::stock(qint64 article, qint64 variant) {
    // A negative variant means the article itself.
    if (m_stockAhead)
        return m_stock.value(StockKey(article, variant < 0 ? kNoVariant : variant));
    return WarehouseStock(*m_stockTable, m_ctx.app.client.WarehouseNumber, article, variant);
}

QString WarehouseStock(TQVTTable& stock, int warehouse, qint64 article, qint64 variant) {
    // A negative variant selects the row without WARE1. The filter is set for the read SetRange
    // makes and cleared right after, so later reads on this table are not filtered by it.
    stock.SQL_WHERE = variant < 0 ? QStringLiteral("WARE1 IS NULL")
                                  : QStringLiteral("WARE1=") + QString::number(variant);
    stock.SetRange({article, warehouse}, {article, warehouse});
    stock.SQL_WHERE.clear();
    // No row gives a null string; otherwise only the first row's Bestand is returned.
    if (!stock.isActive() || stock.isEmpty())
        return QString();
    stock.first();
    return stock.fieldByName(QStringLiteral("Bestand")).asString();
}
