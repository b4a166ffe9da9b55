#pragma once

#include <QString>
#include <QStringList>

// The two formats of the shop's schema scripts in the program folder's "db/".
//
// Schema format ("dbdelete.sql", "dbschema.sql", "update150.sql"): a statement is the run of
// lines up to the next break line, joined with blanks and trimmed; the end of the file is a
// break too. Line format (the other upgrade scripts): every line is one statement.
enum class ScriptBreak {
    LeadingHash, // the creation scripts: a line whose first character is "#"
    HashAnywhere // "update150.sql": a line holding "#" anywhere
};

QStringList SchemaStatements(const QString& text, ScriptBreak rule);
// Every non-blank line, trimmed.
QStringList LineStatements(const QString& text);

// The text of a script file (UTF-8 or Windows-1252); a file that cannot be read counts as
// empty.
QString ReadScriptFile(const QString& path);
