/*
 * Copies the merchandise-management addresses of one kind (customers, suppliers or prospects) into
 * the shop's adressen table, with one AddressRun per step. prepare opens the active client's
 * address table, reads the discount levels and the shop's columns and, when the setting asks for
 * it, reads the shop's keys ahead. transferAll passes each address to transferCurrent, which finds
 * the shop row, gives shop-created rows their key, builds the values and writes them. Addresses
 * marked not online are gathered into batched removals, and whatever fails goes to the repair list
 * so that the next run sends it again. Payment-type markers and, for kind 0, address groups follow
 * the addresses.
 */
#include "transfer/addresses/AddressTransfer.h"

#include "transfer/ShopKeyIndex.h"
#include "transfer/ShopSelection.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/WaWiShopRun.h"
#include "transfer/addresses/AddressImport.h"
#include "transfer/catalogue/SideDataTransfer.h"
#include "transfer/trust/RepairList.h"
#include "wawi/ClientSelection.h"
#include "wawi/QVTQuery.h"

#include <QHash>

#include <limits>

namespace {

const QString kAddresses = QStringLiteral("adressen");
const QString kAddressLogSource = QStringLiteral("Transfer adressen");
// Removals of addresses that are not to be online go out once the number list grows past this.
constexpr int kDeletionBatch = 1200;

QString key(qint64 value) {
    return QString::number(value);
}

bool isMemo(const Field& field) {
    return field.type() == FieldType::Memo || field.type() == FieldType::FormattedMemo;
}

// The discount of each discount level ("Rabatt2.DB": its key and its field "Rabatt").
QHash<qint64, QString> readDiscounts(TransferContext& ctx, TransferKind kind) {
    // The level's key is field 0. Without a Rabatt field a system error is reported and the map
    // stays empty, so every shop rabatt column is left out of the rows.
    QHash<qint64, QString> discounts;
    TQVTTable table(&ctx.wawi, QStringLiteral("Tbl_Rabatt2"));
    table.SetTableName(QStringLiteral("Rabatt2.DB"));
    table.Open();
    const Field* rate = table.findField(QStringLiteral("Rabatt"));
    if (!rate)
        ctx.systemError(kind, QStringLiteral("Feld 'Rabatt' in Rabatt2.DB nicht gefunden"));
    for (table.first(); rate && !table.eof(); table.next())
        discounts.insert(table.field(0).asInteger(), rate->asString());
    table.Close();
    return discounts;
}

// The active client's part of an address-group table, changed since the date when asked.
void openGroupTable(TransferContext& ctx, TQVTTable& table, const QString& name,
                    const QString& since) {
    table.SetTableName(name);
    ClearTableConditions(table);
    table.SQL_WHERE = since;
    table.Open();
    // Groups of other clients would name addresses the shop never receives.
    if (table.findField(QStringLiteral("Mandant"))) {
        const QString client =
            QStringLiteral("[Mandant]=") + QString::number(ctx.app.settings.ActiveClient);
        table.SQL_WHERE =
            since.isEmpty() ? client : u'(' + since + QStringLiteral(") AND ") + client;
        table.Close();
        table.Open();
    }
}

// What one address of the run looks like in the shop.
struct ShopMatch {
    // It starts true, so an empty shop table or an empty answer reads as "not there", and the
    // address is inserted.
    bool answered = true; // the look-up got an answer
    bool found = false;
    qint64 shopKey = 0;
};

// One transfer of one address kind. The read cursor, the pending removal batch, the read-ahead
// index and the repair list are shared by all of its steps, and prepare must run before
// transferAll.
class AddressRun {
public:
    AddressRun(TransferContext& ctx, int kind)
        : m_ctx(ctx), m_kind(kind), m_summaryKind(AddressKind(kind)), m_mode(ctx.backslashMode()),
          m_addresses(&ctx.wawi, QStringLiteral("TBL_Kunden")),
          m_repairs(ctx, AddressRepairKind(m_summaryKind), {m_summaryKind}) {}

