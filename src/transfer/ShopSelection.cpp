/*
 * Turns the shop selection rules into code: row conditions and decisions, plus three walks over
 * the merchandise-management tables that pass each kept article, product group or address to a
 * callback. The article walk first loads every group's Internet flag and the article-group links,
 * then reads the client's articles once, front to back. It calls each only for articles that
 * PlaceArticle rates Write. Every walk checks ctx.stopRequested() per row and ends early when it
 * is set.
 */
#include "transfer/ShopSelection.h"

#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/addresses/AddressTransfer.h"
#include "transfer/catalogue/GroupTransfer.h"
#include "transfer/catalogue/GroupTree.h"
#include "transfer/catalogue/SideDataTransfer.h"
#include "wawi/ClientSelection.h"
#include "wawi/QVTQuery.h"

#include <QHash>
#include <QScopeGuard>

QString CompleteArticleCondition() {
    return QStringLiteral("((Artikelnummer IS NOT NULL) AND (Internet=True))");
}

ArticlePlace PlaceArticle(bool groupFound, bool groupInternet, bool hasLinks, bool online) {
    if (!groupFound && !hasLinks)
        return ArticlePlace::Skip;
    // The Skip test runs first, so an article with no found group and no links is skipped even
    // when offline. For example, groupFound=false, hasLinks=true, online=false gives Remove, and
    // groupFound=true, groupInternet=false, hasLinks=false, online=true gives Write.
    if ((groupFound && groupInternet && !hasLinks) || !online)
        return ArticlePlace::Remove;
    return ArticlePlace::Write;
}

QString GroupCondition() {
    return QStringLiteral(
        "(Bezeichnung<>'') AND ((Internet<>True) or (Internet is Null)) AND (ART is Null)");
}

bool AddressGoesOnline(const QString& number, const QString& email, bool notOnline) {
    // Both values are trimmed, so a number of "  " with an empty e-mail gives false, and the
    // Onlinenot mark outweighs any number or e-mail.
    return !notOnline && !(number.trimmed().isEmpty() && email.trimmed().isEmpty());
}

void ForEachArticleForShop(TransferContext& ctx, const ForEachRow& each) {
    // The groups of every client, as the article step reads them.
    QHash<qint64, bool> groupOnline;
    {
        std::unique_ptr<TQVTTable> groups = OpenGroupTable(ctx);
        groups->Open();
        const Field* internet = groups->findField(QStringLiteral("Internet"));
        for (groups->first(); !groups->eof(); groups->next())
            groupOnline.insert(groups->field(0).asInteger(), internet && internet->asBoolean());
        groups->Close();
    }
    const bool links = OpenLocalSet(ctx, LocalFile::ArticleGroups);
    // The guard closes the local set on every way out, a raised error included, and also when
    // opening it returned false.
    const auto closeSet = qScopeGuard([&ctx] { CloseLocalSet(ctx); });
    if (links)
        ctx.ClientDataSet_XML.setIndexFieldNames(QStringLiteral("artikel"));

    TQVTTable a(&ctx.wawi, QStringLiteral("Tbl_Artikel"));
    a.SetTableName(QStringLiteral("Artikel.DB"));
    a.xOpenByRange = true;
    a.xForwardOnly = true; // read once from front to back: a page held at a time
    a.SetIndexName(QStringLiteral("Nummer"));
    // The condition is set only around the SetClientRange call and cleared right after it, and the
    // loop then reads the table without opening it again.
    a.SQL_WHERE = CompleteArticleCondition();
    SetClientRange(a, QStringLiteral("Schnellsuche"), 0, ctx.app.settings.ActiveClient);
    a.SQL_WHERE.clear();
    const Field& group = a.fieldByName(QStringLiteral("Warengruppe"));
    const Field& online = a.fieldByName(QStringLiteral("Internet"));
    const Field& number = a.fieldByName(QStringLiteral("Artikelnummer"));
    for (a.first(); !a.eof() && !ctx.stopRequested(); a.next()) {
        const qint64 key = a.field(0).asInteger();
        // An article has links when the local link set holds its key or its own Warengruppen text
        // is not blank.
        const bool hasLinks =
            (links && ctx.ClientDataSet_XML.findKey({key})) ||
            !FieldTextOrEmpty(&a, QStringLiteral("Warengruppen")).trimmed().isEmpty();
        const auto found = groupOnline.constFind(group.asInteger());
        // A null group counts as not found, and groupFound is tested before *found so the end
        // iterator is never dereferenced.
        const bool groupFound = !group.isNull() && found != groupOnline.constEnd();
        if (PlaceArticle(groupFound, groupFound && *found, hasLinks, online.asBoolean()) ==
            ArticlePlace::Write)
            each(key, number.asString());
    }
    a.Close();
}

void ForEachGroupForShop(TransferContext& ctx, const ForEachRow& each) {
    std::unique_ptr<TQVTTable> groups = OpenGroupTable(ctx);
    GroupTree tree;
    BuildClientGroupTree(ctx, tree, *groups);
    groups->Close();
    groups->SQL_WHERE = GroupCondition();
    SetClientRange(*groups, QStringLiteral("Schnellsuche"), kNoKind, ctx.app.settings.ActiveClient);
    groups->SQL_WHERE.clear();
    for (groups->first(); !groups->eof() && !ctx.stopRequested(); groups->next()) {
        const int group = int(groups->field(0).asInteger());
        int hiernr = 0;
        int hierident = 0;
        // A group is passed on only when FindWarengruppe finds it in the client's tree, and the
        // hierarchy numbers it returns are not used.
        if (tree.FindWarengruppe(group, &hiernr, &hierident))
            each(group, groups->fieldByName(QStringLiteral("Bezeichnung")).asString());
    }
    groups->Close();
}

void ForEachAddressForShop(TransferContext& ctx, int kind, const ForEachRow& each) {
    TQVTTable addresses(&ctx.wawi, QStringLiteral("TBL_Kunden"));
    addresses.SetTableName(QStringLiteral("Adressen.DB"));
    ClearTableConditions(addresses);
    addresses.xOpenByRange = true;
    addresses.xForwardOnly = true;
    addresses.Open();
    SetClientRange(addresses, QStringLiteral("Schnellsuche"), kind, ctx.app.settings.ActiveClient);
    // When the table is not active after SetClientRange, no row is passed and Close is not called.
    if (!addresses.isActive())
        return;
    const Field& number = addresses.fieldByName(QStringLiteral("Nummer"));
    const Field& email = addresses.fieldByName(QStringLiteral("E-Mail"));
    const Field* offline = addresses.findField(QStringLiteral("Onlinenot"));
    for (addresses.first(); !addresses.eof() && !ctx.stopRequested(); addresses.next()) {
        // A missing Onlinenot field or a null value counts as not marked.
        const bool notOnline = offline && !offline->isNull() && offline->asBoolean();
        if (AddressGoesOnline(number.asString(), email.asString(), notOnline))
            each(addresses.field(0).asInteger(), number.asString());
    }
    addresses.Close();
}
