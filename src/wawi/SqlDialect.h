#pragma once

#include "core/LocaleSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Server types of the merchandise-management database and the text rules that turn the
// desktop-era SQL of callers into the dialect of the server at hand.

// The numbers are the codes the layer has always stored and compared.
enum class ServerType : int { Unknown = -1, SqlServer = 0, Access = 1, MySql = 2 };

// Code for a connection string: "SQLOLEDB", then "MySQL", then "Microsoft.Jet" (case-sensitive
// substrings); a text matching none leaves `previous`.
ServerType DetectServerType(const QString& connectionString, ServerType previous);

// The database named in a connection string ("DATABASE=" after "{MySQL", "Initial Catalog="
// after "Provider=SQLOLEDB"); empty when neither is there. A last key without ";" runs to the
// end of the string, less the quote that closes an enclosing quoted value.
QString GetDataBaseName(const QString& connectionString);

// What the literal rules read: the server type in force, whether SQL Server needs the
// neutral date forms, and the user's locale for numbers and dates.
struct SqlDialect {
    ServerType serverType = ServerType::Unknown;
    int neutralDates = -1;
    LocaleSettings locale;

    bool isMySql() const { return serverType == ServerType::MySql; }
    // Dates and times are written in a form that does not depend on the server's language.
    bool neutralForms() const { return isMySql() || neutralDates == 1; }
};

// Quoted text in a statement: string literals ('...', "...") and quoted names ([...], `...`).
// A doubled closing quote stays inside; on MySQL a backslash inside a string literal also
// escapes the next character. An unclosed quote runs to the end of the text.
struct SqlQuotedSpan {
    qsizetype begin; // the opening quote
    qsizetype end;   // one past the closing quote
};
QList<SqlQuotedSpan> QuotedSpans(const QString& sql, ServerType serverType);
// `rewrite` applied to every stretch of the text outside quoted spans; quoted text is kept.
QString RewriteOutsideQuotes(const QString& sql, ServerType serverType,
                             const std::function<QString(const QString&)>& rewrite);
// The first occurrence of `pattern` (ignoring case) at or after `from` lying wholly outside
// quoted text; -1 when there is none.
qsizetype IndexOutsideQuotes(const QString& sql, const QString& pattern, ServerType serverType,
                             qsizetype from = 0);

enum ReplaceOption { ReplaceFirst = 0, ReplaceAllOccurrences = 1, ReplaceIgnoreCase = 2 };
QString ReplaceText(const QString& text, const QString& pattern, const QString& replacement,
                    int options);
// Non-overlapping occurrences; 0 when either text is empty.
int CountText(const QString& pattern, const QString& text);
// Trimmed text cut at each delimiter into at most maxCount parts; the last part keeps the rest.
// An empty text gives no parts.
QStringList SplitText(const QString& text, const QString& delimiter, int maxCount);
bool TextInList(const QString& text, const QStringList& list);
QString BracketName(const QString& name);
// "FALSCH" → "FALSE", "WAHR" → "TRUE", ignoring case, outside quoted text.
QString EnglishBooleans(const QString& filter);
// Desktop-era SQL for the server: German and English booleans to 1/0, ".db" extensions
// before a blank or a line end removed, and for MySQL back-quotes and IFNULL. Quoted text
// is never changed.
QString TranslateSql(const QString& sql, ServerType serverType);
// Square-bracketed names become back-quoted on MySQL; other servers keep them. Brackets
// inside string literals stay.
QString RewriteBrackets(const QString& sql, ServerType serverType);
// "Artikel.DB" → "Artikel": a name containing ".DB" (any case) loses its last three characters.
QString SqlTableName(const QString& tableName);

// The row limit rule. forQuery: the trimmed text must begin with "select" (else anywhere).
// MySQL replaces a LIMIT clause; the others write "SELECT TOP n " (or "SELECT " for n <= 0).
// Keywords inside quoted text do not count.
QString ApplyRowLimit(const QString& sql, int limit, ServerType serverType, bool forQuery);
