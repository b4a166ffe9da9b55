#pragma once

#include "core/DataSetTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class AppContext;
class DataSet;
class TQVTTable;
class TransferContext;

// The text lines of a file as a memo holds them: CR LF or LF ends a line, a final line break
// adds no empty line; UTF-8 or Windows-1252. Empty when the file cannot be read.
QStringList ReadTextLines(const QString& path);

// Memo_ArEig: the default names of the five variant properties, "Größe" and "Farbe" unless
// "artikelvarianten.cfg" in ProgramDir gives others; at least five lines.
QStringList VariantPropertyDefaults(const AppContext& app);

// The five property names of an article's variants: the lines of "Artikel_eig_CFG.txt" in the
// data folder, replaced by the configuration of the article or else of its group; blank
// positions take the defaults; apostrophes and double quotes removed.
QStringList VariantPropertyNames(const QStringList& fileLines, const QString& articleConfig,
                                 const QString& groupConfig, const QStringList& defaults);

// The variant fields ("eigen1" ... "eigen5") that fill the shop's five property columns: the
// fields some variant uses, moved up over unused ones in one pass from the fourth slot to the
// first. used[k] tells whether any variant has a value in "eigen" + (k + 1).
QStringList VariantSlots(const bool used[5]);

// An error raised while building an article's values, naming the article and, when its VAT
// code has no row (vat has no fields), that code.
DataSetError ArticleError(const DataSet& article, const DataSet& vat, const DataSetError& error);

// What the shop needs after each written article: its links to further product groups, its
// quantity prices and its variants, each first deleted for the article and then written again.
class ArticleFollowUps {
public:
    explicit ArticleFollowUps(TransferContext& ctx);
    ~ArticleFollowUps();
    ArticleFollowUps(const ArticleFollowUps&) = delete;
    ArticleFollowUps& operator=(const ArticleFollowUps&) = delete;

    // After the article row has been written: links under linkKey (the key the shop row was
    // found under), quantity prices and variants under the article's own key. vat is the
    // article's VAT row (a set without rows when it has none). The statements are queued in
    // lane, after the article's own; they read nothing from the shop.
    void run(const DataSet& article, const DataSet& vat, qint64 linkKey, quint64 lane);

    void groupLinks(const DataSet& article, qint64 linkKey);
    void quantityPrices(const DataSet& article, const DataSet& vat, qint64 key);
    void variants(const DataSet& article, qint64 key);

private:
    QString stockOfVariant(qint64 key, const DataSet& variant);
    QString variantConfig(const QString& indexName, qint64 value);

    TransferContext& m_ctx;
    quint64 m_lane = 0;
    std::unique_ptr<TQVTTable> m_scales;   // Tbl_VKStaffel
    std::unique_ptr<TQVTTable> m_variants; // Tbl_ArtikelEig
    std::unique_ptr<TQVTTable> m_config;   // Tbl_CFG
    std::unique_ptr<TQVTTable> m_stock;    // Tbl_Lager_Artikel
    QStringList m_fileNames;               // "Artikel_eig_CFG.txt"
    QStringList m_defaults;                // Memo_ArEig
};

// The stock of an article (variant: its id; none: -1) in the chosen warehouse from
// "Lagerb.DB"; empty when the warehouse holds no row for it.
QString WarehouseStock(TQVTTable& stock, int warehouse, qint64 article, qint64 variant);
