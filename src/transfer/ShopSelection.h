#pragma once

#include <QString>

// Which merchandise-management rows belong in the shop. The transfer steps decide with these
// rules, and the reconciliation after a run asks them again for every row, so the two never
// disagree about what the shop should hold.

// The articles a complete transfer reads: those with a number that are marked for the
// internet.
QString CompleteArticleCondition();

// What the article step does with one article of its selection.
enum class ArticlePlace {
    Skip,   // neither a known group nor further group links: left alone
    Remove, // offline, or only in an internet group without links: removed by number
    Write,  // inserted or updated
};
ArticlePlace PlaceArticle(bool groupFound, bool groupInternet, bool hasLinks, bool online);

// The product groups the group step writes (before the change date and the client range).
QString GroupCondition();

// Whether an address goes into the shop: it needs a number or an e-mail address and must not
// be marked "Onlinenot".
bool AddressGoesOnline(const QString& number, const QString& email, bool notOnline);

#include <functional>

class TransferContext;

// The keys of the rows that belong in the shop after a complete transfer, each passed to
// each with what a merchant knows the row by (article number, group name, address number):
// the active client's articles to write, product groups in the group tree, and addresses of
// one kind (0 customers, 1 suppliers, 2 prospects). Reads the merchandise-management data
// only; its errors are raised.
using ForEachRow = std::function<void(qint64 key, const QString& name)>;
void ForEachArticleForShop(TransferContext& ctx, const ForEachRow& each);
void ForEachGroupForShop(TransferContext& ctx, const ForEachRow& each);
void ForEachAddressForShop(TransferContext& ctx, int kind, const ForEachRow& each);
