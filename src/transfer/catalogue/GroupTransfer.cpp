/*
 * Carries the product-group step from the merchandise-management group table into the shop table
 * wgruppen. It builds the client's group tree, fills blank internal path names from it, and then
 * reads only the selected groups. Each group becomes an insert or an update, chosen by a
 * read-ahead key index or by a query per group. The statements are queued, and a failure marks the
 * group for repair. The tree must be built before the names are filled, because FindParent reads
 * it, and the queue must be flushed before the repairs are settled; after that the additional
 * assignments and, optionally, the article counts follow.
 */
#include "transfer/catalogue/GroupTransfer.h"

#include "core/Settings.h"
#include "core/TextUtils.h"
#include "transfer/ShopKeyIndex.h"
#include "transfer/ShopSelection.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/catalogue/GroupTree.h"
#include "transfer/catalogue/PictureFiles.h"
#include "transfer/catalogue/SideDataTransfer.h"
#include "transfer/trust/RepairList.h"
#include "wawi/ClientSelection.h"
#include "wawi/QVTQuery.h"

#include <QScopeGuard>

namespace {

const QString kGroups = QStringLiteral("wgruppen");

// The condition on the groups to transfer; only those changed since the effective date, and
// those earlier runs could not bring into the shop, unless the transfer is complete.
QString groupSelection(TransferContext& ctx, TQVTTable& groups, StepRepairs& repairs) {
    // With a complete transfer the base condition alone applies, so every group of the condition
    // is read and inserted after wgruppen has been emptied.
    QString where = GroupCondition();
    if (ctx.complete())
        return where;
    // MySQL compares against an ISO date text, while other servers get the date in the table's own
    // text form for the run's locale.
    const QString date = groups.GetSERVER_TYPE() == ServerType::MySql
                             ? ctx.effectiveDate.toString(QStringLiteral("yyyy-MM-dd"))
                             : DateToTableText(&groups, ctx.effectiveDate, ctx.app.locale);
    QString changed = QStringLiteral("([Update]>='") + date + QStringLiteral("')");
    // Groups that the repair list holds for this key are ORed in, so a group that failed earlier
    // is read again even when its Update stamp is older than the effective date.
    const QString repair = repairs.keyCondition(QStringLiteral("Warengruppe"));
    if (!repair.isEmpty())
        changed = u'(' + changed + QStringLiteral(" OR ") + repair + u')';
    return where + QStringLiteral(" AND ") + changed;
}

// One group row as the statement of `wgruppen`: zaehler and kfmwg only on insert, a blank
// picture never overwrites a stored one.
StatementBuilder groupRow(TransferContext& ctx, TQVTTable& groups, int group, int hiernr,
                          int hierident, const QString& internalName) {
    const DataSet& g = groups;
    StatementBuilder row = ctx.builder();
    const QString number = QString::number(group);
    // The key columns zaehler and kfmwg both carry the group number and are written only on
    // insert, so an update never moves a row to another key.
    row.addLiteral(QStringLiteral("zaehler"), number, StatementBuilder::InsertOnly);
    row.addText(QStringLiteral("bezeichnung"),
                g.fieldByName(QStringLiteral("Bezeichnung")).asString());
    // Only the first name goes through fieldByName; languages 2 to 5 are read through
    // FieldTextOrEmpty.
    for (int language = 2; language <= 5; ++language) {
        const QString suffix = QString::number(language);
        row.addText(QStringLiteral("bezeichnung") + suffix,
                    FieldTextOrEmpty(&g, QStringLiteral("Bezeichnung") + suffix));
    }
    row.addText(QStringLiteral("bezeichnung_intern"), internalName);
    row.addLiteral(QStringLiteral("hiernr"), QString::number(hiernr));
    row.addLiteral(QStringLiteral("hierident"), QString::number(hierident));
    row.addLiteral(QStringLiteral("anhang"),
                   QString::number(g.fieldByName(QStringLiteral("Anhang")).asInteger()));
    row.addLiteral(QStringLiteral("kfmwg"), number, StatementBuilder::InsertOnly);
    // Pictures are collected whatever the picture box says.
    for (const QString& field : {QStringLiteral("Bild"), QStringLiteral("Bild_gross")}) {
        // When the reference is blank the column is insert-only: a new row gets the blank, but an
        // update leaves the shop's stored picture as it is.
        const QString reference = PictureReference(ctx.app, g.fieldByName(field).asString());
        row.addQuoted(field.toLower(), reference,
                      reference.trimmed().isEmpty() ? StatementBuilder::InsertOnly
                                                    : StatementBuilder::Both);
    }
    // The fields are Beschreibung, then Beschreibung2 to Beschreibung5, and their lower-case names
    // are the shop columns; each text is converted from RTF to HTML with the run's option.
    for (int language = 1; language <= 5; ++language) {
        const QString field =
            QStringLiteral("Beschreibung") + (language > 1 ? QString::number(language) : QString());
        const QString text =
            language == 1 ? g.fieldByName(field).asString() : FieldTextOrEmpty(&g, field);
        row.addText(field.toLower(), RtfToHtml(text, 0, ctx.options.rtfToHtml));
    }
    const QString layout = g.fieldByName(QStringLiteral("Layout")).asString().trimmed();
    // A blank layout is written as 0; otherwise it goes through ShopNumberLiteral in the builder's
    // mode.
    row.addLiteral(QStringLiteral("layout"),
                   layout.isEmpty() ? QStringLiteral("0") : ShopNumberLiteral(layout, row.mode()));
    row.addQuoted(QStringLiteral("link1"), g.fieldByName(QStringLiteral("Link1")).asString());
    row.addQuoted(QStringLiteral("link2"), g.fieldByName(QStringLiteral("Link2")).asString());
    row.addLiteral(
        QStringLiteral("wgnummer"),
        QString::number(TextToInt(g.fieldByName(QStringLiteral("WG_Nummer")).asString())));
    return row;
}

// The additional article-to-group assignments of the local set. The delete before removes every
// assignment that is not an article's own (stufe 99), so they are always inserted.
void transferAssignments(TransferContext& ctx) {
    const TransferKind kind = TransferKind::GroupAssignments;
    ctx.guarded(kind, [&] {
        // The delete runs before the local set is opened, so the additional assignments are
        // removed even when the set cannot be opened and nothing is inserted.
        ctx.exec(kind, Statement::Remove,
                 QStringLiteral("DELETE from waverbindung WHERE stufe<>99 OR stufe is NULL"), 0);
        if (!OpenLocalSet(ctx, LocalFile::ArticleGroups))
            return;
        // The local set is closed on the way out whether the transfer returns or throws, and the
        // exception is passed on.
        try {
            // AlwaysInsert needs no look-up, since the delete above has already removed the rows
            // this set brings.
            DataSetTransfer(ctx, ctx.ClientDataSet_XML, QStringLiteral("waverbindung"), QString(),
                            QStringLiteral("zaehler"), kind, MatchRule::AlwaysInsert);
        } catch (...) {
            CloseLocalSet(ctx);
            throw;
        }
        CloseLocalSet(ctx);
    });
}

} // namespace

