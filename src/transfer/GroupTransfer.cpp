#include "transfer/GroupTransfer.h"

#include "core/Settings.h"
#include "core/TextUtils.h"
#include "transfer/GroupTree.h"
#include "transfer/PictureFiles.h"
#include "transfer/ShopKeyIndex.h"
#include "transfer/ShopSelection.h"
#include "transfer/SideDataTransfer.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "wawi/ClientSelection.h"
#include "wawi/QVTQuery.h"

#include <QScopeGuard>

namespace {

const QString kGroups = QStringLiteral("wgruppen");

// The condition on the groups to transfer; only those changed since the effective date unless
// the transfer is complete.
QString groupSelection(TransferContext& ctx, TQVTTable& groups) {
    QString where = GroupCondition();
    if (ctx.complete())
        return where;
    const QString date = groups.GetSERVER_TYPE() == ServerType::MySql
                             ? ctx.effectiveDate.toString(QStringLiteral("yyyy-MM-dd"))
                             : DateToTableText(&groups, ctx.effectiveDate, ctx.app.locale);
    return where + QStringLiteral(" AND ([Update]>='") + date + QStringLiteral("')");
}

// One group row as the statement of `wgruppen`: zaehler and kfmwg only on insert, a blank
// picture never overwrites a stored one.
StatementBuilder groupRow(TransferContext& ctx, TQVTTable& groups, int group, int hiernr,
                          int hierident) {
    const DataSet& g = groups;
    StatementBuilder row = ctx.builder();
    const QString number = QString::number(group);
    row.addLiteral(QStringLiteral("zaehler"), number, StatementBuilder::InsertOnly);
    row.addText(QStringLiteral("bezeichnung"),
                g.fieldByName(QStringLiteral("Bezeichnung")).asString());
    for (int language = 2; language <= 5; ++language) {
        const QString suffix = QString::number(language);
        row.addText(QStringLiteral("bezeichnung") + suffix,
                    FieldTextOrEmpty(&g, QStringLiteral("Bezeichnung") + suffix));
    }
    row.addText(QStringLiteral("bezeichnung_intern"),
                g.fieldByName(QStringLiteral("Bezeichnung_Intern")).asString());
    row.addLiteral(QStringLiteral("hiernr"), QString::number(hiernr));
    row.addLiteral(QStringLiteral("hierident"), QString::number(hierident));
    row.addLiteral(QStringLiteral("anhang"),
                   QString::number(g.fieldByName(QStringLiteral("Anhang")).asInteger()));
    row.addLiteral(QStringLiteral("kfmwg"), number, StatementBuilder::InsertOnly);
    // Pictures are collected whatever the picture box says.
    for (const QString& field : {QStringLiteral("Bild"), QStringLiteral("Bild_gross")}) {
        const QString reference = PictureReference(ctx.app, g.fieldByName(field).asString());
        row.addQuoted(field.toLower(), reference,
                      reference.trimmed().isEmpty() ? StatementBuilder::InsertOnly
                                                    : StatementBuilder::Both);
    }
    for (int language = 1; language <= 5; ++language) {
        const QString field =
            QStringLiteral("Beschreibung") + (language > 1 ? QString::number(language) : QString());
        const QString text =
            language == 1 ? g.fieldByName(field).asString() : FieldTextOrEmpty(&g, field);
        row.addText(field.toLower(), RtfToHtml(text, 0, ctx.options.rtfToHtml));
    }
    const QString layout = g.fieldByName(QStringLiteral("Layout")).asString().trimmed();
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
        ctx.exec(kind, Statement::Remove,
                 QStringLiteral("DELETE from waverbindung WHERE stufe<>99 OR stufe is NULL"), 0);
        if (!OpenLocalSet(ctx, LocalFile::ArticleGroups))
            return;
        try {
            DataSetTransfer(ctx, ctx.ClientDataSet_XML, QStringLiteral("waverbindung"), QString(),
                            QStringLiteral("zaehler"), kind, MatchRule::AlwaysInsert);
        } catch (...) {
            CloseLocalSet(ctx);
            throw;
        }
        CloseLocalSet(ctx);
    });
}

// A LIKE pattern for the names that begin with text. Where the backslash is LIKE's escape
// character, a backslash of the name is doubled so that it stands for itself.
QString likePrefix(const QString& text, BackslashMode mode) {
    QString pattern = text;
    if (mode == BackslashMode::Escapes)
        pattern.replace(u'\\', QLatin1String("\\\\"));
    return pattern + u'%';
}

// The first column of the first row of an answer with the given code; false when it failed.
bool firstNumber(int code, DataSet& answer, qint64* value) {
    if (code != 0 || !answer.isActive() || answer.isEmpty())
        return false;
    answer.first();
    *value = answer.field(0).asInteger();
    return true;
}

