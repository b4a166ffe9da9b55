#pragma once

#include <QString>

// Reads rich text (RTF) as Windows word processors and the merchandise-management program's
// rich-text fields write it, and yields its plain text or simple HTML. Unknown control
// words are ignored and unbalanced braces tolerated, so any input gives a result.
namespace Rtf {

// The first five characters, in upper case, contain "\RTF".
bool IsRtf(const QString& text);

// How ToPlainText writes a \uN escape: as the character, or for N above 255 as the HTML
// character reference "&#N;".
enum class UnicodeEscapes { AsCharacters, AsReferences };

// What a rich-text control's plain-text save gives: paragraphs and rows separated by CR LF,
// table cells by tabs; font and colour tables, pictures, field instructions and other
// hidden destinations left out. Text that is not RTF comes back unchanged.
QString ToPlainText(const QString& rtf, UnicodeEscapes escapes = UnicodeEscapes::AsCharacters);

// The body of an HTML rendering with empty header and footer: one <p> per paragraph (CR LF
// between them), bold, italic, underline, font size and colour; lists become plain
// paragraphs and every character that HTML treats specially is escaped. Text that is not
// RTF comes back HTML-escaped.
QString ToHtml(const QString& rtf);

} // namespace Rtf
