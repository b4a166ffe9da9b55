#pragma once

#include <QByteArray>
#include <QString>

// Files written on Windows come in the ANSI code page (Windows-1252); files written here are
// UTF-8 unless a format demands the code page.
namespace TextEncoding {

// Decodes Windows-1252; the five bytes undefined there map to the C1 control of equal value.
QString fromWindows1252(const QByteArray& bytes);

// True when every character has a Windows-1252 byte.
bool fitsWindows1252(const QString& text);

// Encodes to Windows-1252; a character outside it becomes "?" (check fitsWindows1252 first
// where that would lose data).
QByteArray toWindows1252(const QString& text);

// Byte of one character in Windows-1252, or -1 if it has none.
int windows1252Byte(QChar c);

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is dropped), otherwise
// Windows-1252. wasUtf8 tells which one was used.
QString decodeText(const QByteArray& bytes, bool* wasUtf8 = nullptr);

} // namespace TextEncoding