// The first column of the first row of a query's answer as a number; false when it failed.
bool countOf(TransferContext& ctx, TransferKind kind, const QString& sql, qint64* count) {
    return firstNumber(ctx.query(kind, sql, ctx.QVTSQL3), ctx.ClientDataSet1, count);
}

} // namespace

std::unique_ptr<TQVTTable> OpenGroupTable(TransferContext& ctx) {
    auto groups = std::make_unique<TQVTTable>(&ctx.wawi, QStringLiteral("Tbl_Waren"));
    groups->SetTableName(QStringLiteral("Warengruppe.DB"));
    return groups;
}

void BuildClientGroupTree(TransferContext& ctx, GroupTree& tree, TQVTTable& groups) {
    GroupTreeSource source;
    source.client = ctx.app.settings.ActiveClient;
    BuildGroupTree(tree, -1, groups, source);
}

void FillInternalNames(TransferContext& ctx, GroupTree& tree, TQVTTable& groups) {
    groups.SetIndexName(QString());
    groups.Close();
    groups.SQL_WHERE.clear();
    groups.Open();
    const int client = ctx.app.settings.ActiveClient;
    for (groups.first(); !groups.eof(); groups.next()) {
        if (groups.fieldByName(QStringLiteral("Mandant")).asInteger() != client ||
            !groups.fieldByName(QStringLiteral("Art")).isNull())
            continue;
        Field& internal = groups.fieldByName(QStringLiteral("Bezeichnung_Intern"));
        if (!internal.asString().trimmed().isEmpty())
            continue;
        const QString name = groups.fieldByName(QStringLiteral("Bezeichnung")).asString();
        const qint64 parent = groups.fieldByName(QStringLiteral("Anhang")).asInteger();
        const QString path = parent < 1 ? name : tree.FindParent(int(parent)) + u'_' + name;
        if (EnsureEdit(groups)) {
            internal.setAsString(path);
            groups.post();
        }
    }
}

void Waren_Transfer(TransferContext& ctx, GroupTree& tree) {
    const TransferKind kind = TransferKind::ProductGroups;
    KindTimer timer(ctx.summary, kind);
    ctx.status(QStringLiteral("Warengruppen"));
    ctx.showTab(QStringLiteral("Warengruppen"));
    std::unique_ptr<TQVTTable> groups = OpenGroupTable(ctx);
    BuildClientGroupTree(ctx, tree, *groups);
    FillInternalNames(ctx, tree, *groups);

    groups->Close();
    groups->SQL_WHERE = groupSelection(ctx, *groups);
    SetClientRange(*groups, QStringLiteral("Schnellsuche"), kNoKind, ctx.app.settings.ActiveClient);
    groups->SQL_WHERE.clear();
    if (ctx.complete())
        ctx.exec(kind, Statement::Remove, QStringLiteral("DELETE FROM ") + kGroups, 0);

    // The shop's group numbers, read ahead instead of one look-up per group.
    ShopKeyIndex index;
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
    for (groups->first(); !groups->eof() && !ctx.stopRequested(); groups->next(), ++count) {
        ctx.countRead(kind);
        const int group = int(groups->field(0).asInteger());
        int hiernr = 0;
        int hierident = 0;
        if (!tree.FindWarengruppe(group, &hiernr, &hierident)) {
            ctx.countSkipped(kind);
            continue;
        }
        const StatementBuilder row = groupRow(ctx, *groups, group, hiernr, hierident);
        bool insert = ctx.complete();
        const ShopKeyIndex::Rows known = insert ? ShopKeyIndex::Rows() : index.matchKey(group);
        if (known) {
            insert = known->isEmpty();
        } else if (!insert) {
            if (ctx.query(kind,
                          QStringLiteral("SELECT zaehler FROM wgruppen WHERE zaehler=") +
                              QString::number(group),
                          ctx.QVTSQL2) != 0) {
                // Without an answer the group could be written twice: the next run takes it.
                ctx.countSkipped(kind);
                ctx.progress(count + 1, n);
                continue;
            }
            insert = ctx.ClientDataSet_SQL2.isEmpty();
        }
        // The groups do not depend on each other: their statements may be under way together.
        const auto failed = [&index](int code) {
            if (code != 0)
                index.drop();
        };
        if (insert) {
            index.inserted(row);
            ctx.execQueued(kind, Statement::Insert, row.insertStatement(kGroups), quint64(group), 1,
                           failed);
        } else {
            ctx.execQueued(
                kind, Statement::Update,
                row.updateStatement(kGroups, QStringLiteral("zaehler=") + QString::number(group)),
                quint64(group), 1, failed);
        }
        if (!idList.isEmpty())
            idList += u',';
        idList += QString::number(group);
        ctx.progress(count + 1, n);
    }

    ctx.flush();
    transferAssignments(ctx);
    if (!ctx.options.articles && GroupCountsWanted(ctx))
        CountGroupArticles(ctx, idList);
    groups->Close();
}

