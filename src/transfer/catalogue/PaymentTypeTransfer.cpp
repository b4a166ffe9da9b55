/*
 * Transfers the payment types of the local set into the shop table zahlart, after which the
 * addresses' payment types are mapped. The shop's columns are read first, and a missing neukunde
 * column is added before the read is repeated. Each named local row is then mapped column by
 * column into one insert or update, chosen from the read-ahead index, a query or an empty table.
 * Rows switched off explicitly are only collected, and they are deleted by kfmart after all
 * writes.
 */
#include "transfer/catalogue/PaymentTypeTransfer.h"

#include "core/TextUtils.h"
#include "transfer/ShopKeyIndex.h"
#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/addresses/AddressTransfer.h"
#include "transfer/catalogue/SideDataTransfer.h"

#include <QHash>

namespace {

const QString kPaymentTypeTable = QStringLiteral("zahlart");
const TransferKind kPaymentTypeKind = TransferKind::PaymentTypes;
// Payment types without a number are numbered from here on, within one run.
constexpr int kFirstFreeId = 10000;

// The local field a shop column takes its value from.
QString localFieldFor(const QString& column) {
    // The map is built once. The lookup is case-insensitive on the column, and a column missing
    // from it is read from the local field of the same name. For example, beschreibung3 comes from
    // Art3, and both id and kfmart come from Zahlungsart.
    static const QHash<QString, QString> mapped = [] {
        QHash<QString, QString> m{
            {QStringLiteral("id"), QStringLiteral("Zahlungsart")},
            {QStringLiteral("beschreibung"), QStringLiteral("Art")},
            {QStringLiteral("beschreibung_2"), QStringLiteral("Bezeichnung_2")},
            {QStringLiteral("aktiv"), QStringLiteral("Online")},
            {QStringLiteral("ausland"), QStringLiteral("OnlineAusland")},
            {QStringLiteral("schriftlich"), QStringLiteral("OnlineSchrift")},
            {QStringLiteral("versandgebuehren"), QStringLiteral("Versandgebuehren")},
            {QStringLiteral("versandgebuehren_ausland"),
             QStringLiteral("Versandgebuehren_ausland")},
            {QStringLiteral("kfmart"), QStringLiteral("Zahlungsart")},
        };
        for (int i = 2; i <= 5; ++i) {
            const QString n = QString::number(i);
            m.insert(QStringLiteral("beschreibung") + n, QStringLiteral("Art") + n);
            m.insert(QStringLiteral("beschreibung_2_") + n, QStringLiteral("Bezeichnung_2_") + n);
        }
        return m;
    }();
    return mapped.value(column.toLower(), column);
}

bool isMemoField(const Field& field) {
    return field.type() == FieldType::Memo || field.type() == FieldType::FormattedMemo;
}

class PaymentTypeRun {
public:
    explicit PaymentTypeRun(TransferContext& ctx) : m_ctx(ctx), m_mode(ctx.backslashMode()) {}

