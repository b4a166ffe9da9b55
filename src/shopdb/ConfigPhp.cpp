#include "shopdb/ConfigPhp.h"

#include "core/Settings.h"
#include "core/TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// «$name», «$name['x']» at the start of a line, followed by a single "=".
const QRegularExpression& assignmentStart() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\$[A-Za-z_\x{80}-\x{FFFF}][A-Za-z0-9_\x{80}-\x{FFFF}]*)"
                       R"((?:\[[^\]]*\])*)\s*=(?!=)\s*)"));
    return re;
}

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80 || c == u'{';
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads the double-quoted string starting at quote. Fails on what the editor could not write
// back with the same meaning: PHP escapes other than \\, \" and \$, and variables.
bool readPhpString(const QString& text, qsizetype quote, QString& value, qsizetype& end) {
    value.clear();
    qsizetype i = quote + 1;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'"') {
            end = i + 1;
            return true;
        }
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u'\\') {
            if (next == u'\\' || next == u'"' || next == u'$') {
                value += next;
                i += 2;
                continue;
            }
            if (QStringLiteral("ntrvef01234567").contains(next) && !next.isNull())
                return false;
            if ((next == u'x' && i + 2 < text.size() && isHexDigit(text[i + 2])) ||
                (next == u'u' && i + 2 < text.size() && text[i + 2] == u'{'))
                return false;
            value += c; // PHP keeps a backslash that starts no escape
            ++i;
            continue;
        }
        if (c == u'$' && !next.isNull() && isIdentifierStart(next))
            return false;
        value += c;
        ++i;
    }
    return false;
}

// Parses one line outside a block comment; false when it is not an assignment in the
// editor's form.
bool parseAssignment(const QString& line, ConfigRow& row) {
    const QRegularExpressionMatch m = assignmentStart().match(line);
    if (!m.hasMatch())
        return false;
    const qsizetype quote = m.capturedEnd(0);
    if (quote >= line.size() || line[quote] != u'"')
        return false;
    QString value;
    qsizetype end = 0;
    if (!readPhpString(line, quote, value, end))
        return false;
    QString rest = line.mid(end).trimmed();
    if (!rest.startsWith(u';'))
        return false;
    rest = rest.mid(1).trimmed();
    QString remark;
    if (!rest.isEmpty()) {
        if (!rest.startsWith(QLatin1String("//")))
            return false;
        remark = rest.mid(2).trimmed();
    }
    row.assignment = true;
    row.key = m.captured(1);
    row.value = value;
    row.remark = remark;
    return true;
}

// Whether a block comment is still open at the end of line (strings are not looked into).
bool opensBlockComment(const QString& line, bool open) {
    qsizetype i = 0;
    while (i < line.size()) {
        if (open) {
            const qsizetype close = line.indexOf(QLatin1String("*/"), i);
            if (close < 0)
                return true;
            open = false;
            i = close + 2;
        } else {
            const qsizetype start = line.indexOf(QLatin1String("/*"), i);
            if (start < 0)
                return false;
            // A "//" comment before it hides it.
            const qsizetype lineComment = line.indexOf(QLatin1String("//"), i);
            if (lineComment >= 0 && lineComment < start)
                return false;
            open = true;
            i = start + 2;
        }
    }
    return open;
}

QString oneLine(const QString& text) {
    QString out = text;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

} // namespace

bool ConfigRow::unchanged() const {
    if (!fromFile)
        return false;
    ConfigRow read;
    if (assignment) {
        parseAssignment(original, read);
        return key == read.key && value == read.value && remark == read.remark;
    }
    return key == original.trimmed() && value.isEmpty() && remark.isEmpty();
}

QString PhpQuote(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == u'\\' || c == u'"' || c == u'$')
            out += u'\\';
        out += c;
    }
    return out;
}

QString ConfigAssignment(const QString& key, const QString& value, const QString& remark) {
    QString line =
        oneLine(key).trimmed() + QStringLiteral(" = \"") + PhpQuote(oneLine(value)) + "\";";
    const QString note = oneLine(remark).trimmed();
    if (!note.isEmpty())
        line = (line + QStringLiteral(" //") + note).trimmed();
    return line.trimmed();
}

void ConfigPhpFile::parse(const QString& text) {
    rows.clear();
    bool inComment = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        ConfigRow row;
        row.fromFile = true;
        row.original = text.mid(start, end - start);
        qsizetype next = end;
        if (next < text.size() && text[next] == u'\r')
            ++next;
        if (next < text.size() && text[next] == u'\n')
            ++next;
        row.ending = text.mid(end, next - end);
        start = next;

        const bool commented = inComment;
        if (commented || !parseAssignment(row.original, row)) {
            row.assignment = false;
            row.key = row.original.trimmed();
            row.value.clear();
            row.remark.clear();
        }
        if (!commented) {
            const QRegularExpressionMatch m = assignmentStart().match(row.original);
            if (m.hasMatch())
                row.variable = m.captured(1);
        }
        inComment = opensBlockComment(row.original, inComment);
        rows.append(row);
    }
}

