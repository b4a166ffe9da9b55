/*
 * Turns row values into SQL literals for shop statements and supplies the smaller conversions the
 * transfer steps need: limit clauses, boolean texts, program and picture files, RTF text, VAT
 * rates, prices, date texts and article keys. Text literals go through quoted, which escapes
 * backslashes and NUL characters unless the mode is Plain. Article numbers are looked up in the
 * article table and cached per lookup object.
 */
#include "transfer/ValueConversion.h"

#include "core/DataSet.h"
#include "core/RtfReader.h"
#include "core/TextUtils.h"
#include "wawi/Literals.h"
#include "wawi/QVTQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kNull = QStringLiteral("NULL");

QString escapeBackslashes(const QString& text, BackslashMode mode) {
    if (mode == BackslashMode::Plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        // In the escaping mode, a\b becomes a\\b and a NUL character becomes \0; other characters
        // pass unchanged.
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c.unicode() == 0)
            out += QLatin1String("\\0");
        else
            out += c;
    }
    return out;
}

QString quoted(const QString& sqlText, BackslashMode mode) {
    return u'\'' + escapeBackslashes(sqlText, mode) + u'\'';
}

QDateTime dateTimeOf(const Field& field) {
    // A missing date counts as the earliest one.
    return field.isNull() ? QDateTime(QDate(1899, 12, 30), QTime(0, 0)) : field.asDateTime();
}

} // namespace

QString ShopTextLiteral(const QString& text, BackslashMode mode) {
    if (text.isEmpty())
        return kNull;
    return quoted(Text_HTML(text), mode);
}

