#pragma once

#include <QString>

// text with line breaks and other control characters written as escapes (\n, \r, \t, \x1b,
// \u2028), so data can never start a line of its own in a log or on standard error.
QString EscapeLogLine(const QString& text);