QString ConfigPhpFile::text() const {
    // New lines take the file's own line break.
    QString defaultEnding = QStringLiteral("\n");
    for (const ConfigRow& row : rows) {
        if (!row.ending.isEmpty()) {
            defaultEnding = row.ending;
            break;
        }
    }
    QString out;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ConfigRow& row = rows[i];
        QString line;
        if (row.unchanged()) {
            line = row.original;
        } else {
            line = row.key.trimmed();
            if (!line.isEmpty() && !line.contains(QLatin1String("<?php")) &&
                !(line.indexOf(QLatin1String("?>")) >= 0 && line.indexOf(QLatin1String("?>")) < 5))
                line = ConfigAssignment(line, row.value.trimmed(), QString());
            else
                line = oneLine(line);
            const QString note = oneLine(row.remark).trimmed();
            if (!note.isEmpty())
                line = (line + QStringLiteral(" //") + note).trimmed();
        }
        out += line;
        if (row.fromFile)
            out += row.ending;
        else if (i + 1 < rows.size())
            out += defaultEnding;
    }
    return out;
}

bool ConfigPhpFile::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bool wasUtf8 = true;
    const QString text = TextEncoding::decodeText(file.readAll(), &wasUtf8);
    utf8 = wasUtf8;
    parse(text);
    return true;
}

bool ConfigPhpFile::save(const QString& path, QString* error) const {
    const QString content = text();
    const bool asUtf8 = utf8 || !TextEncoding::fitsWindows1252(content);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(asUtf8 ? content.toUtf8() : TextEncoding::toWindows1252(content));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

int ConfigPhpFile::indexOfVariable(const QString& variable) const {
    const QString wanted = variable.trimmed();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].assignment && rows[i].key.trimmed() == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

bool ConfigPhpFile::setConnectionValue(const QString& key, const QString& value) {
    const QString wanted = key.trimmed();
    QString variable = wanted;
    if (variable.endsWith(u'='))
        variable.chop(1);
    variable = variable.trimmed();
    // The first line is "<?php", never a setting. The variable itself must match: a remark
    // naming another key does not count.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        ConfigRow& row = rows[i];
        if (!row.assignment || row.key.compare(variable, Qt::CaseInsensitive) != 0)
            continue;
        row.original = wanted + QStringLiteral(" \"") + PhpQuote(oneLine(value.trimmed())) + "\";";
        ConfigRow parsed;
        parseAssignment(row.original, parsed);
        row.key = parsed.key;
        row.value = parsed.value;
        row.remark = parsed.remark;
        return true;
    }
    return false;
}

void MergeConfig(ConfigPhpFile& templ, const ConfigPhpFile& current) {
    for (ConfigRow& row : templ.rows) {
        if (row.variable.isEmpty() || row.key.trimmed().isEmpty())
            continue;
        for (const ConfigRow& mine : current.rows) {
            if (mine.variable != row.variable)
                continue;
            if (row.assignment && mine.assignment && mine.key.trimmed() == row.key.trimmed()) {
                row.value = mine.value;
            } else {
                // A line the editor cannot rewrite keeps the user's form of it.
                const QString ending = row.ending;
                row = mine;
                row.ending = ending;
            }
            break;
        }
    }
}

QString ShopConfigEditor::configPath() const {
    return m_ctx.folders.ShopDir + QStringLiteral("config/config.php");
}

QString ShopConfigEditor::templatePath() const {
    return m_ctx.folders.ShopDir + QStringLiteral("config/config.up");
}

void ShopConfigEditor::reRead() {
    const QString config = configPath();
    const QString templ = templatePath();
    if (QFileInfo::exists(templ) && QFileInfo::exists(config)) {
        if (onCaption)
            onCaption(QStringLiteral("Bitte warten es wird das Update ausgeführt ..."));
        ConfigPhpFile current;
        if (file.load(templ) && current.load(config)) {
            MergeConfig(file, current);
            // The template goes only once the merged file is safely written.
            QString error;
            if (write(&error))
                QFile::remove(templ);
            else
                m_ctx.log.error(QStringLiteral("Shopkonfiguration"), error);
        }
    } else if (QFileInfo::exists(templ)) {
        QFile::rename(templ, config);
    }
    file.load(config);
}

bool ShopConfigEditor::write(QString* error) {
    QString why;
    if (!file.save(configPath(), &why)) {
        if (error)
            *error = QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(configPath(), why);
        return false;
    }
    MarkShopConfigNotUploaded(m_ctx);
    return true;
}

bool ApplyPendingConfigUpdate(AppContext& ctx) {
    ShopConfigEditor editor(ctx);
    if (!QFileInfo::exists(editor.templatePath()))
        return false;
    editor.reRead();
    return !QFileInfo::exists(editor.templatePath()) && editor.write();
}

void MarkShopConfigNotUploaded(AppContext& ctx) {
    // Panel "Datenübertragung", item "shopcfg".
    QList<QList<int>>& marks = ctx.settings.AssistantMarks;
    if (marks.size() > 1 && marks[1].size() > 2)
        marks[1][2] = 0;
}
