/*
 * Brings addresses changed or created in the shop back into the merchandise-management table
 * Adressen.DB. Hole_Adressen_Ab marks waiting shop rows (art 9999 or a negative key) as 9998,
 * reads their keys, and then fetches them a page at a time by those keys. ImportShopAddress finds
 * each address by number or e-mail, or appends a new one, then copies the non-blank columns cut to
 * the widths from TextWidths::read and posts the record. Shop-created rows then take their
 * record's key through rekey, and at the end every fetched row except the failed ones loses its
 * mark.
 */
#include "transfer/addresses/AddressImport.h"

#include "transfer/TransferContext.h"
#include "transfer/ValueConversion.h"
#include "transfer/addresses/AddressTransfer.h"
#include "wawi/QVTQuery.h"
#include "wawi/SqlDialect.h"

#include <QDateTime>

namespace {

const QString kImportLogSource = QStringLiteral("Hole_Adressen_Ab");
// Marks of the shop column "art".
const QString kChanged = QStringLiteral("9999");
// 9998 marks the rows this run fetches, so rows the shop marks 9999 during the run are not cleared
// at its end.
const QString kFetching = QStringLiteral("9998");

// The address field a shop column is written into; empty for columns that are never copied.
QString fieldForColumn(const QString& column) {
    // Columns are compared lower-cased, but a column that is not renamed comes back in its
    // original spelling. For example, Strasse stays Strasse and EMAIL becomes E-Mail.
    const QString c = column.toLower();
    static const QHash<QString, QString> renamed = {
        {QStringLiteral("email"), QStringLiteral("E-Mail")},
        {QStringLiteral("homepage"), QStringLiteral("Internet")},
        {QStringLiteral("lieferadresse"), QStringLiteral("Lieferanschrift")},
        {QStringLiteral("fax"), QStringLiteral("Telefax")},
    };
    // "rabatt" holds the discount the shop was sent, not the address's discount level.
    if (c == QLatin1String("art") || c == QLatin1String("nummer") ||
        c == QLatin1String("zahlart") || c == QLatin1String("rabatt") ||
        c.startsWith(QLatin1String("qvt_")))
        return QString();
    return renamed.value(c, column);
}

// Characters as the server counts them: a character beyond the 16-bit range counts once.
qsizetype characterCount(const QString& text) {
    // A character outside the 16-bit range is two QChars but one UCS-4 value, so an emoji counts 1
    // here while QString::size gives 2.
    return text.toUcs4().size();
}

// Text cut to at most width characters.
QString cutTo(const QString& text, int width) {
    // Cutting the UCS-4 list never splits a surrogate pair, and text shorter than width comes back
    // whole.
    const QList<uint> characters = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                             qMin(qsizetype(width), characters.size()));
}

QString rowText(const DataSet& row, const char* column) {
    // Empty both when the row lacks the column and when its value is empty.
    const Field* field = row.findField(QString::fromLatin1(column));
    return field ? field->asString() : QString();
}

// The table open with its fields, for an append when no search has opened it.
void ensureOpen(TQVTTable& table) {
    if (table.isActive())
        return;
    // The DEFAULT index is chosen so that the range below applies to its key.
    table.SetIndexName(QStringLiteral("DEFAULT"));
    // No address has this key: the result is empty, the fields are there.
    table.SetRange({-1}, {-1});
}

bool findByNumber(AppContext& app, TQVTTable& table, const QString& number) {
    // Adressnummer is searched with kind, active client and number. Kinds 0, 1 and 2 are tried in
    // turn, and the first match becomes the current record.
    table.SetIndexName(QStringLiteral("Adressnummer"));
    for (int kind = 0; kind <= 2; ++kind) {
        if (table.FindKey({kind, app.settings.ActiveClient, number}))
            return true;
    }
    return false;
}