bool GroupCountsWanted(TransferContext& ctx) {
    return ReadSettingDefault(ctx.app, QStringLiteral("SHOP"), QStringLiteral("WG_COUNT"),
                              QStringLiteral("1")) == QStringLiteral("1");
}

namespace {

// The counting of one group, each query sent once the one before it was answered, all in the
// group's lane: the group and the groups under it, their articles, the group's further links,
// then its count. A failed query leaves the shop's count as it is.
struct GroupCount {
    explicit GroupCount(const LocaleSettings& locale) : answer(locale) {}
    DataSet answer;
    qint64 own = 0;
};

void countGroup(TransferContext& ctx, quint64 group, const QString& like) {
    const TransferKind kind = TransferKind::GroupCounts;
    auto job = std::make_shared<GroupCount>(ctx.app.locale);
    const QString zaehler = QString::number(group);
    const auto further = [&ctx, kind, job, group, zaehler](int code) {
        qint64 links = 0;
        if (!firstNumber(code, job->answer, &links)) {
            ctx.countSkipped(kind);
            return;
        }
        ctx.execQueued(kind, Statement::Update,
                       QStringLiteral("UPDATE wgruppen SET anzahl=") +
                           QString::number(job->own + links) + QStringLiteral(" where zaehler=") +
                           zaehler,
                       group);
    };
    const auto own = [&ctx, kind, job, group, zaehler, further](int code) {
        if (!firstNumber(code, job->answer, &job->own)) {
            ctx.countSkipped(kind);
            return;
        }
        ctx.queryQueued(
            kind, QStringLiteral("SELECT count(*) FROM waverbindung where warengruppe=") + zaehler,
            group, job->answer, further);
    };
    ctx.queryQueued(
        kind, like, group, job->answer, [&ctx, kind, job, group, zaehler, own](int code) {
            if (code != 0) {
                ctx.countSkipped(kind);
                return;
            }
            QStringList numbers;
            DataSet& found = job->answer;
            for (found.first(); !found.eof(); found.next())
                numbers.append(QString::number(found.field(0).asInteger()));
            if (numbers.isEmpty())
                numbers.append(zaehler);
            ctx.queryQueued(kind,
                            QStringLiteral("SELECT count(*) FROM artikel where warengruppe in (") +
                                numbers.join(u',') + u')',
                            group, job->answer, own);
        });
}

} // namespace

void CountGroupArticles(TransferContext& ctx, const QString& idList) {
    const TransferKind kind = TransferKind::GroupCounts;
    KindTimer timer(ctx.summary, kind);
    // After a stop nothing would be counted; the gateway would not even answer the first query.
    if (ctx.stopRequested())
        return;
    ctx.guarded(kind, [&] {
        ctx.status(QStringLiteral("Artikelanzahl der Warengruppen feststellen"));
        qint64 total = 0;
        if (!countOf(ctx, kind, QStringLiteral("select count(*) from wgruppen"), &total))
            throw DataSetError(QStringLiteral("Die Anzahl der Warengruppen ist nicht lesbar"));
        const int g = int(total);
        const int page = std::max(1, ctx.app.folders.PageSize + 1);
        const bool restricted = !ctx.complete() && !idList.isEmpty() && idList.size() <= 3000;
        const BackslashMode mode = ctx.backslashMode();
        for (int h = 0; h < g && !ctx.stopRequested(); h += page) {
            QString sql = QStringLiteral("SELECT zaehler,bezeichnung_intern FROM wgruppen ");
            if (restricted)
                sql += QStringLiteral("where zaehler in (") + idList + QStringLiteral(") ");
            if (ctx.query(kind, sql + ctx.limitText(h, page), ctx.QVTSQL) != 0)
                throw DataSetError(QStringLiteral("Die Warengruppen sind nicht lesbar"));
            // The page is read out first: the next page is read into the same buffer.
            QList<QPair<qint64, QString>> pageRows;
            DataSet& rows = ctx.ClientDataSet_SQL;
            for (rows.first(); !rows.eof(); rows.next())
                pageRows.append({rows.field(0).asInteger(), rows.field(1).asString()});
            // A few groups at a time: their queries are under way together, and with one
            // request at a time they go in the strict order.
            const int together = std::max(1, ctx.app.settings.SQL_Parallel);
            int queued = 0;
            for (const auto& [group, internal] : pageRows) {
                if (ctx.stopRequested())
                    break;
                ctx.countRead(kind);
                ctx.status(QStringLiteral("Artikel von \"") + internal +
                           QStringLiteral("\" zählen"));
                ctx.progress(h, g);
                // The group and every group whose internal name begins with its own.
                const QString like =
                    QStringLiteral("SELECT zaehler,bezeichnung_intern FROM wgruppen WHERE "
                                   "bezeichnung_intern LIKE ") +
                    ShopTextLiteral(likePrefix(internal, mode), mode);
                countGroup(ctx, quint64(group), like);
                if (++queued % together == 0)
                    ctx.flush();
            }
            ctx.flush();
        }
    });
}