std::unique_ptr<TQVTTable> OpenGroupTable(TransferContext& ctx) {
    // The table is returned unopened; callers set its index, range or condition before reading.
    auto groups = std::make_unique<TQVTTable>(&ctx.wawi, QStringLiteral("Tbl_Waren"));
    groups->SetTableName(QStringLiteral("Warengruppe.DB"));
    return groups;
}

void BuildClientGroupTree(TransferContext& ctx, GroupTree& tree, TQVTTable& groups) {
    GroupTreeSource source;
    source.client = ctx.app.settings.ActiveClient;
    // A parent of -1 rebuilds the whole tree, with the default source fields of GroupTreeSource.
    BuildGroupTree(tree, -1, groups, source);
}

QHash<int, QString> FillInternalNames(TransferContext& ctx, GroupTree& tree, TQVTTable& groups) {
    QHash<int, QString> filled;
    // Clearing the index and the condition and reopening makes the loop see every row of the
    // table, whatever range an earlier caller left on it.
    groups.SetIndexName(QString());
    groups.Close();
    groups.SQL_WHERE.clear();
    groups.Open();
    const int client = ctx.app.settings.ActiveClient;
    for (groups.first(); !groups.eof(); groups.next()) {
        // Only groups of the active client whose Art is null get a name.
        if (groups.fieldByName(QStringLiteral("Mandant")).asInteger() != client ||
            !groups.fieldByName(QStringLiteral("Art")).isNull())
            continue;
        Field& internal = groups.fieldByName(QStringLiteral("Bezeichnung_Intern"));
        if (!internal.asString().trimmed().isEmpty())
            continue;
        const QString name = groups.fieldByName(QStringLiteral("Bezeichnung")).asString();
        const qint64 parent = groups.fieldByName(QStringLiteral("Anhang")).asInteger();
        // For example, a parent whose path is Food_Fruit and a name Apples give Food_Fruit_Apples.
        // If the parent is not in the tree, FindParent returns empty and the name starts with "_".
        const QString path = parent < 1 ? name : tree.FindParent(int(parent)) + u'_' + name;
        // A row is written and reported only when EnsureEdit succeeds; otherwise it keeps its
        // blank name.
        if (EnsureEdit(groups)) {
            internal.setAsString(path);
            groups.post();
            // As the field holds it, which is what a later read gives.
            filled.insert(int(groups.field(0).asInteger()), internal.asString());
        }
    }
    return filled;
}

