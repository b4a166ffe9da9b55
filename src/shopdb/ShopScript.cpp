/*
 * Splits the text of a schema script into single statements in one of two formats, and reads
 * script files as text. Both splitters use the gateway's line rule and never fail; empty text
 * gives an empty list.
 */
#include "shopdb/ShopScript.h"

#include "core/TextEncoding.h"
#include "shopdb/ShopGateway.h"

#include <QFile>

QStringList SchemaStatements(const QString& text, ScriptBreak rule) {
    QStringList statements;
    QStringList current;
    // CR LF, CR and LF all end a line.
    QStringList lines = AnswerLines(text);
    // The last statement needs no closing break line.
    lines.append(QStringLiteral("#"));
    for (const QString& line : std::as_const(lines)) {
        const bool isBreak =
            rule == ScriptBreak::HashAnywhere ? line.contains(u'#') : line.startsWith(u'#');
        if (!isBreak) {
            current.append(line);
            continue;
        }
        const QString statement = current.join(u' ').trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    }
    return statements;
}

QStringList LineStatements(const QString& text) {
    QStringList statements;
    for (const QString& line : AnswerLines(text)) {
        const QString statement = line.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

QString ReadScriptFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return TextEncoding::decodeText(file.readAll());
}
