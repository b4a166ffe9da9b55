#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DataSet;
class TQVTTable;
class TransferContext;

// One quantity price ("VK_Staffel.db") with the values its shop row is made of. A value that
// could not be read leaves error set: the row fails where it is written.
struct ScaleRow {
    int level = 0;
    bool quantityNull = true;
    double quantity = 0;
    double price = 0;
    QString error;
};

// One variant ("Artikel_Eig.DB"). propertyError: reading eigen1 ... eigen5 failed, which every
// variant of the article needs before the first is written; error: another value failed.
struct VariantRow {
    qint64 id = 0;
    qint64 article = 0;
    QString ean;
    QStringList properties; // eigen1 ... eigen5; blank ones at the end left out
    bool stockNull = true;
    double stock = 0;
    bool priceNull = true;
    double price = 0;
    bool surcharge = false;
    QStringList pictures; // Bild1 ... Bild10 when pictures go; blank ones at the end left out
    bool propertyError = false;
    QString error;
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
    const std::vector<ScaleRow>& scales(qint64 article);
    // The variants, by id. Valid until the next call.
    const std::vector<VariantRow>& variants(qint64 article);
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
    // Shares equal texts between rows held ahead.
    QString shared(const QString& text);

    TransferContext& m_ctx;
    int m_limit = 0; // rows a range read gives at most; 0: no limit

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
    QHash<qint64, std::vector<ScaleRow>> m_scales;
    QHash<qint64, std::vector<VariantRow>> m_variants;
    QHash<qint64, QString> m_articleConfig;
    QHash<qint64, QString> m_groupConfig;
    QHash<StockKey, QString> m_stock;
    QSet<QString> m_texts;
};

// The stock of an article (variant: its id; none: -1) in the chosen warehouse from
// "Lagerb.DB"; empty when the warehouse holds no row for it.
QString WarehouseStock(TQVTTable& stock, int warehouse, qint64 article, qint64 variant);