void Waren_Transfer(TransferContext& ctx, GroupTree& tree) {
    const TransferKind kind = TransferKind::ProductGroups;
    KindTimer timer(ctx.summary, kind);
    ctx.status(QStringLiteral("Warengruppen"));
    ctx.showTab(QStringLiteral("Warengruppen"));
    std::unique_ptr<TQVTTable> groups = OpenGroupTable(ctx);
    BuildClientGroupTree(ctx, tree, *groups);
    // A dry run holds the names back, so the groups read below would still carry blanks.
    const QHash<int, QString> filled = FillInternalNames(ctx, tree, *groups);

    // The table is closed before its condition changes, so the next open reads with the new
    // selection.
    groups->Close();
    StepRepairs repairs(ctx, QStringLiteral("product_groups"), {kind});
    // The condition is set only for the SetClientRange call and is cleared right after it.
    groups->SQL_WHERE = groupSelection(ctx, *groups, repairs);
    SetClientRange(*groups, QStringLiteral("Schnellsuche"), kNoKind, ctx.app.settings.ActiveClient);
    groups->SQL_WHERE.clear();
    // After this delete, every group of a complete transfer is an insert (insert starts as
    // ctx.complete()), and no look-up is made.
    if (ctx.complete())
        ctx.exec(kind, Statement::Remove, QStringLiteral("DELETE FROM ") + kGroups, 0);

    // The shop's group numbers, read ahead instead of one look-up per group.
    ShopKeyIndex index;
    // The index is loaded only for incremental runs with read-ahead switched on, keyed by zaehler
    // and sized by the number of groups read.
    if (!ctx.complete() && ctx.app.settings.SQL_Vorablesen) {
        ShopColumns shop;
        shop.ok = true;
        shop.columns.append(FieldDef(QStringLiteral("zaehler"), FieldType::Integer));
        index.load(ctx, kind, kGroups, {QStringLiteral("zaehler")}, shop, groups->recordCount());
    }
    // Nothing queued outlives the index its answers report to.
    const auto settle = qScopeGuard([&ctx] { ctx.flush(); });
    QString idList;
    const int n = groups->recordCount();
    int count = 0;
    // count advances with next(), including for skipped groups, so progress reports count + 1 of
    // n.
    for (groups->first(); !groups->eof() && !ctx.stopRequested(); groups->next(), ++count) {
        ctx.countRead(kind);
        const int group = int(groups->field(0).asInteger());
        int hiernr = 0;
        int hierident = 0;
        // A group without a node in the tree is counted as skipped and gets no statement.
        if (!tree.FindWarengruppe(group, &hiernr, &hierident)) {
            ctx.countSkipped(kind);
            continue;
        }
        QString internal = groups->fieldByName(QStringLiteral("Bezeichnung_Intern")).asString();
        // When a dry run held back the filled names, the row still reads blank, and the name
        // FillInternalNames computed is used instead.
        if (internal.trimmed().isEmpty())
            internal = filled.value(group, internal);
        const StatementBuilder row = groupRow(ctx, *groups, group, hiernr, hierident, internal);
        bool insert = ctx.complete();
        // Rows is false when the index gives no answer, which sends the group to the direct query.
        // It is an empty list when the shop does not have the key, which means insert.
        const ShopKeyIndex::Rows known = insert ? ShopKeyIndex::Rows() : index.matchKey(group);
        if (known) {
            insert = known->isEmpty();
        } else if (!insert) {
            // A non-zero result is a failed query. The group is skipped and marked failed, so a
            // later run takes it again.
            if (ctx.query(kind,
                          QStringLiteral("SELECT zaehler FROM wgruppen WHERE zaehler=") +
                              QString::number(group),
                          ctx.QVTSQL2) != 0) {
                // Without an answer the group could be written twice: the next run takes it.
                ctx.countSkipped(kind);
                repairs.failed(group);
                ctx.progress(count + 1, n);
                continue;
            }
            insert = ctx.ClientDataSet_SQL2.isEmpty();
        }
        // The groups do not depend on each other: their statements may be under way together.
        const auto failed = [&index, &repairs, group](int code) {
            if (code != 0) {
                index.drop();
                repairs.failed(group);
            }
        };
        repairs.written(group);
        if (insert) {
            // The index learns the row as soon as it is queued; if the insert fails, the callback
            // drops the index.
            index.inserted(row);
            ctx.execQueued(kind, Statement::Insert, row.insertStatement(kGroups), quint64(group), 1,
                           failed);
        } else {
            ctx.execQueued(
                kind, Statement::Update,
                row.updateStatement(kGroups, QStringLiteral("zaehler=") + QString::number(group)),
                quint64(group), 1, failed);
        }
        // idList collects every group given a statement, for example "12,15,40", and
        // CountGroupArticles restricts its update to these.
        if (!idList.isEmpty())
            idList += u',';
        idList += QString::number(group);
        ctx.progress(count + 1, n);
    }

    // Everything queued must have reported before the repair list removes surplus entries and
    // finishes, or late failures would be missed.
    ctx.flush();
    if (!ctx.complete())
        repairs.removeSurplus(TransferKind::ProductGroups, QStringLiteral("wgruppen"));
    repairs.finish();
    transferAssignments(ctx);
    if (!ctx.options.articles && GroupCountsWanted(ctx))
        CountGroupArticles(ctx, idList);
    groups->Close();
}

