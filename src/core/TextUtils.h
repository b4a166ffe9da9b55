#pragma once

#include <QString>
#include <QStringList>

// Stateless text and number routines shared by every subsystem. Positions count from 1 and
// comparisons are case-sensitive unless a routine says otherwise; none of them throws.

// Tolerant reading of numbers typed in German or English notation ("12,5", "1.234,56").
double TextToFloat(const QString& text);
// TextToFloat truncated toward zero.
qint64 TextToInt(const QString& text);
// Fixed notation with "." and exactly `decimals` digits, no grouping; empty if not finite.
QString FixedText(int decimals, double number);
// Blanks, umlauts, "ß", "#" and "&" become "_".
QString SafeFileName(const QString& text);
// Removes trailing "/" characters, then trailing "\" characters.
QString StripTrailingSlash(const QString& text);

QString CopyFrom(const QString& text, int from);
QString CopyRange(const QString& text, int from, int to);
QString LeftText(const QString& text, int n);
QString RightText(const QString& text, int n);
// First occurrence of sub beginning at or after start (start <= 0 counts as 1); 0 if none.
int PosFrom(int start, const QString& text, const QString& sub);
// Last occurrence of sub beginning at or after start; 0 if none.
int PosBack(int start, const QString& text, const QString& sub);
QString ReverseText(const QString& text);
// Replaces left to right without searching inserted text again; an empty old changes nothing.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);
// Leading blanks and control characters removed.
QString TrimLeftText(const QString& text);
void AddNonBlank(QStringList& list, const QString& text);
// Index of the first entry equal to text, both trimmed, ignoring case; -1 if none.
int IndexOfText(const QStringList& list, const QString& text);
// Index of the first entry containing text, both trimmed, ignoring case; -1 if none.
int IndexOfContaining(const QStringList& list, const QString& text);
inline int MaxInt(int a, int b) {
    return a > b ? a : b;
}
inline int MinInt(int a, int b) {
    return a < b ? a : b;
}
