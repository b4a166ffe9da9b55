#include "transfer/catalogue/ArticleTransfer.h"

#include "core/TextUtils.h"
#include "transfer/ShopKeyIndex.h"
#include "transfer/ShopSelection.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/catalogue/ArticleFollowUps.h"
#include "transfer/catalogue/GroupTransfer.h"
#include "transfer/catalogue/GroupTree.h"
#include "transfer/catalogue/PictureFiles.h"
#include "transfer/catalogue/SideDataTransfer.h"
#include "transfer/trust/RepairList.h"
#include "wawi/ClientSelection.h"
#include "wawi/QVTQuery.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

QString BasePriceText(const QString& unit, double factor, double price) {
    if (unit.trimmed().isEmpty())
        return QString();
    if (factor > 0)
        return unit + QStringLiteral(" = ") + FixedText(2, price / factor);
    return unit;
}

QString AccessoryListText(const QString& resolved) {
    QString text = resolved;
    text.replace(QLatin1String("|\r\n"), QLatin1String(","));
    text.replace(u'|', u',');
    text.remove(u'\r');
    text.remove(u'\n');
    text = text.trimmed();
    if (text.endsWith(u','))
        text.chop(1);
    return text;
}

namespace {

const TransferKind kKind = TransferKind::Articles;
const QString kTable = QStringLiteral("artikel");

// How one shop column gets its value.
enum class Rule {
    Field,        // the article field of the same name
    Price,        // "vk" + level 1 to 9, through PriceText
    Vat,          // the VAT rate
    Stock,        // "inventur": the stock, of the chosen warehouse where there is one
    Group,        // "warengruppe", with the tree position before it
    FieldPicture, // a picture column with an article field of the same name
    Key,          // "kfmart"
    Accessories,  // "empfehlung"
    MinimumStock,
    NetPrices,
    Discountable,
    BasePrice,
    StartPage,
    ExtraField, // "zfeld" + number
    Picture,    // a picture column named after another article field
};

struct ColumnRule {
    QString name;
    FieldType shopType;
    bool numeric;
    Rule rule;
    int field = -1; // the article field it reads
    int level = 0;
};

bool isDateColumn(FieldType type) {
    return type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Time;
}

struct GroupInfo {
    bool internet = false;
    QString accessories;
};

class ArticleStep {
public:
    ArticleStep(TransferContext& ctx, GroupTree& tree)
        : m_ctx(ctx), m_tree(tree), m_articles(&ctx.wawi, QStringLiteral("Tbl_Artikel")),
          m_vat(&ctx.wawi, QStringLiteral("Tbl_Ust")), m_noVat(ctx.app.locale),
          m_repairs(ctx, QStringLiteral("articles"),
                    {kKind, TransferKind::ArticleGroupLinks, TransferKind::QuantityPrices,
                     TransferKind::Variants}) {
        m_articles.SetTableName(QStringLiteral("Artikel.DB"));
        m_vat.SetTableName(QStringLiteral("MWST.DB"));
    }

    void run() {
        // The local set is closed again however the step ends, and nothing stays queued.
        const auto closeSet = qScopeGuard([this] {
            m_ctx.flush();
            CloseLocalSet(m_ctx);
        });
        m_ctx.guarded(kKind, [&] { prepare(); });
        select();
        ArticleFollowUps followUps(m_ctx);
        m_followUps = &followUps;
        m_ctx.guarded(kKind, [&] { followUps.prepare(m_articles.recordCount()); });
        for (m_articles.first(); !m_articles.eof() && !m_ctx.stopRequested(); m_articles.next()) {
            article();
            ++m_done;
            m_ctx.progress(m_done, m_articles.recordCount());
        }
        m_followUps = nullptr;
        finish();
        m_ctx.flush();
        m_repairs.finish();
    }

private:
    void prepare() {
        m_ctx.showTab(QStringLiteral("Artikel"));
        m_ctx.status(QStringLiteral("Artikel"));
        std::unique_ptr<TQVTTable> groups = OpenGroupTable(m_ctx);
        BuildClientGroupTree(m_ctx, m_tree, *groups);
        if (OpenLocalSet(m_ctx, LocalFile::ArticleGroups))
            m_ctx.ClientDataSet_XML.setIndexFieldNames(QStringLiteral("artikel"));
    }

