#pragma once

#include "core/AppContext.h"

#include <QString>

// Turns merchandise-management values into pieces of shop SQL text.

// The shop text rule: outside "<HTML>" blocks CR LF becomes "<br>" (unless the text already
// has "<br>"), an apostrophe becomes two and a double quote four; inside a block a double
// quote becomes two apostrophes and line breaks stay.
QString Text_HTML(const QString& text);

// How the shop's server treats a backslash inside a string literal: as an escape character
// (MySQL's default) or as a plain character (sql_mode NO_BACKSLASH_ESCAPES).
enum class BackslashMode { Escapes, Plain };

// A text value as a shop literal: Text_HTML in single quotes, with backslashes (and NUL)
// escaped so that no value can end the literal early; empty text is NULL.
QString ShopTextLiteral(const QString& text, BackslashMode mode = BackslashMode::Escapes);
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
// Empty when neither exists; ProgramDir + path wins over path itself.
QString FindProgramFile(const Folders& folders, const QString& path);
// The shop's reference to a picture: web addresses unchanged, otherwise PictureWebDir + the
// file's safe lower-case name, the resolved file noted in PictureList; empty when missing.
QString PictureTarget(AppContext& ctx, const QString& path);
// Rich text to plain text (toHtml false) or HTML; indent > 0 indents every line (at most 72
// blanks), indent < 0 keeps at most -indent lines. Braces and brackets are removed. Text
// without an RTF header comes back unchanged.
QString RtfToHtml(const QString& text, int indent, bool toHtml);