bool findByMail(AppContext& app, TQVTTable& table, const QString& email) {
    // The table's definitions are created before they are read; without an index named mail no
    // e-mail search is made.
    table.GetSERVER_TYPE();
    table.XADOTable_Create();
    const DefinitionTable* definitions = table.XADOTable();
    if (!definitions || !definitions->findIndex(QStringLiteral("mail")))
        return false;
    table.SetIndexName(QStringLiteral("Mail"));
    // The range can hold other clients' addresses, so each row is checked for the active client
    // and an exactly equal address, with case counting.
    table.SetRange({email}, {email});
    const Field* client = table.findField(QStringLiteral("Mandant"));
    const Field* mail = table.findField(QStringLiteral("e-mail"));
    if (!client || !mail)
        return false;
    for (table.first(); !table.eof(); table.next()) {
        if (client->asInteger() == app.settings.ActiveClient && mail->asString() == email)
            return true;
    }
    return false;
}

} // namespace

TextWidths TextWidths::read(TQVTConnection& connection, ServerType serverType,
                            const QString& table) {
    TextWidths widths;
    // Other server types get no widths, so none of their values is cut.
    if (serverType != ServerType::MySql && serverType != ServerType::SqlServer)
        return widths;
    const QString name = SqlTableName(table);
    QString sql = QStringLiteral("SELECT COLUMN_NAME,CHARACTER_MAXIMUM_LENGTH FROM "
                                 "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME='") +
                  QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
    if (serverType == ServerType::MySql)
        sql += QStringLiteral(" AND TABLE_SCHEMA=DATABASE()");
    const auto row = [&widths](const QVariantList& values) {
        if (values.size() < 2 || values[1].isNull())
            return;
        const qlonglong width = values[1].toLongLong();
        // Long texts have no width worth cutting to.
        if (width > 0 && width < (1 << 24))
            widths.set(values[0].toString(), int(width));
    };
    QString error;
    // A failing select only leaves the widths empty or partial; the error text is not looked at.
    connection.backend().select(sql, RowReceiver{nullptr, row}, &error);
    return widths;
}

ImportResult ImportShopAddress(AppContext& app, DataSet& shopRow, TQVTTable& table,
                               const TextWidths& widths) {
    ImportResult result;
    // Any filter left on the table is removed first so that the searches see every record.
    table.setFiltered(false);
    table.SetFilter(QString());
    const QString number = rowText(shopRow, "nummer");
    const QString email = rowText(shopRow, "email");
    // The number is tried first; the e-mail is tried only when there is no number or the number
    // found nothing.
    bool found = !number.trimmed().isEmpty() && findByNumber(app, table, number);
    if (!found && !email.trimmed().isEmpty())
        found = findByMail(app, table, email);

    // A new address gets kind 2. A found one keeps its own Art, which is written back at the end.
    int kind = 2;
    if (found) {
        kind = int(table.fieldByName(QStringLiteral("Art")).asInteger());
        try {
            table.edit();
        } catch (const DataSetError&) {
            // An address that cannot be edited returns with written false, which the caller counts
            // as failed.
            return result;
        }
    } else {
        // Conditions and the index are cleared before the append, and each default is set only
        // when the table has that field.
        ClearTableConditions(table);
        ensureOpen(table);
        table.SetIndexName(QString());
        table.append();
        result.created = true;
        const auto setIfThere = [&table](const char* name, const QVariant& value) {
            if (Field* f = table.findField(QString::fromLatin1(name)))
                f->setValue(value);
        };
        setIfThere("Steuer", 1);
        setIfThere("VK", 1);
        setIfThere("Waehrung",
                   app.client.EuroSwitch ? app.client.EuroCurrency : app.client.MainCurrency);
        setIfThere("Erster_Kontakt", QDateTime::currentDateTime());
    }

    const Field* key = table.fieldCount() > 0 ? &table.field(0) : nullptr;
    // Column 0 of the shop row, its key, is skipped, and the record's first field is never
    // overwritten. Blank shop values leave the stored value as it was.
    for (int c = 1; c < shopRow.fieldCount(); ++c) {
        const Field& column = shopRow.field(c);
        const QString fieldName = fieldForColumn(column.name());
        Field* target = fieldName.isEmpty() ? nullptr : table.findField(fieldName);
        const QString value = column.asString();
        if (!target || target == key || value.trimmed().isEmpty())
            continue;
        QString text = value;
        // Only string fields with a known width are measured; without one, length stays 0 and
        // nothing is cut. Example: width 30 and a 35-character Name records "Name: 35 > 30" and
        // keeps the first 30 characters.
        const int width = target->type() == FieldType::String ? widths.of(target->name()) : 0;
        const qsizetype length = width > 0 ? characterCount(text) : 0;
        if (length > width) {
            result.cutFields.append(
                QStringLiteral("%1: %2 > %3").arg(target->name()).arg(length).arg(width));
            // A cut password would lock the customer out: the stored one stays.
            if (target->name().compare(QLatin1String("passwort"), Qt::CaseInsensitive) == 0)
                continue;
            text = cutTo(text, width);
        }
        try {
            target->setAsString(text);
        } catch (const DataSetError&) {
            // A value the field cannot take leaves the field as it was.
        }
    }
    // Client and kind are written after the copy loop, so no shop column can change them.
    table.fieldByName(QStringLiteral("Mandant")).setValue(app.settings.ActiveClient);
    table.fieldByName(QStringLiteral("Art")).setValue(kind);
    if (Field* changed = table.findField(QStringLiteral("Update")))
        changed->setValue(QDateTime::currentDateTime());
    try {
        table.post();
    } catch (...) {
        // cancel takes the table out of edit or insert state before the error goes on to the
        // caller.
        table.cancel();
        throw;
    }
    result.written = true;
    // The key of the posted record is its first field.
    result.key = table.field(0).asInteger();
    return result;
}