QString ShopNumberLiteral(const QString& value, BackslashMode mode) {
    if (value.trimmed().isEmpty())
        return kNull;
    static const QRegularExpression kNumber(
        QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    // A comma is taken as the decimal point, so " 3,5 " gives 3.5. "1.234,5" becomes "1.234.5",
    // fails the pattern, and is sent quoted as written.
    QString number = value;
    number.replace(u',', u'.');
    if (kNumber.match(number).hasMatch())
        return number.trimmed();
    // Not a plain number: quote it rather than let it into the statement.
    return SqlQuoted(value, mode);
}

QString SqlQuoted(const QString& text, BackslashMode mode) {
    // Quotes are doubled before the backslash escaping: O'Brien gives 'O''Brien'.
    QString doubled = text;
    doubled.replace(QLatin1String("'"), QLatin1String("''"));
    return quoted(doubled, mode);
}

QString ShopLiteral(const QString& value, bool numericColumn, BackslashMode mode) {
    return numericColumn ? ShopNumberLiteral(value, mode) : ShopTextLiteral(value, mode);
}

QString LimitText(const Folders& folders, int first, int count) {
    // A negative first gives the keyword with the count alone; otherwise first and count follow it
    // as "first,count", so 0 and 1 give "0,1".
    if (first < 0)
        return folders.LimitKeyword + u' ' + QString::number(count);
    return folders.LimitKeyword + u' ' + QString::number(first) + u',' + QString::number(count);
}

QString BooleanText(const QString& value, bool numericColumn) {
    static const QStringList kTrue = {"TRUE", "WAHR", "1", "JA", "YES"};
    // Upper-casing makes the match ignore letter case, so "ja" is true; any value not in the list,
    // blank included, is false.
    const bool flag = kTrue.contains(value.toUpper());
    if (numericColumn)
        return flag ? QStringLiteral("1") : QStringLiteral("0");
    return flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool ClimbsOutOfFolder(const QString& name) {
    if (!QDir::isRelativePath(name))
        return false;
    // Names from Windows data may separate with backslashes.
    const QString clean = QDir::cleanPath(QString(name).replace(u'\\', u'/'));
    // Absolute paths never count as climbing out. For example, a/../../b cleans to ../b and climbs
    // out, while a/../b cleans to b and does not.
    return clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"));
}

QString FindProgramFile(const Folders& folders, const QString& path) {
    if (path.isEmpty() || ClimbsOutOfFolder(path))
        return QString();
    // The program folder is tried first; the path as given, relative to the working folder or
    // absolute, is tried only after it.
    const QString inProgramDir = folders.ProgramDir + path;
    if (QFileInfo(inProgramDir).isFile())
        return inProgramDir;
    if (QFileInfo(path).isFile())
        return path;
    return QString();
}

QString PictureTarget(AppContext& ctx, const QString& path) {
    // A web address is passed on trimmed and is not added to the picture list.
    if (path.contains(QLatin1String("HTTP://"), Qt::CaseInsensitive))
        return path.trimmed();
    const QString file = FindProgramFile(ctx.folders, path);
    if (file.isEmpty())
        return QString();
    // Each found file is queued in PictureList; the target is its lowered, made-safe name under
    // the web picture folder. A file that is not found gives an empty target.
    ctx.PictureList.append(file);
    return (ctx.folders.PictureWebDir + ShopPictureName(QFileInfo(file).fileName())).trimmed();
}

QString ShopPictureName(const QString& fileName) {
    QString name = fileName;
    // Only the letters A to Z are lowered; umlauts then become "_".
    for (QChar& c : name) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return SafeFileName(name);
}

QString RtfToHtml(const QString& text, int indent, bool toHtml) {
    if (!Rtf::IsRtf(text))
        return text;
    QString memo;
    // Plain text is asked for first; if the result still looks like RTF, the HTML conversion is
    // used instead.
    if (!toHtml) {
        memo = Rtf::ToPlainText(text, Rtf::UnicodeEscapes::AsReferences);
        if (Rtf::IsRtf(memo))
            toHtml = true;
    }
    if (toHtml)
        memo = Rtf::ToHtml(text);
    QStringList lines = memo.split(QLatin1String("\r\n"));
    // A positive indent puts up to 72 blanks before every line; a negative one keeps only that
    // many first lines, so -3 on five lines keeps three.
    if (indent > 0) {
        const QString blanks(qMin(indent, 72), u' ');
        for (QString& line : lines)
            line.prepend(blanks);
    } else if (indent < 0 && lines.size() > -indent) {
        lines = lines.mid(0, -indent);
    }
    QString result = lines.join(QLatin1String("\r\n"));
    // Braces and square brackets are removed from the whole result, including any in the converted
    // text.
    result.remove(u'{');
    result.remove(u'}');
    result.remove(u'[');
    result.remove(u']');
    return result;
}

double VatRate(const DataSet& vat, const QDateTime& date) {
    const Field& changed = vat.fieldByName(QStringLiteral("Datum"));
    const Field& before = vat.fieldByName(QStringLiteral("MwST"));
    const Field& after = vat.fieldByName(QStringLiteral("NMwST"));
    const bool dated = date.isValid();
    const Field* announced = vat.findField(QStringLiteral("NEU_Datum"));
    // Without an announcement column, the old rate applies only before the change date; an invalid
    // date always gets the current rate.
    if (!announced)
        return dated && date < dateTimeOf(changed) ? before.asFloat() : after.asFloat();
    try {
        // The order matters: a date before the change gives the old rate before the announcement
        // is looked at, and a blank announcement leaves the current rate.
        if (dated && dateTimeOf(changed) > date)
            return before.asFloat();
        if (!announced->asString().trimmed().isEmpty() && dateTimeOf(*announced) <= date)
            return vat.fieldByName(QStringLiteral("NEU_MWST")).asFloat();
    } catch (const DataSetError&) {
        // An unreadable announcement leaves the current rate.
    }
    return after.asFloat();
}

QString PriceText(const AppContext& ctx, const DataSet& article, const DataSet& vat, int level,
                  double number) {
    const bool netArticle = article.fieldByName(QStringLiteral("PreiseNetto")).asBoolean();
    // Only levels 1 to 9 of a gross article, with ClientNetPrices set for that level, are raised
    // by the VAT rate at the current time: 10 at 19 % gives 11.9. The decimal comma of the locale
    // text then becomes a point.
    if (level >= 1 && level <= 9 && !netArticle && ctx.client.ClientNetPrices[size_t(level)])
        number = number * (1 + VatRate(vat, QDateTime::currentDateTime()) / 100);
    return ReplaceAll(ctx.locale.floatText(number), ",", ".");
}

QString GetEigenschaften(const DataSet& row, const QStringList& fieldNames, BackslashMode mode) {
    QString out;
    // There are always five items, each led by a comma so the text can follow other values: one
    // name whose value is rot gives ,'rot',null,null,null,null.
    for (int i = 0; i < 5; ++i) {
        const QString name = i < fieldNames.size() ? fieldNames[i] : QString();
        QString item = QStringLiteral("null");
        if (!name.trimmed().isEmpty()) {
            const QString text = row.fieldByName(name).asString();
            if (!text.trimmed().isEmpty())
                item = SqlQuoted(text, mode);
        }
        out += u',' + item;
    }
    return out;
}

QString FieldTextOrEmpty(const DataSet* dataSet, const QString& fieldName) {
    // A null or inactive data set, a missing field and a read error all give an empty text.
    if (!dataSet || !dataSet->isActive())
        return QString();
    try {
        const Field* field = dataSet->findField(fieldName);
        return field ? field->asString() : QString();
    } catch (const DataSetError&) {
        return QString();
    }
}

void StampUpdate(DataSet& dataSet) {
    // Nothing happens when the data set cannot be put into edit; a missing Update field is
    // skipped.
    if (!EnsureEdit(dataSet))
        return;
    if (Field* update = dataSet.findField(QStringLiteral("Update")))
        update->setAsDateTime(QDateTime::currentDateTime());
}

QString DateToTableText(const DataSet* dataSet, const QDate& date, const LocaleSettings& locale) {
    // Only QVTDataSet tables of SQL Server or MySQL get a fixed format; every other data set gets
    // the locale's date text.
    if (const auto* table = dynamic_cast<const QVTDataSet*>(dataSet)) {
        if (table->xSERVER_TYPE == ServerType::SqlServer)
            return date.toString(QStringLiteral("yyyyMMdd"));
        if (table->xSERVER_TYPE == ServerType::MySql)
            return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return locale.dateText(date);
}

QString DateToIsoText(const QString& text, const LocaleSettings& locale) {
    if (text.trimmed().isEmpty())
        return QString();
    QDate date;
    if (!TextToDateTolerant(text, locale, &date) || !date.isValid())
        return QString();
    // A single-digit month or day is written without a leading zero.
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString StringToDataCheck(AppContext& ctx, TQVTConnection& connection, const QString& text) {
    // A new lookup is made for each call, so no key is cached from one call to the next.
    ArticleKeyLookup lookup(ctx, connection);
    return lookup.resolve(text);
}

ArticleKeyLookup::ArticleKeyLookup(AppContext& ctx, TQVTConnection& connection)
    : m_ctx(ctx),
      m_articles(std::make_unique<TQVTTable>(&connection, QStringLiteral("Tbl_Zubehoer"))) {
    m_articles->SetTableName(QStringLiteral("Artikel.DB"));
    m_articles->SetIndexName(QStringLiteral("Nummer"));
    m_articles->xOpenByRange = true;
}

ArticleKeyLookup::~ArticleKeyLookup() {
    if (m_articles->isActive())
        m_articles->Close();
}

QString ArticleKeyLookup::resolve(const QString& text) {
    static const QString kPrefix = QStringLiteral("#ArtikelNr:");
    if (!text.startsWith(kPrefix))
        return text;
    // Only the first 150 numbers are resolved; the rest are ignored.
    const QStringList numbers = text.mid(kPrefix.size()).split(u';').mid(0, 150);
    QString keys;
    for (const QString& number : numbers) {
        if (number.trimmed().isEmpty())
            continue;
        auto known = m_keys.constFind(number);
        // A miss is cached as an empty key too, so an unknown number is looked up only once.
        if (known == m_keys.constEnd()) {
            // The index runs over kind, client and number; articles are kind 0.
            const bool found = m_articles->FindKey({0, m_ctx.settings.ActiveClient, number});
            known = m_keys.insert(number, found ? m_articles->field(0).asString() : QString());
        }
        // Each found key is followed by "|", so "#ArtikelNr:A;;B" with only A found gives A's key
        // and one "|"; unknown and blank numbers add nothing.
        if (!known->isEmpty())
            keys += *known + u'|';
    }
    return keys;
}