    void select() {
        TQVTTable& a = m_articles;
        a.SQL_WHERE.clear();
        a.xOpenByRange = true;
        a.xForwardOnly = true; // read once from front to back: a page held at a time
        a.SetIndexName(QStringLiteral("Nummer"));
        const bool mySql = a.GetSERVER_TYPE() == ServerType::MySql;
        m_mySql = mySql;
        const QDateTime since = m_ctx.effectiveDateTime;
        if (m_ctx.complete()) {
            a.SQL_WHERE = CompleteArticleCondition();
            m_ctx.exec(kKind, Statement::Remove, QStringLiteral("DELETE FROM artikel"), 0);
        } else {
            QString changed;
            if (since.isValid()) {
                // Strictly later on MySQL, from the moment on elsewhere.
                changed = mySql ? QStringLiteral("([Update]>'") +
                                      since.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                                      QStringLiteral("')")
                                : QStringLiteral("([Update]>='") +
                                      since.toString(QStringLiteral("yyyyMMdd hh:mm:ss")) +
                                      QStringLiteral("')");
            } else {
                changed = QStringLiteral("([Update]>='") +
                          (mySql ? m_ctx.effectiveDate.toString(QStringLiteral("yyyy-MM-dd"))
                                 : DateToTableText(&a, m_ctx.effectiveDate, m_ctx.app.locale)) +
                          QStringLiteral("')");
            }
            // Rows earlier runs could not bring into the shop go again, beside the changes.
            const QString repair = m_repairs.keyCondition(QStringLiteral("Artikel"));
            if (!repair.isEmpty())
                changed = u'(' + changed + QStringLiteral(" OR ") + repair + u')';
            a.SQL_WHERE = QStringLiteral("(Artikelnummer IS NOT NULL) AND ") + changed;
        }
        m_vat.Open();
        SetClientRange(a, QStringLiteral("Schnellsuche"), 0, m_ctx.app.settings.ActiveClient);
        a.SQL_WHERE.clear();

        m_shop = m_ctx.readColumns(kKind, kTable, m_ctx.QVTSQL);
        if (!m_shop.ok)
            throw DataSetError(QStringLiteral("Die Spalten der Tabelle artikel sind nicht lesbar"));
        buildRules();
        readGroups();
        if (m_ctx.app.settings.SQL_Vorablesen && !m_shop.tableEmpty)
            m_index.load(m_ctx, kKind, kTable,
                         {m_shop.columns.first().name, QStringLiteral("artikelnummer")}, m_shop,
                         m_articles.recordCount());
    }

    // The rule of every shop column after the first (always the article key), in the order of
    // the shop table.
    void buildRules() {
        for (int c = 1; c < m_shop.columns.size(); ++c) {
            const FieldDef& def = m_shop.columns[c];
            ColumnRule rule{def.name, def.type, IsNumericShopColumn(def.type), Rule::Field};
            const QString name = def.name.toLower();
            if (const Field* field = m_articles.findField(def.name)) {
                rule.field = field->index();
                bool isNumber = false;
                const int level = name.mid(2).toInt(&isNumber);
                if (name.startsWith(QLatin1String("vk")) && isNumber && level >= 1 && level <= 9) {
                    rule.rule = Rule::Price;
                    rule.level = level;
                } else if (name == QLatin1String("umsatzsteuer")) {
                    rule.rule = Rule::Vat;
                } else if (name == QLatin1String("inventur")) {
                    rule.rule = Rule::Stock;
                } else if (name == QLatin1String("warengruppe")) {
                    rule.rule = Rule::Group;
                } else if (name.contains(QLatin1String("bild"))) {
                    rule.rule = Rule::FieldPicture;
                }
                m_rules.append(rule);
                continue;
            }
            static const QHash<QString, Rule> kNamed = {
                {QStringLiteral("kfmart"), Rule::Key},
                {QStringLiteral("empfehlung"), Rule::Accessories},
                {QStringLiteral("mindesbestand"), Rule::MinimumStock},
                {QStringLiteral("preisnetto"), Rule::NetPrices},
                {QStringLiteral("rabattfaehig"), Rule::Discountable},
                {QStringLiteral("grundanzeige"), Rule::BasePrice},
                {QStringLiteral("startseite"), Rule::StartPage},
            };
            QString source;
            if (kNamed.contains(name)) {
                rule.rule = kNamed.value(name);
            } else if (name.contains(QLatin1String("zfeld"))) {
                rule.rule = Rule::ExtraField;
                source = QStringLiteral("Zusatzfeld") + (u'0' + def.name.mid(5)).right(2);
            } else if (name.contains(QLatin1String("bild"))) {
                rule.rule = Rule::Picture;
                if (name == QLatin1String("bild_klein"))
                    source = QStringLiteral("bild1");
                else if (name == QLatin1String("bild_gross"))
                    source = QStringLiteral("bild2");
                else if (name.contains(QLatin1String("_gross")))
                    source = QString(name).remove(QLatin1String("_gross"));
                else
                    continue;
            } else {
                continue; // no value for this column
            }
            if (!source.isEmpty()) {
                const Field* field = m_articles.findField(source);
                if (!field)
                    continue;
                rule.field = field->index();
            }
            m_rules.append(rule);
        }
    }