namespace {

// The keys of the marked rows, read before any of them changes its key.
QList<qint64> markedKeys(TransferContext& ctx, qint64 count) {
    QList<qint64> keys;
    // Keys that are not numbers are dropped, and ordering by adresse keeps the pages in a fixed
    // order while they are read.
    ForEachShopRowInPages(ctx, TransferKind::AddressChanges,
                          QStringLiteral("SELECT adresse FROM adressen WHERE art=") + kFetching +
                              QStringLiteral(" ORDER BY adresse"),
                          count, [&keys](DataSet& rows) {
                              bool ok = false;
                              const qint64 key = rows.field(0).asString().toLongLong(&ok);
                              if (ok)
                                  keys.append(key);
                          });
    return keys;
}

QString keyList(const QList<qint64>& keys) {
    QStringList texts;
    for (qint64 key : keys)
        texts.append(QString::number(key));
    // For example, keys 5 and -3 give "5,-3".
    return texts.join(u',');
}

// A shop-created address takes the key its merchandise-management record got.
void rekey(TransferContext& ctx, qint64 shopKey, qint64 key, const QString& number) {
    const TransferKind kind = TransferKind::AddressChanges;
    const QString k = QString::number(key);
    const QString s = QString::number(shopKey);
    // A row that already carries the key gives way.
    ctx.exec(kind, Statement::Other, QStringLiteral("delete from adressen where adresse=") + k);
    // An exec result of 0 counts as rekeyed; any other result deletes the row under the old
    // negative key instead. Example: shop key -7 and record key 1234 first delete row 1234, then
    // turn -7 into 1234 with the record's number.
    if (ctx.exec(kind, Statement::Other,
                 QStringLiteral("update adressen set adresse=") + k + QStringLiteral(", nummer=") +
                     ShopTextLiteral(number, ctx.backslashMode()) +
                     QStringLiteral(" where adresse=") + s) == 0)
        ++ctx.summary[kind].rekeyed;
    else
        ctx.exec(kind, Statement::Other, QStringLiteral("delete from adressen where adresse=") + s);
    // References to the old key are repointed in both cases.
    RepointShopReferences(ctx, kind, shopKey, key);
}

} // namespace