    void run() {
        DataSet& local = m_ctx.ClientDataSet_XML;
        if (m_ctx.complete())
            m_ctx.exec(kPaymentTypeKind, Statement::Remove, QStringLiteral("delete from zahlart"),
                       0);
        readColumns();
        // Reading the columns again puts neukunde into m_shop, so it is mapped like the others.
        if (!m_shop.contains(QStringLiteral("neukunde"))) {
            m_ctx.exec(kPaymentTypeKind, Statement::Other,
                       QStringLiteral("ALTER TABLE zahlart ADD neukunde INT AFTER kfmart"));
            readColumns();
        }
        // Looked up by "id" and updated by the first column: read ahead only where they agree.
        if (!m_tableEmpty && m_ctx.app.settings.SQL_Vorablesen && !m_shop.columns.isEmpty() &&
            m_shop.columns.first().name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            m_index.load(m_ctx, kPaymentTypeKind, kPaymentTypeTable, {m_shop.columns.first().name},
                         m_shop, local.recordCount());
        const int rows = local.recordCount();
        int done = 0;
        for (local.first(); !local.eof() && !m_ctx.stopRequested(); local.next()) {
            const Field* name = local.findField(QStringLiteral("Art"));
            // Rows without a name in Art are passed over without being counted as read.
            if (!name || name->asString().trimmed().isEmpty())
                continue;
            m_ctx.countRead(kPaymentTypeKind);
            transferCurrent(local);
            m_ctx.progress(++done, rows);
        }
        // For example, switched-off rows numbered 7 and 9 give "delete from zahlart where kfmart
        // in (7,9)".
        if (!m_deletions.trimmed().isEmpty())
            m_ctx.exec(kPaymentTypeKind, Statement::Remove,
                       QStringLiteral("delete from zahlart where kfmart in (") + m_deletions + u')',
                       0);
    }

private:
    void readColumns() {
        m_shop = m_ctx.readColumns(kPaymentTypeKind, kPaymentTypeTable, m_ctx.QVTSQL);
        if (!m_shop.ok)
            throw DataSetError(QStringLiteral("Die Spalten der Tabelle zahlart sind nicht lesbar"));
        // Only the first read decides emptiness, so re-reading after the ALTER keeps the answer
        // taken before any row was written.
        if (!m_emptyKnown) {
            m_tableEmpty = m_shop.tableEmpty;
            m_emptyKnown = true;
        }
    }

    void transferCurrent(DataSet& local) {
        const QString number = FieldTextOrEmpty(&local, QStringLiteral("Zahlungsart"));
        const Field* online = local.findField(QStringLiteral("Online"));
        // Left out only when switched off explicitly.
        if (online && !online->isNull() && !online->asString().isEmpty() && !online->asBoolean()) {
            if (TextToInt(number) > 0) {
                if (!m_deletions.isEmpty())
                    m_deletions += u',';
                m_deletions += QString::number(TextToInt(number));
            }
            m_ctx.countSkipped(kPaymentTypeKind);
            return;
        }
        // A row without a number is looked up by the number it is given, so that the next run
        // updates it instead of failing on it.
        const QString id =
            number.trimmed().isEmpty() ? QString::number(kFirstFreeId + ++m_numbered) : number;
        bool insert = m_tableEmpty;
        QString foundId;
        const ShopKeyIndex::Rows known =
            insert ? ShopKeyIndex::Rows() : m_index.match(0, ShopNumberLiteral(id, m_mode));
        if (known) {
            insert = known->isEmpty();
            if (!insert)
                foundId = QString::number(m_index.keyOf(known->first()).value());
        } else if (!insert) {
            if (m_ctx.query(kPaymentTypeKind,
                            QStringLiteral("SELECT id FROM zahlart WHERE id=") +
                                ShopNumberLiteral(id, m_mode),
                            m_ctx.QVTSQL3) != 0) {
                // Without an answer the row could be written twice: it waits for the next run.
                m_ctx.countSkipped(kPaymentTypeKind);
                return;
            }
            // The query's answer is read from ClientDataSet1.
            DataSet& answer = m_ctx.ClientDataSet1;
            insert = answer.isEmpty();
            if (!insert) {
                answer.first();
                foundId = answer.field(0).asString();
            }
        }
        StatementBuilder row(m_mode);
        for (const FieldDef& column : std::as_const(m_shop.columns)) {
            const Field* field = local.findField(localFieldFor(column.name));
            // Shop columns with no matching local field are left out of the statement.
            if (!field)
                continue;
            const bool numeric = IsNumericShopColumn(column.type);
            // A flag is always a truth value: an empty one is false.
            QString value = field->type() == FieldType::Boolean
                                ? BooleanText(field->asBoolean() ? QStringLiteral("TRUE")
                                                                 : QStringLiteral("FALSE"),
                                              numeric)
                                : ShopFieldText(*field, numeric);
            // The id column always takes the number chosen above, so an unnumbered row is written
            // with its assigned number.
            if (column.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                value = id;
            if (isMemoField(*field))
                value = RtfToHtml(value, 0, m_ctx.options.rtfToHtml);
            // A blank date is passed on as an empty text.
            if (IsDateColumn(column.type) && value.trimmed().isEmpty())
                value.clear();
            row.addValue(column.name, value, numeric);
        }
        // A failed insert drops the index, since it can no longer tell which rows the shop holds.
        if (insert) {
            if (m_ctx.exec(kPaymentTypeKind, Statement::Insert,
                           row.insertStatement(kPaymentTypeTable)) == 0)
                m_index.inserted(row);
            else
                m_index.drop();
            return;
        }
        const FieldDef& first = m_shop.columns.first();
        // The update's key is quoted according to the type of the first column. The matching index
        // rows are taken before the statement runs, so updated() can replace them afterwards.
        const QString where = ShopLiteral(foundId, IsNumericShopColumn(first.type), m_mode);
        const ShopKeyIndex::Rows matched =
            m_index.active() ? m_index.match(0, where) : ShopKeyIndex::Rows();
        if (m_ctx.exec(kPaymentTypeKind, Statement::Update,
                       row.updateStatement(kPaymentTypeTable, first.name + u'=' + where)) == 0)
            m_index.updated(matched, row);
        else
            m_index.drop();
    }

    TransferContext& m_ctx;
    BackslashMode m_mode;
    ShopColumns m_shop;
    // While this is true, every row is inserted without any look-up.
    bool m_tableEmpty = true;
    bool m_emptyKnown = false;
    int m_numbered = 0;
    QString m_deletions;
    ShopKeyIndex m_index; // the shop's payment type numbers, when read ahead
};

} // namespace

void Zahlarten_Transfer(TransferContext& ctx) {
    KindTimer timer(ctx.summary, kPaymentTypeKind);
    ctx.status(QStringLiteral("Zahlarten"));
    // If the local set does not open, no payment type is written, but the address mapping still
    // runs.
    if (OpenLocalSet(ctx, LocalFile::PaymentTypes)) {
        try {
            PaymentTypeRun(ctx).run();
        } catch (...) {
            CloseLocalSet(ctx);
            throw;
        }
        CloseLocalSet(ctx);
    }
    MapAddressPaymentTypes(ctx, kPaymentTypeKind);
}