bool GroupCountsWanted(TransferContext& ctx) {
    // Any stored value other than "1" switches the counts off; an absent setting counts as "1".
    return ReadSettingDefault(ctx.app, QStringLiteral("SHOP"), QStringLiteral("WG_COUNT"),
                              QStringLiteral("1")) == QStringLiteral("1");
}

void CountGroupArticles(TransferContext& ctx, const QString& idList) {
    const TransferKind kind = TransferKind::GroupCounts;
    KindTimer timer(ctx.summary, kind);
    if (ctx.stopRequested())
        return;
    ctx.status(QStringLiteral("Artikelanzahl der Warengruppen feststellen"));
    // For example, idList "12,15,40" is restricted and reports 3 groups as read, since there are 2
    // commas. A complete run, an empty list or a list over 3000 characters updates every group and
    // reports 0.
    const bool restricted = !ctx.complete() && !idList.isEmpty() && idList.size() <= 3000;
    int groups = 0;
    if (restricted) {
        groups = int(idList.count(u',')) + 1;
        ctx.countRead(kind, groups);
    }
    ctx.exec(kind, Statement::Update,
             GroupCountStatement(ctx.backslashMode(), restricted ? idList : QString()), groups);
}

QString GroupCountStatement(BackslashMode mode, const QString& idList) {
    // The count is taken where the rows are, when the statement runs: it then holds whatever
    // this run wrote before, and a dry run shows the very statement the run will send. The
    // group itself is among the groups its name begins; a group without a name counts its own.
    QString name = QStringLiteral("wgruppen.bezeichnung_intern");
    // With backslash escapes the server reads a backslash in the LIKE pattern as an escape, so
    // each backslash in the name is doubled. A name A\B then matches itself, and the pattern
    // becomes A\\B followed by %.
    if (mode == BackslashMode::Escapes)
        name = QStringLiteral("REPLACE(") + name + u',' + SqlQuoted(QStringLiteral("\\"), mode) +
               u',' + SqlQuoted(QStringLiteral("\\\\"), mode) + u')';
    // The derived table w lists each group once with its name. An article counts for the group
    // when its own group's internal name begins with this group's name, or, for a group with a
    // null name, when it is the group itself. The second subquery adds the group's rows in
    // waverbindung.
    QString sql =
        QStringLiteral("UPDATE wgruppen SET anzahl=(SELECT count(*) FROM artikel JOIN (SELECT "
                       "DISTINCT zaehler,bezeichnung_intern FROM wgruppen) w ON "
                       "artikel.warengruppe=w.zaehler WHERE w.bezeichnung_intern LIKE CONCAT(") +
        name +
        QStringLiteral(",'%') OR (wgruppen.bezeichnung_intern IS NULL AND "
                       "w.zaehler=wgruppen.zaehler))+(SELECT count(*) FROM waverbindung WHERE "
                       "waverbindung.warengruppe=wgruppen.zaehler)");
    // Without an idList the update has no WHERE clause and rewrites anzahl in every row of
    // wgruppen.
    if (!idList.isEmpty())
        sql += QStringLiteral(" where zaehler in (") + idList + u')';
    return sql;
}