    void run();

private:
    void prepare();
    void transferAll();
    void transferCurrent(qint64 addressKey);
    ShopMatch findShopRow(const QString& number, const QString& email);
    StatementBuilder buildRow(qint64 addressKey, const QString& number, QStringList& secrets);
    QString specialValue(const QString& column, qint64 addressKey, bool* known);
    void write(StatementBuilder& row, bool insert, qint64 shopKey, qint64 addressKey);
    void noteDeletion(const QString& number, qint64 addressKey);
    void flushDeletions();
    QString numberLiteral(const QString& number) const;

    TransferContext& m_ctx;
    int m_kind;
    TransferKind m_summaryKind;
    BackslashMode m_mode;
    TQVTTable m_addresses;
    QHash<qint64, QString> m_discounts;
    ShopColumns m_shop;
    // -1 when the shop has no nummer column; numbers are then not written as numeric.
    int m_numberColumn = -1;
    // The pending removal, kept three ways in step: comma-joined literals for the SQL, the same
    // literals one by one for the index, and the address keys for the repair list.
    QString m_deletions;
    QStringList m_deletionItems;
    QList<qint64> m_deletionKeys;
    QString m_since;      // the change condition, empty for all rows
    ShopKeyIndex m_index; // the shop's address keys, numbers and e-mails, when read ahead
    StepRepairs m_repairs;
    int m_notedElsewhere = 0; // failures already noted by the keys of a removal batch
};

void AddressRun::prepare() {
    m_ctx.showTab(QStringLiteral("Adressen"));
    m_ctx.status(QStringLiteral("Adressen (Art ->") + QString::number(m_kind) + u')');
    m_addresses.SetTableName(QStringLiteral("Adressen.DB"));
    ClearTableConditions(m_addresses);
    m_addresses.xOpenByRange = true;
    m_addresses.xForwardOnly = true; // read once from front to back
    m_addresses.Open();
    m_discounts = readDiscounts(m_ctx, m_summaryKind);
    // Only a run limited to changes narrows the read. Otherwise every address of the kind is read,
    // and the repair list is told that all of its entries go now.
    if (!m_ctx.complete() && m_ctx.options.dateMode == DateMode::Since) {
        m_addresses.GetSERVER_TYPE();
        // The result reads "[Update]>='<date text>'". With repair keys it becomes "((<since>) OR
        // <repair condition>)".
        m_since = QStringLiteral("[Update]>='") +
                  DateToTableText(&m_addresses, m_ctx.effectiveDate, m_ctx.app.locale) + u'\'';
        // Addresses earlier runs could not bring into the shop go again, beside the changes.
        const QString repair = m_repairs.keyCondition(QStringLiteral("Adresse"));
        m_addresses.SQL_WHERE = repair.isEmpty() ? m_since
                                                 : QStringLiteral("((") + m_since +
                                                       QStringLiteral(") OR ") + repair + u')';
    } else {
        // Every address of the kind is read.
        m_repairs.sendNow(std::numeric_limits<int>::max());
    }
    SetClientRange(m_addresses, QStringLiteral("Schnellsuche"), m_kind,
                   m_ctx.app.settings.ActiveClient);
    // A complete run first removes the shop rows of this kind. For kind 0 with all three kinds
    // chosen, the whole table is emptied before the delete by Art as well.
    if (m_ctx.complete()) {
        const TransferOptions& o = m_ctx.options;
        if (m_kind == 0 && o.customers && o.suppliers && o.prospects)
            m_ctx.exec(m_summaryKind, Statement::Remove, QStringLiteral("DELETE FROM adressen"), 0);
        m_ctx.exec(m_summaryKind, Statement::Remove,
                   QStringLiteral("DELETE FROM adressen WHERE Art=") + QString::number(m_kind), 0);
    }
    // Unreadable columns end the step before any address is written.
    m_shop = m_ctx.readColumns(m_summaryKind, kAddresses, m_ctx.QVTSQL);
    if (!m_shop.ok)
        throw DataSetError(QStringLiteral("Die Spalten der Tabelle adressen sind nicht lesbar"));
    m_numberColumn = m_shop.indexOf(QStringLiteral("nummer"));
    // The index holds the columns adresse, nummer and email in that order, so match(1, …) looks up
    // numbers and match(2, …) looks up e-mails.
    if (m_ctx.app.settings.SQL_Vorablesen && !m_shop.tableEmpty)
        m_index.load(m_ctx, m_summaryKind, kAddresses,
                     {QStringLiteral("adresse"), QStringLiteral("nummer"), QStringLiteral("email")},
                     m_shop, m_addresses.isActive() ? m_addresses.recordCount() : 0);
}

QString AddressRun::numberLiteral(const QString& number) const {
    // The number is looked up in the form its own row was written with.
    const bool numeric = m_numberColumn >= 0 && m_shop.isNumeric(m_numberColumn);
    // ShopLiteral is told whether the shop's nummer column is numeric; that is false when the
    // column is missing.
    return ShopLiteral(number, numeric, m_mode);
}

void AddressRun::noteDeletion(const QString& number, qint64 addressKey) {
    if (!m_deletions.isEmpty())
        m_deletions += u',';
    // The same literal goes into the SQL list and into the items that the index is later cleared
    // by.
    m_deletions += numberLiteral(number);
    m_deletionItems.append(numberLiteral(number));
    m_deletionKeys.append(addressKey);
}

void AddressRun::flushDeletions() {
    if (m_deletions.trimmed().isEmpty())
        return;
    // Beside the statement, exec gets the count of listed numbers (commas plus one): "'A1','B2'"
    // gives 2. A result of zero is success.
    if (m_ctx.exec(m_summaryKind, Statement::Remove,
                   QStringLiteral("delete from adressen where nummer in (") + m_deletions + u')',
                   int(m_deletions.count(u',')) + 1) == 0) {
        // Each removed number is taken out of the read-ahead index, so later look-ups no longer
        // find it.
        for (const QString& item : std::as_const(m_deletionItems))
            m_index.removed(m_index.match(1, item));
    } else {
        // After a failure the index can no longer answer and is dropped. Every address of the
        // batch is marked failed, but only the first carries a count of one, so the batch adds a
        // single failure, which transferAll discounts through m_notedElsewhere.
        m_index.drop();
        // The addresses are read again next time, and removed then.
        ++m_notedElsewhere;
        for (int i = 0; i < m_deletionKeys.size(); ++i)
            m_repairs.failed(m_deletionKeys[i], i == 0 ? 1 : 0);
    }
    // The batch is cleared whether or not the removal worked.
    m_deletions.clear();
    m_deletionItems.clear();
    m_deletionKeys.clear();
}

ShopMatch AddressRun::findShopRow(const QString& number, const QString& email) {
    ShopMatch match;
    if (m_shop.tableEmpty)
        return match;
    // The read-ahead keys answer when a single row (or none) matches; the order of several is
    // the shop's.
    const bool byNumber = !number.trimmed().isEmpty();
    const ShopKeyIndex::Rows known = m_index.match(
        byNumber ? 1 : 2, byNumber ? numberLiteral(number) : SqlQuoted(email, m_mode));
    // The index is used only when it answers with at most one row; otherwise the shop itself is
    // asked.
    if (known && known->size() <= 1) {
        match.found = !known->isEmpty();
        if (match.found)
            match.shopKey = m_index.keyOf(known->first()).value();
        return match;
    }
    // The e-mail query sorts by nummer descending and keeps the first row.
    QString sql;
    if (!number.trimmed().isEmpty())
        sql = QStringLiteral("SELECT adresse,nummer FROM adressen WHERE (nummer=") +
              numberLiteral(number) + QStringLiteral(") ") + m_ctx.limitText(-1, 1);
    else
        sql = QStringLiteral("SELECT adresse,nummer FROM adressen WHERE (email=") +
              SqlQuoted(email, m_mode) + QStringLiteral(") order by nummer desc ") +
              m_ctx.limitText(-1, 1);
    // A failed query leaves answered false, and the caller then skips the address.
    if (m_ctx.query(m_summaryKind, sql, m_ctx.QVTSQL3) != 0) {
        match.answered = false;
        return match;
    }
    DataSet& answer = m_ctx.ClientDataSet1;
    // No row means answered but not found, which leads to an insert.
    if (!answer.isActive() || answer.isEmpty())
        return match;
    answer.first();
    bool ok = false;
    // A key that is not a whole number gives neither found nor answered, so it is treated like no
    // answer.
    match.shopKey = answer.field(0).asString().toLongLong(&ok);
    match.found = ok;
    match.answered = ok;
    return match;
}

// Gives values for shop columns that no same-named address field fills. known is false for any
// other column, and the caller then leaves that column out.
QString AddressRun::specialValue(const QString& column, qint64 addressKey, bool* known) {
    *known = true;
    const auto text = [this](const char* name) {
        return m_addresses.fieldByName(QString::fromLatin1(name)).asString();
    };
    if (column == QLatin1String("kfmadr"))
        return key(addressKey);
    if (column == QLatin1String("email"))
        return text("E-Mail");
    if (column == QLatin1String("fax"))
        return text("Telefax");
    if (column == QLatin1String("homepage"))
        return text("Internet");
    // Condition "3" gives "-3". MapAddressPaymentTypes later replaces zahlart=-3 with the id of
    // the shop payment type whose kfmart is 3. A blank condition gives an empty value, and the
    // column is left out.
    if (column == QLatin1String("zahlart")) {
        const QString condition = text("Zahlungskondition");
        return condition.trimmed().isEmpty() ? QString() : u'-' + condition.trimmed();
    }
    if (column == QLatin1String("rabatt")) {
        const Field& level = m_addresses.fieldByName(QStringLiteral("Rabatt"));
        // A null level and a level missing from the map both give an empty value.
        return level.isNull() ? QString() : m_discounts.value(level.asInteger());
    }
    if (column == QLatin1String("passwort"))
        return text("passwort").trimmed();
    *known = false;
    return QString();
}

// For each shop column, a same-named address field is used unless the column is special; otherwise
// the value comes from specialValue. Columns without a value are left out of the statement rather
// than written blank.
StatementBuilder AddressRun::buildRow(qint64 addressKey, const QString& number,
                                      QStringList& secrets) {
    StatementBuilder row(m_mode);
    for (const FieldDef& column : std::as_const(m_shop.columns)) {
        const QString lower = column.name.toLower();
        const bool numeric = IsNumericShopColumn(column.type);
        // Columns whose value comes from elsewhere are passed over by the general rule.
        const bool special = lower == QLatin1String("rabatt") ||
                             lower == QLatin1String("passwort") ||
                             (lower == QLatin1String("nummer") && number.trimmed().isEmpty());
        if (Field* field = special ? nullptr : m_addresses.findField(column.name)) {
            QString value = ShopFieldText(*field, numeric);
            // Memo text is turned from RTF into HTML with the run's option.
            if (isMemo(*field))
                value = RtfToHtml(value, 0, m_ctx.options.rtfToHtml);
            // A blank date is sent as an empty value.
            if (IsDateColumn(column.type) && value.trimmed().isEmpty())
                value.clear();
            row.addValue(column.name, value, numeric);
            continue;
        }
        QString value;
        bool known = false;
        try {
            value = specialValue(lower, addressKey, &known);
        } catch (const DataSetError& e) {
            m_ctx.systemError(m_summaryKind, e.message());
            continue;
        }
        if (!known || value.trimmed().isEmpty())
            continue;
        // Values of their own kind arrive exactly as they are, never through the text rule.
        if (numeric)
            row.addLiteral(column.name, ShopNumberLiteral(value, m_mode));
        else
            row.addQuoted(column.name, value);
        // Passwords are collected so that transferCurrent can hide them while the statements run.
        if (lower == QLatin1String("passwort"))
            secrets.append(value);
    }
    return row;
}

// Updates by shop key. A failed update removes that row and falls back to an insert. A failed
// insert removes any row with the address key and inserts once more, without checking the result.
// The index follows each success and is dropped after any failure.
void AddressRun::write(StatementBuilder& row, bool insert, qint64 shopKey, qint64 addressKey) {
    if (!insert) {
        // The index rows are matched before the update, while they still carry the old values.
        const ShopKeyIndex::Rows rows =
            m_index.active() ? m_index.matchKey(shopKey) : ShopKeyIndex::Rows();
        const int code = m_ctx.exec(m_summaryKind, Statement::Update,
                                    row.updateStatement(kAddresses, "adresse=" + key(shopKey)));
        if (code == 0)
            m_index.updated(rows, row);
        else
            m_index.drop();
        if (code != 0) {
            m_ctx.exec(m_summaryKind, Statement::Remove,
                       QStringLiteral("DELETE FROM adressen WHERE adresse=") + key(shopKey));
            insert = true;
        }
    }
    if (!insert)
        return;
    const QString statement = row.insertStatement(kAddresses);
    if (m_ctx.exec(m_summaryKind, Statement::Insert, statement) == 0) {
        m_index.inserted(row);
        return;
    }
    m_index.drop();
    m_ctx.exec(m_summaryKind, Statement::Remove,
               QStringLiteral("DELETE FROM adressen WHERE adresse=") + key(addressKey));
    m_ctx.exec(m_summaryKind, Statement::Insert, statement);
}

void AddressRun::transferCurrent(qint64 addressKey) {
    m_ctx.countRead(m_summaryKind);
    const QString number = m_addresses.fieldByName(QStringLiteral("Nummer")).asString();
    const QString email = m_addresses.fieldByName(QStringLiteral("E-Mail")).asString();
    const Field* offline = m_addresses.findField(QStringLiteral("Onlinenot"));
    // A missing or null Onlinenot field counts as online.
    const bool notOnline = offline && !offline->isNull() && offline->asBoolean();
    // An address that is not online is queued for removal by its number, whether or not
    // AddressGoesOnline then skips it.
    if (notOnline && !number.isEmpty())
        noteDeletion(number, addressKey);
    if (!AddressGoesOnline(number, email, notOnline)) {
        m_ctx.countSkipped(m_summaryKind);
        return;
    }
    const ShopMatch match = findShopRow(number, email);
    if (!match.answered) {
        // Without an answer the address could be written twice: it waits for the next run.
        m_ctx.countSkipped(m_summaryKind);
        m_ctx.app.log.warning(kAddressLogSource,
                              QStringLiteral("Adresse %1 übersprungen: die Suche im "
                                             "Shop blieb ohne Antwort")
                                  .arg(addressKey));
        // Also where the answer came but named no key: no failure was counted for it then.
        m_repairs.failed(addressKey, 0);
        return;
    }
    // An address not found is inserted.
    bool insert = !match.found;
    qint64 shopKey = match.shopKey;
    // For example, with a blank number and the e-mail found on shop row 17, address 42 is skipped.
    // Negative keys are treated below as shop-created rows.
    if (match.found && shopKey >= 0 && number.trimmed().isEmpty() && shopKey != addressKey) {
        // Found only by its e-mail, the row belongs to another address.
        m_ctx.countSkipped(m_summaryKind);
        return;
    }
    // A negative shop key marks a row created in the shop. It takes the address key; if that
    // fails, the row is removed and inserted afresh. The references in the four shop tables move
    // to the new key either way.
    if (match.found && shopKey < 0) {
        const ShopKeyIndex::Rows rows =
            m_index.active() ? m_index.matchKey(shopKey) : ShopKeyIndex::Rows();
        if (m_ctx.exec(m_summaryKind, Statement::Other,
                       QStringLiteral("update adressen set adresse=") + key(addressKey) +
                           QStringLiteral(" where adresse=") + key(shopKey)) == 0) {
            ++m_ctx.summary[m_summaryKind].rekeyed;
            StatementBuilder rekey(m_mode);
            rekey.addLiteral(QStringLiteral("adresse"), key(addressKey));
            m_index.updated(rows, rekey);
        } else {
            m_index.drop();
            m_ctx.exec(m_summaryKind, Statement::Remove,
                       QStringLiteral("delete from adressen where adresse=") + key(shopKey));
            insert = true;
        }
        RepointShopReferences(m_ctx, m_summaryKind, shopKey, addressKey);
        // The row now carries the key (or is gone): the update must find it by that.
        shopKey = addressKey;
    }
    QStringList secrets;
    StatementBuilder row = buildRow(addressKey, number, secrets);
    // Failures counted during the write are charged to this address afterwards by transferAll.
    m_repairs.written(addressKey);
    {
        // The passwords are hidden only for the duration of the write.
        SecretScope hidden(m_ctx.app, secrets);
        write(row, insert, shopKey, addressKey);
    }
    // Long batches are sent off during the read instead of waiting for the end.
    if (m_deletions.size() > kDeletionBatch)
        flushDeletions();
}

void AddressRun::run() {
    // The timer spans prepare, the addresses and the steps that follow them.
    KindTimer timer(m_ctx.summary, m_summaryKind);
    prepare();
    transferAll();
    // Failures after the addresses (payment types, address groups) have no address to list:
    // they keep the entry from covering the run.
    m_repairs.finish();
}

void AddressRun::transferAll() {
    m_deletions.clear();
    m_deletionItems.clear();
    m_deletionKeys.clear();
    int done = 0;
    // An address table that did not open gives 0, and the loop is skipped.
    const int total = m_addresses.isActive() ? m_addresses.recordCount() : 0;
    if (m_addresses.isActive()) {
        // A stop request ends the loop early; the pending batch is still removed afterwards.
        for (m_addresses.first(); !m_addresses.eof() && !m_ctx.stopRequested();
             m_addresses.next()) {
            // Whatever fails while the address is handled sends it again next time; a removal
            // batch that fails meanwhile is noted by its own addresses.
            const qint64 addressKey = m_addresses.field(0).asInteger();
            const int failures = m_repairs.failuresSoFar();
            const int noted = m_notedElsewhere;
            transferCurrent(addressKey);
            // With 5 failures before, 7 after and one failed batch meanwhile, own is 7 − 5 − 1 =
            // 1.
            const int own = m_repairs.failuresSoFar() - failures - (m_notedElsewhere - noted);
            if (own > 0)
                m_repairs.failed(addressKey, own);
            m_ctx.progress(++done, total);
        }
        m_addresses.Close();
    }
    // The last batch goes out whatever its size.
    flushDeletions();
    // Shop rows the last check found although no address of the kind puts them there.
    if (!m_ctx.complete())
        m_repairs.removeSurplus(m_summaryKind, kAddresses, QStringLiteral("adresse"));
    // Markers are mapped here only when the payment-type option is off.
    if (!m_ctx.options.paymentTypes)
        MapAddressPaymentTypes(m_ctx, m_summaryKind);
    // Address groups go only with the customer step, kind 0.
    if (m_kind != 0)
        return;
    TQVTTable groups(&m_ctx.wawi, QStringLiteral("Tbl_Adr_Gr"));
    TQVTTable links(&m_ctx.wawi, QStringLiteral("Tbl_Adr_GrVer"));
    openGroupTable(m_ctx, groups, QStringLiteral("AdrArt.DB"), m_since);
    // Without any group rows, the group links are not sent either.
    if (groups.isEmpty())
        return;
    openGroupTable(m_ctx, links, QStringLiteral("AdrArtVer.DB"), m_since);
    m_ctx.status(QStringLiteral("Adressgruppen"));
    // The groups are keyed by art and their links by zaehler.
    DataSetTransfer(m_ctx, groups, QStringLiteral("adrart"), QString(), QStringLiteral("art"),
                    m_summaryKind);
    DataSetTransfer(m_ctx, links, QStringLiteral("adrartver"), QString(), QStringLiteral("zaehler"),
                    m_summaryKind);
}

// A whole number of a shop answer's field; false when it is none.
bool shopInteger(const Field& field, qint64* value) {
    bool ok = false;
    *value = field.asString().trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// 1 gives suppliers and 2 gives prospects; 0 and every other number give customers.
TransferKind AddressKind(int kind) {
    switch (kind) {
    case 1:
        return TransferKind::Suppliers;
    case 2:
        return TransferKind::Prospects;
    default:
        return TransferKind::Customers;
    }
}

void Adressen_Transfer(TransferContext& ctx, int kind) {
    AddressRun(ctx, kind).run();
}

// Removes filter and WHERE condition, so the next Open reads without anything left over from
// earlier use.
void ClearTableConditions(TQVTTable& table) {
    table.setFiltered(false);
    table.SetFilter(QString());
    table.SQL_WHERE.clear();
}

// Moves the references in four shop tables from one address key to another; the results are not
// checked. From -5 to 42 gives "update bestellungen set person=42 where person=-5".
void RepointShopReferences(TransferContext& ctx, TransferKind kind, qint64 from, qint64 to) {
    const QString target = key(to);
    const QString source = key(from);
    const struct {
        const char* table;
        const char* column;
    } references[] = {{"bestellungen", "person"},
                      {"favoriten", "adresse"},
                      {"produktbewertung", "user"},
                      {"counter", "adressid"}};
    for (const auto& r : references) {
        const QString column = QString::fromLatin1(r.column);
        ctx.exec(kind, Statement::Other,
                 QStringLiteral("update ") + QString::fromLatin1(r.table) +
                     QStringLiteral(" set ") + column + u'=' + target + QStringLiteral(" where ") +
                     column + u'=' + source);
    }
}

void ForEachShopRowInPages(TransferContext& ctx, TransferKind kind, const QString& sql,
                           qint64 count, const std::function<void(DataSet&)>& each) {
    // A page is PageSize + 1 rows. With PageSize 99 and a count of 250, the offsets are 0, 100 and
    // 200.
    const int page = ctx.app.folders.PageSize + 1;
    for (qint64 offset = 0; offset < count && !ctx.stopRequested(); offset += page) {
        // A failed query or an empty page ends the paging.
        if (ctx.query(kind, sql + u' ' + ctx.limitText(int(offset), page), ctx.QVTSQL2) != 0)
            return;
        DataSet& rows = ctx.ClientDataSet_SQL2;
        if (rows.isEmpty())
            return;
        for (rows.first(); !rows.eof(); rows.next())
            each(rows);
    }
}

void MapAddressPaymentTypes(TransferContext& ctx, TransferKind kind) {
    // The shop's payment-type count sets how far the paging goes. A failed or non-numeric count
    // leaves every marker as it is.
    if (ctx.query(kind, QStringLiteral("select count(*) from zahlart"), ctx.QVTSQL2) != 0)
        return;
    qint64 count = 0;
    if (ctx.ClientDataSet_SQL2.isEmpty() ||
        (ctx.ClientDataSet_SQL2.first(), !shopInteger(ctx.ClientDataSet_SQL2.field(0), &count)))
        return;
    // Each shop type with a merchandise-management condition replaces that condition's negative
    // marker in the addresses.
    ForEachShopRowInPages(ctx, kind, QStringLiteral("SELECT id,kfmart FROM zahlart where kfmart>0"),
                          count, [&ctx, kind](DataSet& rows) {
                              qint64 id = 0;
                              qint64 condition = 0;
                              if (!shopInteger(rows.field(0), &id) ||
                                  !shopInteger(rows.field(1), &condition))
                                  return;
                              ctx.exec(kind, Statement::Update,
                                       QStringLiteral("UPDATE adressen SET zahlart=") + key(id) +
                                           QStringLiteral(" where zahlart=-") + key(condition),
                                       0);
                          });
    // A shop without the new-customer mark has no payment type for them.
    const ShopColumns columns = ctx.readColumns(kind, QStringLiteral("zahlart"), ctx.QVTSQL2);
    // The new-customer step runs only when the zahlart table has a neukunde column.
    if (!columns.contains(QStringLiteral("neukunde")))
        return;
    if (ctx.query(kind,
                  QStringLiteral("SELECT id FROM zahlart WHERE neukunde=1 ORDER BY id ") +
                      ctx.limitText(0, 1),
                  ctx.QVTSQL2) != 0)
        return;
    DataSet& first = ctx.ClientDataSet_SQL2;
    qint64 id = 0;
    if (!first.isActive() || first.isEmpty())
        return;
    first.first();
    // Only a positive id is used.
    if (!shopInteger(first.field(0), &id) || id < 1)
        return;
    // Addresses written without a payment type hold NULL.
    ctx.exec(kind, Statement::Update,
             QStringLiteral("UPDATE adressen SET zahlart=") + key(id) +
                 QStringLiteral(" where zahlart<1 or zahlart is null"),
             0);
}

// Address changes come from the shop in their own step; customers, suppliers and prospects are
// sent as kinds 0, 1 and 2.
void RegisterAddressSteps(WaWiShopRun& run) {
    run.registerStep(RunStep::AddressChanges, Hole_Adressen_Ab);
    run.registerStep(RunStep::Customers, [](TransferContext& ctx) { Adressen_Transfer(ctx, 0); });
    run.registerStep(RunStep::Suppliers, [](TransferContext& ctx) { Adressen_Transfer(ctx, 1); });
    run.registerStep(RunStep::Prospects, [](TransferContext& ctx) { Adressen_Transfer(ctx, 2); });
}
