#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class DataSet;
class TQVTTable;
class TransferContext;

// One quantity price ("VK_Staffel.db") with the values its shop row is made of. A value that
// could not be read leaves error set: the row fails where it is written.
struct ScaleRow {
    double quantity = 0;
    double price = 0;
    int level = 0;
    bool quantityNull = true;
    QString error;
};

// One variant ("Artikel_Eig.DB"). Its property and picture texts are numbers of
// FollowUpRows::text (0: none), so that rows share the texts they repeat. propertyError:
// reading eigen1 ... eigen5 failed, which every variant of the article needs before the first
// is written; error: another value failed.
struct VariantRow {
    qint64 id = 0;
    qint64 article = 0;
    double stock = 0;
    double price = 0;
    QString ean;
    QString error;
    std::array<quint32, 5> properties{}; // eigen1 ... eigen5
    std::array<quint32, 10> pictures{};  // Bild1 ... Bild10, read only when pictures go
    bool stockNull = true;
    bool priceNull = true;
    bool surcharge = false;
    bool propertyError = false;
};

// The rows of one article within rows held for many.
template <class Row> class RowSpan {
public:
    RowSpan() = default;
    RowSpan(const Row* first, size_t count) : m_first(first), m_count(count) {}
    const Row* begin() const { return m_first; }
    const Row* end() const { return m_first + m_count; }
    bool empty() const { return m_count == 0; }
    size_t size() const { return m_count; }

private:
    const Row* m_first = nullptr;
    size_t m_count = 0;
};

// Rows of many articles, those of one article after each other, in the order they came.
template <class Row> class ArticleRows {
public:
    // False when the article's rows came before, apart from these: not an order by article.
    bool add(qint64 article, Row&& row, int limit);
    // After the last add.
    void finish();
    RowSpan<Row> of(qint64 article) const;
    void clear();

private:
    struct Slice {
        quint32 first = 0;
        quint32 count = 0;
    };
    void close();
    std::vector<Row> m_rows;
    QHash<qint64, Slice> m_index;
    qint64 m_article = 0;
    Slice m_current;
};

// The rows of the merchandise-management tables the follow-ups of an article read: quantity
// prices, variants, variant configurations and warehouse stock. Each comes from a range read
// of the article, or -- once readAhead ran -- from the whole table read front to back in index
// order at the start and kept in a compact form, so that a run over many articles does not
// ask the server three or four times per article. Either way the rows of an article and their
// order are those of the range read. A table that cannot be read ahead is read per article,
// with that read's errors.
class FollowUpRows {
public:
    explicit FollowUpRows(TransferContext& ctx);
    ~FollowUpRows();
    FollowUpRows(const FollowUpRows&) = delete;
    FollowUpRows& operator=(const FollowUpRows&) = delete;

    // Reads the tables this run's follow-ups need: quantity prices always, variants and their
    // configurations with variants, stock with a chosen warehouse.
    void readAhead();
    // How many tables are held read ahead (tests and figures).
    int tablesAhead() const;

    // The quantity prices of levels 0 to 5, level by level, each by quantity. Valid until the
    // next call.
    RowSpan<ScaleRow> scales(qint64 article);
    // The variants, by id. Valid (with their texts) until the next call.
    RowSpan<VariantRow> variants(qint64 article);
    // A text of a variant row; null for 0.
    const QString& text(quint32 number) const { return m_texts.at(number); }
    // The configuration text of the article's own row ("Ix_Artikel") or of a group's row
    // ("Ix_Waren"): null when there is no row, empty (not null) for a row without text.
    QString articleConfig(qint64 article);
    QString groupConfig(qint64 group);
    // The stock of the article (variant < 0) or of a variant in the chosen warehouse; empty
    // when the warehouse holds no row for it.
    QString stock(qint64 article, qint64 variant);

private:
    using StockKey = QPair<qint64, qint64>; // article, variant (kNoVariant: the article itself)

    std::unique_ptr<TQVTTable> openWhole(const QString& name, const QString& table,
                                         const QString& index, int keyFields);
    bool readScales();
    bool readVariants();
    bool readConfig(const QString& index, QHash<qint64, QString>* texts);
    bool readStock();
    QString configOf(const QString& index, qint64 value);
    VariantRow variantRow(const DataSet& rows);
    void pumpNow();
    // The number of a text, the same for equal texts.
    quint32 textNumber(const QString& text);
    void clearTexts();

    TransferContext& m_ctx;
    int m_limit = 0; // rows a range read gives at most; 0: no limit
    int m_rowsRead = 0;

    // Range reads per article.
    std::unique_ptr<TQVTTable> m_scaleTable;   // Tbl_VKStaffel
    std::unique_ptr<TQVTTable> m_variantTable; // Tbl_ArtikelEig
    std::unique_ptr<TQVTTable> m_configTable;  // Tbl_CFG
    std::unique_ptr<TQVTTable> m_stockTable;   // Tbl_Lager_Artikel
    std::vector<ScaleRow> m_scaleBuffer;
    std::vector<VariantRow> m_variantBuffer;

    // Read ahead.
    bool m_scalesAhead = false;
    bool m_variantsAhead = false;
    bool m_articleConfigAhead = false;
    bool m_groupConfigAhead = false;
    bool m_stockAhead = false;
    ArticleRows<ScaleRow> m_scales;
    ArticleRows<VariantRow> m_variants;
    QHash<qint64, QString> m_articleConfig;
    QHash<qint64, QString> m_groupConfig;
    QHash<StockKey, QString> m_stock;
    QStringList m_texts; // of the variants; the first is null
    QHash<QString, quint32> m_textNumbers;
};

// The stock of an article (variant: its id; none: -1) in the chosen warehouse from
// "Lagerb.DB"; empty when the warehouse holds no row for it.
QString WarehouseStock(TQVTTable& stock, int warehouse, qint64 article, qint64 variant);