    // The groups with what the articles need of them, read once.
    void readGroups() {
        std::unique_ptr<TQVTTable> groups = OpenGroupTable(m_ctx);
        groups->Open();
        const Field* internet = groups->findField(QStringLiteral("Internet"));
        const Field* accessories = groups->findField(QStringLiteral("Zubehoer"));
        for (groups->first(); !groups->eof(); groups->next()) {
            GroupInfo info;
            info.internet = internet && internet->asBoolean();
            if (accessories)
                info.accessories = accessories->asString().trimmed();
            m_groups.insert(groups->field(0).asInteger(), info);
        }
        groups->Close();
    }

    bool inLocalSet(qint64 key) {
        DataSet& set = m_ctx.ClientDataSet_XML;
        bool found = false;
        m_ctx.guarded(kKind, [&] { found = set.isActive() && set.findKey({key}); });
        return found;
    }

    const Field& field(const char* name) const {
        return m_articles.fieldByName(QString::fromLatin1(name));
    }

    void article() {
        const qint64 key = m_articles.field(0).asInteger();
        // Failures while the article is handled here; answers of earlier articles' statements
        // that arrive meanwhile, and a removal batch, are noted by their own articles.
        const int failures = m_repairs.failuresSoFar();
        const int noted = m_notedElsewhere;
        writeArticle(key);
        const int own = m_repairs.failuresSoFar() - failures - (m_notedElsewhere - noted);
        if (own > 0)
            m_repairs.failed(key, own);
    }

    // A failure that an answer reports later: the article goes again in the next run.
    void answeredFailure(qint64 key) {
        ++m_notedElsewhere;
        m_repairs.failed(key);
    }

