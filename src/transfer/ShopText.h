#pragma once

#include <QString>

// The shop text rule: outside "<HTML>" blocks CR LF becomes "<br>" (unless the text already
// has "<br>"), an apostrophe becomes two and a double quote four; inside a block a double
// quote becomes two apostrophes and line breaks stay.
QString Text_HTML(const QString& text);
