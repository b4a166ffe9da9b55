#pragma once

#include "core/DataSetTypes.h"
#include "transfer/RunSummary.h"
#include "transfer/catalogue/FollowUpRows.h"

#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class DataSet;
class TransferContext;
enum class Statement;

// One statement of an article's follow-ups, built while the article row is at hand and sent
// only once the article itself was written.
struct FollowUpStatement {
    TransferKind kind;
    Statement what;
    QString sql;
    int rows = 1;
};
using FollowUpStatements = QList<FollowUpStatement>;

// Queues the follow-ups of an article in its lane; answered (if given) gets each one's code.
void SendFollowUps(TransferContext& ctx, const FollowUpStatements& statements, quint64 lane,
                   const std::function<void(int code)>& answered = nullptr);
// Counts the rows of follow-ups that are not sent because their article was not written.
void DropFollowUps(TransferContext& ctx, const FollowUpStatements& statements);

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

// Raises error again naming the article: a TransferDataError naming its VAT code when that
// code has no row (vat has no fields), else a DataSetError with error's message.
[[noreturn]] void RaiseArticleError(const DataSet& article, const DataSet& vat,
                                    const DataSetError& error);

// What the shop needs after each written article: its links to further product groups, its
// quantity prices and its variants, each first deleted for the article and then written again.
class ArticleFollowUps {
public:
    explicit ArticleFollowUps(TransferContext& ctx);
    ~ArticleFollowUps();
    ArticleFollowUps(const ArticleFollowUps&) = delete;
    ArticleFollowUps& operator=(const ArticleFollowUps&) = delete;

    // From this many articles of a run on (default 1000), the tables the follow-ups read are
    // read ahead whole rather than by ranges per article: a thousand articles cost one to four
    // thousand round trips that way, more than reading the tables of a usual store once. Tests
    // set it to force either way; returns the previous value.
    static int setReadAheadFrom(int articles);
    // Before the first article: reads ahead when the run writes enough articles.
    void prepare(int articles);
    // The article's own stock in the chosen warehouse (see FollowUpRows::stock).
    QString articleStock(qint64 key) { return m_rows.stock(key, -1); }

    // The follow-up statements of the current article row: links under linkKey (the key the
    // shop row is found under), quantity prices and variants under the article's own key. vat
    // is the article's VAT row (a set without rows when it has none). They are built, not sent,
    // and read nothing from the shop: a part that fails keeps what it built before.
    FollowUpStatements build(const DataSet& article, const DataSet& vat, qint64 linkKey);

    void groupLinks(const DataSet& article, qint64 linkKey);
    void quantityPrices(const DataSet& article, const DataSet& vat, qint64 key);
    void variants(const DataSet& article, qint64 key);

private:
    QString stockOfVariant(qint64 key, const VariantRow& variant);
    void add(TransferKind kind, Statement what, const QString& sql, int rows = 1);

    TransferContext& m_ctx;
    FollowUpStatements m_pending;
    FollowUpRows m_rows;
    QStringList m_fileNames; // "Artikel_eig_CFG.txt"
    QStringList m_defaults;  // Memo_ArEig
};
