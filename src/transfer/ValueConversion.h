#pragma once

#include "core/AppContext.h"
#include "shopdb/BackslashMode.h"
#include "transfer/ShopText.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TQVTTable;

class DataSet;
class TQVTConnection;

// Turns merchandise-management values into pieces of shop SQL text.

// A text value as a shop literal: Text_HTML in single quotes, with backslashes (and NUL)
// escaped so that no value can end the literal early; empty text is NULL.
QString ShopTextLiteral(const QString& text, BackslashMode mode = BackslashMode::Escapes);
// Text in single quotes with apostrophes doubled and backslashes escaped for mode, nothing
// else changed: for values that must arrive exactly as they are.
QString SqlQuoted(const QString& text, BackslashMode mode = BackslashMode::Escapes);
// A value for a numeric shop column: "," becomes ".", unquoted; empty or blank is NULL. A
// value that is not a plain number is sent as a quoted literal instead, so it can never
// change the statement; the server then judges it.
QString ShopNumberLiteral(const QString& value, BackslashMode mode = BackslashMode::Escapes);
// The literal rule for one value: numeric columns through ShopNumberLiteral, all others
// through ShopTextLiteral.
QString ShopLiteral(const QString& value, bool numericColumn,
                    BackslashMode mode = BackslashMode::Escapes);

// first < 0: "LIMIT count"; otherwise "LIMIT first,count".
QString LimitText(const Folders& folders, int first, int count);
// "TRUE", "WAHR", "1", "JA", "YES" (any case) are true; "1"/"0" for numeric columns,
// "TRUE"/"FALSE" otherwise.
QString BooleanText(const QString& value, bool numericColumn);
// Whether a relative name leads out of the folder it is looked up in ("../x", "a/../../x").
bool ClimbsOutOfFolder(const QString& name);
// Empty when neither is a regular file, and for a relative name that climbs out of its
// folder; ProgramDir + path wins over path itself.
QString FindProgramFile(const Folders& folders, const QString& path);
// The shop's reference to a picture: web addresses unchanged, otherwise PictureWebDir + the
// file's safe lower-case name, the resolved file noted in PictureList; empty when missing.
QString PictureTarget(AppContext& ctx, const QString& path);
// The name a picture file gets in the shop's picture folder: the letters A to Z lowered, then
// SafeFileName.
QString ShopPictureName(const QString& fileName);
// Rich text to plain text (toHtml false) or HTML; indent > 0 indents every line (at most 72
// blanks), indent < 0 keeps at most -indent lines. Braces and brackets are removed. Text
// without an RTF header comes back unchanged.
QString RtfToHtml(const QString& text, int indent, bool toHtml);

// The VAT rate of a "MWST.DB" row at a date: "MwST" before "Datum", otherwise "NMwST", or
// "NEU_MWST" once an announced "NEU_Datum" is reached. Throws DataSetError when the row
// lacks "Datum", "MwST" or "NMwST".
double VatRate(const DataSet& vat, const QDateTime& date);
// A price as shop text with "." as decimal point; a gross price for levels 1 to 9 when the
// article's "PreiseNetto" is false and the active client keeps that level's prices net.
// Throws DataSetError when a field it needs is missing.
QString PriceText(const AppContext& ctx, const DataSet& article, const DataSet& vat, int level,
                  double number);
// ",'a','b',null,..." for the five property fields: blank names or values give null, values
// are quoted as they are (apostrophes and backslashes escaped).
QString GetEigenschaften(const DataSet& row, const QStringList& fieldNames,
                         BackslashMode mode = BackslashMode::Escapes);
// The field's text when the set is open and has the field; otherwise, or on error, empty.
QString FieldTextOrEmpty(const DataSet* dataSet, const QString& fieldName);
// Sets a field "Update" to now, when the set can be edited and has one.
void StampUpdate(DataSet& dataSet);

// A date for conditions on merchandise-management data: "yyyymmdd" for a table or query on
// SQL Server, "yyyy-mm-dd" on MySQL, otherwise the locale's short date.
QString DateToTableText(const DataSet* dataSet, const QDate& date, const LocaleSettings& locale);
// A date typed in any usual form as year-month-day without leading zeros ("2015-7-9");
// empty for blank text or text that is no date.
QString DateToIsoText(const QString& text, const LocaleSettings& locale);
// "#ArtikelNr:" followed by up to 150 article numbers separated by ";" becomes the internal
// keys of the active client's articles found, as "k1|k2|"; other texts pass unchanged.
QString StringToDataCheck(AppContext& ctx, TQVTConnection& connection, const QString& text);

// StringToDataCheck for many texts: each number is looked up once. Accessory lists name the
// same articles again and again (a group's list is that of each of its articles).
class ArticleKeyLookup {
public:
    ArticleKeyLookup(AppContext& ctx, TQVTConnection& connection);
    ~ArticleKeyLookup();
    ArticleKeyLookup(const ArticleKeyLookup&) = delete;
    ArticleKeyLookup& operator=(const ArticleKeyLookup&) = delete;
    QString resolve(const QString& text);

private:
    AppContext& m_ctx;
    std::unique_ptr<TQVTTable> m_articles;
    QHash<QString, QString> m_keys; // number -> key; empty: no such article
};
