#pragma once

#include "core/DataSetTypes.h"

#include <QString>

// The change log a record keeps in its column "QVT_CHANGE_LOG", in the format the
// merchandise-management program writes itself:
//
//   31.12.2015 create by  on #~#
//   05.03.2016 10:00:00 change by  on #@#Preis:10->12;Langtext;#@@#
//
// (entries after the first begin with CR LF). A log is kept to at most kChangeLogLimit
// characters.

inline constexpr int kChangeLogLimit = 60000;

struct ChangeLogAuthor {
    QString user;
    QString station;
};

// date + " create by " + user + " on " + station + "#~#"
QString ChangeLogCreation(const QString& date, const ChangeLogAuthor& by);
// CR LF + dateTime + " change by " + user + " on " + station + "#@#" + list + "#@@#"
QString ChangeLogChange(const QString& dateTime, const ChangeLogAuthor& by, const QString& list);
// date + " clear overflow by " + user + " on " + station + "#~#"
QString ChangeLogOverflow(const QString& date, const ChangeLogAuthor& by);

// Whether the texts of a column before and after an edit count as a change. Booleans read
// "-1", "0"/"False" and "1"/"True" alike.
bool ChangeLogDiffers(FieldType type, const QString& oldText, const QString& newText);
// One column of a change list: "name;" for memos, "name:old->new;" for the rest.
QString ChangeListItem(const QString& name, FieldType type, const QString& oldText,
                       const QString& newText);

// A log longer than the limit loses the oldest change lists first (their header lines stay);
// if that is not enough it keeps its creation entry plus one change header; if even that is
// too long it becomes a single overflow entry.
QString LimitChangeLog(const QString& log, const QString& date, const QString& dateTime,
                       const ChangeLogAuthor& by);