    void writeArticle(qint64 key) {
        TQVTTable& a = m_articles;
        m_ctx.countRead(kKind);
        const bool hasLinks =
            inLocalSet(key) ||
            !FieldTextOrEmpty(&a, QStringLiteral("Warengruppen")).trimmed().isEmpty();
        const Field& groupField = field("Warengruppe");
        const auto group = m_groups.constFind(groupField.asInteger());
        const bool groupFound = !groupField.isNull() && group != m_groups.constEnd();
        const ArticlePlace place = PlaceArticle(groupFound, groupFound && group->internet, hasLinks,
                                                field("Internet").asBoolean());
        if (place == ArticlePlace::Skip) {
            m_ctx.countSkipped(kKind);
            return;
        }
        const QString number = field("Artikelnummer").asString();
        if (place == ArticlePlace::Remove) {
            removeLater(number, key);
            return;
        }

        m_groupInfo = groupFound ? *group : GroupInfo();
        positionVat();
        bool takeOver = false;
        m_ctx.guarded(kKind, [&] {
            bool insert = m_shop.tableEmpty;
            qint64 found = key;
            if (!insert) {
                if (!lookUp(key, number, &found)) {
                    // Without an answer the article could be written twice: the next run takes
                    // it.
                    m_ctx.countSkipped(kKind);
                    return;
                }
                insert = found < 0;
            }
            StatementBuilder row = m_ctx.builder();
            row.addLiteral(QStringLiteral("zaehler"), QString::number(key));
            try {
                for (const ColumnRule& rule : m_rules)
                    addColumn(row, rule);
            } catch (const DataSetError& e) {
                RaiseArticleError(m_articles, *m_currentVat, e);
            }
            // The follow-ups are built while the article row is at hand, and go to the shop only
            // once the article was written: rows of an article the shop does not hold would
            // hang in the air.
            const FollowUpStatements followUps =
                m_followUps->build(a, *m_currentVat, insert ? key : found);
            // Taking over the row of another key may meet the statements of other articles
            // still under way: it goes alone.
            takeOver = !insert && found != key;
            if (takeOver)
                m_ctx.flush();
            // The keys are noted as the statement will leave them; a failure drops them.
            const auto answered = [this, followUps, key](int code) {
                if (code != 0) {
                    m_index.drop();
                    answeredFailure(key);
                    DropFollowUps(m_ctx, followUps);
                    return;
                }
                SendFollowUps(m_ctx, followUps, quint64(key), [this, key](int followUpCode) {
                    if (followUpCode != 0)
                        answeredFailure(key);
                });
            };
            m_repairs.written(key);
            if (insert) {
                m_index.inserted(row);
                m_ctx.execQueued(kKind, Statement::Insert, row.insertStatement(kTable),
                                 quint64(key), 1, answered);
            } else {
                m_index.updated(m_index.active() ? m_index.matchKey(found) : ShopKeyIndex::Rows(),
                                row);
                m_ctx.execQueued(kKind, Statement::Update,
                                 row.updateStatement(kTable, QStringLiteral("zaehler=") +
                                                                 QString::number(found)),
                                 quint64(key), 1, answered);
            }
        });
        if (takeOver)
            m_ctx.flush();
    }

    // The shop row of the article: by its key or its number. found is its zaehler, -1 when
    // there is none; false when the shop gave no answer.
    bool lookUp(qint64 key, const QString& number, qint64* found) {
        const BackslashMode mode = m_ctx.backslashMode();
        // The first look-up always asks the shop: it tells whether the quoted number is taken.
        if (m_index.active() && m_asked) {
            const ShopKeyIndex::Rows own = m_index.matchKey(key);
            const ShopKeyIndex::Rows byNumber =
                m_index.match(1, m_unquotedNumbers ? ShopNumberLiteral(number, mode)
                                                   : ShopTextLiteral(number, mode));
            // Several rows with the number alone: which the shop names first is its own affair.
            if (own && byNumber && (!own->isEmpty() || byNumber->size() <= 1)) {
                if (!own->isEmpty())
                    *found = key;
                else
                    *found = byNumber->isEmpty() ? -1 : m_index.keyOf(byNumber->first()).value();
                return true;
            }
        }
        m_asked = true;
        const QString head =
            QStringLiteral("SELECT zaehler,artikelnummer,warengruppe FROM artikel WHERE "
                           "zaehler=") +
            QString::number(key) + QStringLiteral(" OR artikelnummer=");
        // Shops whose gateway rejects the quoted number get it as a number; a number that is
        // no plain number stays quoted all the same.
        int code = m_ctx.query(kKind,
                               head + (m_unquotedNumbers ? ShopNumberLiteral(number, mode)
                                                         : ShopTextLiteral(number, mode)),
                               m_ctx.QVTSQL3);
        if (code == 3 && !m_unquotedNumbers) {
            m_unquotedNumbers = true;
            code = m_ctx.query(kKind, head + ShopNumberLiteral(number, mode), m_ctx.QVTSQL3);
        }
        if (code != 0 || !m_ctx.ClientDataSet1.isActive())
            return false;
        DataSet& rows = m_ctx.ClientDataSet1;
        *found = -1;
        for (rows.first(); !rows.eof(); rows.next()) {
            const qint64 zaehler = rows.field(0).asInteger();
            // The article's own row first; otherwise the row that carries its number.
            if (*found < 0 || zaehler == key)
                *found = zaehler;
        }
        return true;
    }