void Hole_Adressen_Ab(TransferContext& ctx) {
    const TransferKind kind = TransferKind::AddressChanges;
    KindTimer timer(ctx.summary, kind);
    ctx.status(QStringLiteral("Hole Adressen ab"));
    // Rows the shop changed (9999) and rows it created (negative key) are first marked 9998; only
    // that mark is read and cleared below.
    ctx.exec(kind, Statement::Other,
             QStringLiteral("update adressen set art=") + kFetching +
                 QStringLiteral(" where art=") + kChanged + QStringLiteral(" or adresse<0"));
    // A failed count query or an empty result ends the step with nothing fetched.
    if (ctx.query(kind, QStringLiteral("select count(*) from adressen where art=") + kFetching,
                  ctx.QVTSQL) != 0 ||
        ctx.ClientDataSet_SQL.isEmpty())
        return;
    ctx.ClientDataSet_SQL.first();
    const qint64 n = ctx.ClientDataSet_SQL.field(0).asInteger();
    if (n <= 0)
        return;
    ctx.observer.caption(QString::number(n) + QStringLiteral(" geänderte/neue Adressen werden "
                                                             "geladen!"));
    TQVTTable addresses(&ctx.wawi, QStringLiteral("TBL_Kunden"));
    addresses.SetTableName(QStringLiteral("Adressen.DB"));
    ClearTableConditions(addresses);
    // The table is searched by key and number; its rows are never all loaded.
    addresses.xOpenByRange = true;
    // The widths are read from the server that the address table lives on.
    const TextWidths widths =
        TextWidths::read(ctx.wawi, addresses.GetSERVER_TYPE(), addresses.TableName());
    // Keys change while the rows are worked through, so the rows are fetched by their keys
    // as they were, a page at a time; rows that cannot be written keep their mark.
    const QList<qint64> keys = markedKeys(ctx, n);
    QList<qint64> failed;
    // A page holds PageSize + 1 keys, for example 101 keys per IN list for a PageSize of 100.
    const int page = ctx.app.folders.PageSize + 1;
    int done = 0;
    for (qsizetype first = 0; first < keys.size() && !ctx.stopRequested(); first += page) {
        // A page whose query fails is skipped, and the loop goes on with the next page.
        if (ctx.query(kind,
                      QStringLiteral("SELECT * FROM adressen WHERE art=") + kFetching +
                          QStringLiteral(" AND adresse IN (") + keyList(keys.mid(first, page)) +
                          QStringLiteral(") ORDER BY adresse"),
                      ctx.QVTSQL2) != 0)
            continue;
        DataSet& rows = ctx.ClientDataSet_SQL2;
        for (rows.first(); !rows.eof() && !ctx.stopRequested(); rows.next()) {
            ctx.countRead(kind);
            const qint64 shopKey = rows.field(0).asInteger();
            ImportResult result;
            // Should the write fall back to a statement of its own, its password stays hidden.
            const QString password = rowText(rows, "passwort");
            // The password is handed to SecretScope for this row only, for as long as hidden
            // exists; a blank password hands over nothing.
            SecretScope hidden(ctx.app, password.trimmed().isEmpty() ? QStringList()
                                                                     : QStringList{password});
            const bool ok = ctx.guarded(
                kind, [&] { result = ImportShopAddress(ctx.app, rows, addresses, widths); });
            for (const QString& cut : std::as_const(result.cutFields)) {
                ++ctx.summary[kind].cut;
                ctx.app.log.warning(
                    kImportLogSource,
                    QStringLiteral("Adresse %1, Feld zu lang: %2").arg(result.key).arg(cut));
            }
            // Failed rows are collected for the final update so that they keep their mark.
            if (!ok || !result.written) {
                failed.append(shopKey);
                ctx.countSkipped(kind);
            } else {
                ++(result.created ? ctx.summary[kind].inserted : ctx.summary[kind].updated);
                // Only a shop-created row (negative key) whose record got a positive key is
                // rekeyed, using the record's own Nummer.
                if (shopKey < 0 && result.key > 0)
                    rekey(ctx, shopKey, result.key,
                          addresses.fieldByName(QStringLiteral("Nummer")).asString());
            }
            // Progress counts rows worked against the total counted at the start.
            ctx.progress(++done, int(n));
        }
    }
    // A stop leaves the rest marked for the next run.
    if (ctx.stopRequested())
        return;
    // Example: failures 7 and -3 give "... where art=9998 and adresse not in (7,-3)". Those rows
    // still carry 9998, so markedKeys picks them up on the next run.
    QString clear = QStringLiteral("update adressen set art=0 where art=") + kFetching;
    if (!failed.isEmpty())
        clear += QStringLiteral(" and adresse not in (") + keyList(failed) + u')';
    ctx.exec(kind, Statement::Other, clear);
}