    void positionVat() {
        const Field& code = field("Umsatzsteuer");
        m_currentVat = &m_noVat;
        if (!code.isNull() && m_vat.isActive() && m_vat.fieldCount() > 0 &&
            m_vat.locate(m_vat.field(0).name(), {code.asInteger()}))
            m_currentVat = &m_vat;
    }

    void addColumn(StatementBuilder& row, const ColumnRule& rule) {
        switch (rule.rule) {
        case Rule::Field:
        case Rule::Price:
        case Rule::Vat:
        case Rule::Stock:
        case Rule::Group:
            addFieldValue(row, rule);
            return;
        default:
            break;
        }
        // A rule of its own that fails leaves its column out.
        m_ctx.guarded(kKind, [&] { addNamedValue(row, rule); });
    }

    // Columns with an article field of the same name.
    void addFieldValue(StatementBuilder& row, const ColumnRule& rule) {
        const Field& source = m_articles.field(rule.field);
        QString value = source.asString();
        switch (rule.rule) {
        case Rule::Price:
            // A price that is not set stays empty rather than becoming 0.
            value = source.isNull() ? QString()
                                    : PriceText(m_ctx.app, m_articles, *m_currentVat, rule.level,
                                                source.asFloat());
            break;
        case Rule::Vat:
            value = m_currentVat == &m_noVat
                        ? QStringLiteral("16")
                        : m_ctx.app.locale.floatText(
                              VatRate(m_vat, QDateTime(QDate::currentDate(), QTime(0, 0))));
            break;
        case Rule::Stock:
            value = stock();
            break;
        case Rule::Group:
            m_ctx.guarded(kKind, [&] { addTreePosition(row, source); });
            break;
        default:
            break;
        }
        const FieldType type = source.type();
        if (type == FieldType::Memo || type == FieldType::FormattedMemo ||
            (m_mySql && type == FieldType::String))
            value = RtfToHtml(value, 0, m_ctx.options.rtfToHtml);
        if (isDateColumn(rule.shopType))
            value = DateToIsoText(value, m_ctx.app.locale);
        if (type == FieldType::Boolean)
            value =
                BooleanText(source.asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                            rule.numeric);
        row.addValue(rule.name, value, rule.numeric);
    }

    QString stock() {
        const ClientState& client = m_ctx.app.client;
        if (!client.WarehouseSelection || client.WarehouseNumber < 1)
            return field("Bestand").asString();
        return m_followUps->articleStock(m_articles.field(0).asInteger());
    }

    // hiernr and hierident of the article's group; a group that is not in the tree gets 0 and
    // 0, never the place of another article's group.
    void addTreePosition(StatementBuilder& row, const Field& group) {
        int hiernr = 0;
        int hierident = 0;
        const int number = int(group.asInteger());
        if (!m_tree.FindWarengruppe(number, &hiernr, &hierident)) {
            hiernr = 0;
            hierident = 0;
        }
        row.addLiteral(QStringLiteral("hiernr"), QString::number(hiernr));
        row.addLiteral(QStringLiteral("hierident"), QString::number(hierident));
        if (!group.isNull() && !m_groupIds.contains(number)) {
            m_groupIds.insert(number);
            m_groupIdList += QString::number(number) + u',';
        }
    }

    // Columns of the named rules; their values arrive as they are, without the text rule.
    void addNamedValue(StatementBuilder& row, const ColumnRule& rule) {
        const BackslashMode mode = row.mode();
        const auto put = [&](const QString& value) {
            if (rule.numeric)
                row.addLiteral(rule.name, ShopNumberLiteral(value, mode));
            else
                row.addLiteral(rule.name,
                               value.isEmpty() ? QStringLiteral("NULL") : SqlQuoted(value, mode));
        };
        const TQVTTable& a = m_articles;
        switch (rule.rule) {
        case Rule::Key:
            put(QString::number(a.field(0).asInteger()));
            return;
        case Rule::Accessories: {
            QString list = field("Zusatz3").asString().trimmed();
            if (list.isEmpty())
                list = m_groupInfo.accessories;
            put(AccessoryListText(m_accessoryKeys.resolve(list)));
            return;
        }
        case Rule::MinimumStock:
            put(field("Mindestbestand").asString());
            return;
        case Rule::NetPrices:
            put(field("PreiseNetto").asBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
            return;
        case Rule::Discountable:
            put(a.fieldByName(QStringLiteral("Rabattfähig")).asBoolean() ? QStringLiteral("1")
                                                                         : QStringLiteral("0"));
            return;
        case Rule::BasePrice:
            put(BasePriceText(field("Grundpreiseinheit").asString(),
                              field("Grundpreisfaktor").asFloat(), field("VK1").asFloat()));
            return;
        case Rule::StartPage: {
            const QString flag =
                field("Katalog").asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
            // true and false are words of SQL itself, so a numeric column takes them bare.
            row.addLiteral(rule.name, rule.numeric ? flag : SqlQuoted(flag, mode));
            return;
        }
        case Rule::ExtraField:
            put(a.field(rule.field).asString());
            return;
        case Rule::Picture:
        case Rule::FieldPicture: {
            // Without a reference the column is left out, so an update keeps the stored one.
            if (!m_ctx.options.pictures)
                return;
            const QString reference = PictureReference(m_ctx.app, a.field(rule.field).asString());
            if (!reference.isEmpty())
                row.addLiteral(rule.name, SqlQuoted(reference, mode));
            return;
        }
        default:
            return;
        }
    }

    void removeLater(const QString& number, qint64 key) {
        const QString item = ShopTextLiteral(number, m_ctx.backslashMode());
        if (!m_removal.isEmpty() && m_removal.size() + 1 + item.size() > kRemovalListLimit)
            sendRemoval();
        if (!m_removal.isEmpty())
            m_removal += u',';
        m_removal += item;
        m_removalItems.append(item);
        m_removalKeys.append(key);
        ++m_removalCount;
    }

    void sendRemoval() {
        if (m_removal.isEmpty())
            return;
        if (m_ctx.exec(kKind, Statement::Remove,
                       QStringLiteral("delete from artikel where artikelnummer in (") + m_removal +
                           u')',
                       m_removalCount) == 0) {
            for (const QString& item : std::as_const(m_removalItems))
                m_index.removed(m_index.match(1, item));
        } else {
            m_index.drop();
            // The articles are read again next time, and removed then.
            ++m_notedElsewhere;
            for (int i = 0; i < m_removalKeys.size(); ++i)
                m_repairs.failed(m_removalKeys[i], i == 0 ? 1 : 0);
        }
        m_removal.clear();
        m_removalItems.clear();
        m_removalKeys.clear();
        m_removalCount = 0;
    }

    void finish() {
        sendRemoval();
        // Shop rows the last check found although no article puts them there.
        if (!m_ctx.complete() && m_repairs.removeSurplus(kKind, QStringLiteral("artikel")))
            m_index.drop();
        CloseLocalSet(m_ctx);
        if (GroupCountsWanted(m_ctx)) {
            QString ids = m_groupIdList;
            if (!ids.isEmpty())
                ids += u'0';
            CountGroupArticles(m_ctx, ids);
        }
    }

    TransferContext& m_ctx;
    GroupTree& m_tree;
    TQVTTable m_articles;
    TQVTTable m_vat;
    DataSet m_noVat; // stands for a VAT code without a row: a price that needs it fails
    const DataSet* m_currentVat = &m_noVat;
    ArticleFollowUps* m_followUps = nullptr;
    ArticleKeyLookup m_accessoryKeys{m_ctx.app, m_ctx.wawi};
    ShopColumns m_shop;
    QList<ColumnRule> m_rules;
    QHash<qint64, GroupInfo> m_groups;
    GroupInfo m_groupInfo;
    QString m_removal;
    QStringList m_removalItems;
    QList<qint64> m_removalKeys;
    int m_removalCount = 0;
    StepRepairs m_repairs;
    int m_notedElsewhere = 0;
    ShopKeyIndex m_index; // the shop's article keys and numbers, when read ahead
    bool m_asked = false; // the first look-up went to the shop
    QSet<int> m_groupIds;
    QString m_groupIdList;
    bool m_unquotedNumbers = false;
    bool m_mySql = false;
    int m_done = 0;
};

} // namespace

void Artikel_Transfer(TransferContext& ctx, GroupTree& tree) {
    KindTimer timer(ctx.summary, kKind);
    ArticleStep step(ctx, tree);
    step.run();
}
