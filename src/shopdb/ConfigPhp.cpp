/*
 * Reads a PHP configuration file into one row per line, lets callers change rows, and writes the
 * text back so that untouched lines come out as they were read. parse splits the lines and keeps
 * each line's own break. It recognises single-line assignments of a double-quoted string, and uses
 * scanLine over PhpState to mark lines that lie inside a string, comment or statement begun
 * earlier as continuations. text rebuilds changed rows from key, value and remark; save checks the
 * keys first and writes through QSaveFile. MergeConfig lays the current values over a template's
 * layout, and ShopConfigEditor writes such a merge only after ConfigTextSound accepts it.
 */
#include "shopdb/ConfigPhp.h"

#include "core/Settings.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// «$name», «$name['x']» at the start of a line, followed by a single "=".
const QRegularExpression& assignmentStart() {
    // Group 1 is the bare variable; any bracketed indexes follow it. "(?!=)" keeps a comparison
    // "==" from matching. For "$db['host'] = " the group captures "$db", and the match ends after
    // the spaces that follow "=".
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\$[A-Za-z_\x{80}-\x{FFFF}][A-Za-z0-9_\x{80}-\x{FFFF}]*)"
                       R"((?:\[[^\]]*\])*)\s*=(?!=)\s*)"));
    return re;
}

// "{" counts so that "${…}" inside a string is treated as a variable as well.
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
            // Exactly the three escapes that PhpQuote writes; each turns into the single character
            // after the backslash.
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
            // Example: "a\qb" reads as a\qb, four characters, just as PHP reads it.
            value += c; // PHP keeps a backslash that starts no escape
            ++i;
            continue;
        }
        // A "$" followed by a digit, a space or the end of the string stays a plain character:
        // "$5" is kept.
        if (c == u'$' && !next.isNull() && isIdentifierStart(next))
            return false;
        value += c;
        ++i;
    }
    // A string not closed on this line is not an assignment in the editor's form.
    return false;
}

// Parses one line outside a block comment; false when it is not an assignment in the
// editor's form.
bool parseAssignment(const QString& line, ConfigRow& row) {
    const QRegularExpressionMatch m = assignmentStart().match(line);
    if (!m.hasMatch())
        return false;
    // The value must start with a double quote right after the match; single-quoted, numeric or
    // concatenated values fail, and the line is kept verbatim.
    const qsizetype quote = m.capturedEnd(0);
    if (quote >= line.size() || line[quote] != u'"')
        return false;
    QString value;
    qsizetype end = 0;
    if (!readPhpString(line, quote, value, end))
        return false;
    // After the string only ";" may follow, then optionally a "//" remark: $x = "a"; // note gives
    // key $x, value a and remark note, while $x = "a" . "b"; fails.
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
    // The row is only written on success, so a failed parse leaves it as it was.
    row.assignment = true;
    row.key = m.captured(1);
    row.value = value;
    row.remark = remark;
    return true;
}

// Where PHP's reader stands between lines: enough to tell whether a line begins inside a
// string, comment or statement of an earlier line. Each character is looked at once.
struct PhpState {
    // Html is outside PHP tags; Single, Double and Backtick are inside those quotes; Heredoc waits
    // for its closing label.
    enum Mode { Html, Code, Single, Double, Backtick, Heredoc, BlockComment };
    Mode mode = Html;
    QString label;        // of the heredoc or nowdoc
    bool pending = false; // code since the last ";", "{", "}" or opening tag

    // Something begun on this line goes on after it.
    bool open() const { return mode != Html && (mode != Code || pending); }
};

bool isLabelChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80;
}

// Advances st over one line (without its line break).
void scanLine(QStringView line, PhpState& st) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    // The closing label may be indented with spaces or tabs but must not run on into label
    // characters: with label EOT, "  EOT;" closes it and "EOTX" does not.
    if (st.mode == PhpState::Heredoc) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        const qsizetype end = i + st.label.size();
        if (st.label.isEmpty() || line.mid(i, st.label.size()) != st.label ||
            (end < n && isLabelChar(line[end])))
            return;
        st.mode = PhpState::Code;
        i = end;
    }
    while (i < n) {
        const QChar c = line[i];
        const QChar next = i + 1 < n ? line[i + 1] : QChar();
        switch (st.mode) {
        case PhpState::Html:
            // "<?php" starts with no statement pending; "<?=" echoes, so it counts as an open
            // statement until ";".
            if (c == u'<' && next == u'?' &&
                line.mid(i + 2, 3).compare(u"php", Qt::CaseInsensitive) == 0) {
                st.mode = PhpState::Code;
                st.pending = false;
                i += 5;
            } else if (c == u'<' && next == u'?' && i + 2 < n && line[i + 2] == u'=') {
                st.mode = PhpState::Code;
                st.pending = true;
                i += 3;
            } else {
                ++i;
            }
            break;
        case PhpState::Code:
            // PHP treats "?>" as the end of a statement, so nothing stays pending.
            if (c == u'?' && next == u'>') {
                st.mode = PhpState::Html;
                st.pending = false;
                i += 2;
            } else if ((c == u'/' && next == u'/') || c == u'#') {
                // The comment ends with the line or with "?>".
                const qsizetype close = line.indexOf(u"?>", i);
                if (close < 0)
                    return;
                i = close;
            } else if (c == u'/' && next == u'*') {
                st.mode = PhpState::BlockComment;
                i += 2;
            } else if (c == u'\'' || c == u'"' || c == u'`') {
                st.mode = c == u'\''  ? PhpState::Single
                          : c == u'"' ? PhpState::Double
                                      : PhpState::Backtick;
                st.pending = true;
                ++i;
            } else if (c == u'<' && line.mid(i, 3) == u"<<<") {
                qsizetype j = i + 3;
                while (j < n && (line[j] == u' ' || line[j] == u'\t'))
                    ++j;
                if (j < n && (line[j] == u'\'' || line[j] == u'"'))
                    ++j;
                const qsizetype from = j;
                while (j < n && isLabelChar(line[j]))
                    ++j;
                st.pending = true;
                if (j > from) {
                    st.label = line.mid(from, j - from).toString();
                    st.mode = PhpState::Heredoc;
                    return;
                }
                i = j;
            } else {
                if (c == u';' || c == u'{' || c == u'}')
                    st.pending = false;
                else if (!c.isSpace())
                    st.pending = true;
                ++i;
            }
            break;
        case PhpState::Single:
        case PhpState::Double:
        case PhpState::Backtick: {
            const QChar quote = st.mode == PhpState::Single   ? u'\''
                                : st.mode == PhpState::Double ? u'"'
                                                              : u'`';
            // A backslash skips the next character, so an escaped quote does not close the string;
            // a backslash at the end of a line leaves the string open into the next line.
            if (c == u'\\') {
                i += 2;
            } else {
                if (c == quote)
                    st.mode = PhpState::Code;
                ++i;
            }
            break;
        }
        case PhpState::BlockComment: {
            const qsizetype close = line.indexOf(u"*/", i);
            if (close < 0)
                return;
            st.mode = PhpState::Code;
            i = close + 2;
            break;
        }
        case PhpState::Heredoc:
            return;
        }
    }
}

// A remark as the written line may carry it: one line, and no "?>", which would end PHP mode
// inside the comment and let what follows run as code.
QString safeRemark(const QString& remark) {
    // "a ?> b" becomes "a ? > b": the ">" that follows "?" is written as " >".
    QString out;
    out.reserve(remark.size());
    for (const QChar c : remark) {
        if (c == u'\r' || c == u'\n')
            out += u' ';
        else if (c == u'>' && out.endsWith(u'?'))
            out += QStringLiteral(" >");
        else
            out += c;
    }
    return out.trimmed();
}

// Line breaks become spaces, so a key or value can never add lines to the file.
QString oneLine(const QString& text) {
    QString out = text;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

} // namespace

// Rows the file did not hold are always rewritten.
bool ConfigRow::unchanged() const {
    if (!fromFile)
        return false;
    ConfigRow read;
    if (assignment) {
        // Re-parsing the original and comparing the fields means a row edited back to its old
        // values keeps its original form, spacing included.
        parseAssignment(original, read);
        return key == read.key && value == read.value && remark == read.remark;
    }
    // For a non-assignment the key holds the trimmed line; the row is unchanged while the key
    // still equals it and no value or remark has been added.
    return key == original.trimmed() && value.isEmpty() && remark.isEmpty();
}

// Escapes exactly what readPhpString accepts, so reading back gives the same value: a"$b is
// written as a\"\$b.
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

// ConfigAssignment("$x", "a\"b", "hi") gives $x = "a\"b"; //hi with no space after the slashes.
QString ConfigAssignment(const QString& key, const QString& value, const QString& remark) {
    QString line =
        oneLine(key).trimmed() + QStringLiteral(" = \"") + PhpQuote(oneLine(value)) + "\";";
    const QString note = safeRemark(remark);
    if (!note.isEmpty())
        line = (line + QStringLiteral(" //") + note).trimmed();
    return line.trimmed();
}

bool ConfigKeyAllowed(const QString& key) {
    // Indexes may only be integers or quoted strings without backslashes (and without "$" inside
    // double quotes), so a written key holds no escapes or interpolation: $db['host'] passes,
    // $db[$i] does not.
    static const QRegularExpression re(
        QStringLiteral(R"(^\$[A-Za-z_\x{80}-\x{FFFF}][A-Za-z0-9_\x{80}-\x{FFFF}]*)"
                       R"((?:\[\s*(?:-?[0-9]+|'[^'\\]*'|"[^"\\$]*")\s*\])*$)"));
    return re.match(key.trimmed()).hasMatch();
}

// Rows kept as read are not checked, so unusual lines from the file never block a save; the first
// bad row stops the check, with its row number counted from 1.
bool ConfigPhpFile::checkKeys(QString* error) const {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ConfigRow& row = rows[i];
        if (row.unchanged())
            continue;
        const QString key = row.key.trimmed();
        // A comment line passes unless it contains "?>", which would end PHP mode.
        const bool comment = (key.startsWith(QLatin1String("//")) || key.startsWith(u'#')) &&
                             !key.contains(QLatin1String("?>"));
        if (key.isEmpty() || key == u"<?php" || key == u"?>" || comment || ConfigKeyAllowed(key))
            continue;
        if (error)
            *error = QStringLiteral("Zeile %1: Der Schlüssel \"%2\" ist kein Variablenname "
                                    "($name oder $name[...]); nichts wurde gespeichert")
                         .arg(i + 1)
                         .arg(oneLine(key));
        return false;
    }
    return true;
}

// Lines end at "\r\n", "\r" or "\n", and each row keeps its own break: "a\r\nb" gives row "a" with
// ending "\r\n" and row "b" with an empty ending.
void ConfigPhpFile::parse(const QString& text) {
    rows.clear();
    PhpState state;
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

        // Whether this line continues an earlier one depends on the state before scanning it.
        row.continuation = state.open();
        // Continuation lines and lines that are not in the editor's form keep their trimmed text
        // as the key, with no value or remark.
        if (row.continuation || !parseAssignment(row.original, row)) {
            row.assignment = false;
            row.key = row.original.trimmed();
            row.value.clear();
            row.remark.clear();
        }
        // The variable is noted even when the line is not in the editor's form (for example $x =
        // 5;), so that MergeConfig can match the statement.
        if (!row.continuation) {
            const QRegularExpressionMatch m = assignmentStart().match(row.original);
            if (m.hasMatch())
                row.variable = m.captured(1);
        }
        scanLine(row.original, state);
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
            // A changed row with a key becomes an assignment, unless its key holds "<?php" or has
            // "?>" in its first five characters; such a key, like an empty one, is written as
            // plain text.
            line = row.key.trimmed();
            if (!line.isEmpty() && !line.contains(QLatin1String("<?php")) &&
                !(line.indexOf(QLatin1String("?>")) >= 0 && line.indexOf(QLatin1String("?>")) < 5))
                line = ConfigAssignment(line, row.value.trimmed(), QString());
            else
                line = oneLine(line);
            // The remark is added here because ConfigAssignment was given none.
            const QString note = safeRemark(row.remark);
            if (!note.isEmpty())
                line = (line + QStringLiteral(" //") + note).trimmed();
        }
        out += line;
        // Rows from the file keep their own ending, possibly none on the last line; a new row gets
        // the file's first ending, except when it is the last row.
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
    // Remembers whether the bytes were UTF-8, so that save writes the same encoding back.
    bool wasUtf8 = true;
    const QString text = TextEncoding::decodeText(file.readAll(), &wasUtf8);
    utf8 = wasUtf8;
    parse(text);
    return true;
}

bool ConfigPhpFile::save(const QString& path, QString* error) const {
    if (!checkKeys(error))
        return false;
    const QString content = text();
    // Windows-1252 is kept only for a file that was not UTF-8 and whose whole text fits it; any
    // other case writes UTF-8.
    const bool asUtf8 = utf8 || !TextEncoding::fitsWindows1252(content);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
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

// Only assignment rows count, and the first exact match after trimming wins; -1 when there is
// none.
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
    // The key may be given with a trailing "=", as in "$dbhost ="; the variable itself is compared
    // without it and ignoring case.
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
        // For "$dbhost =" and " x " the line becomes $dbhost = "x"; and any remark is dropped.
        // Parsing it again keeps key, value and remark equal to the original, so unchanged() holds
        // and the line is written as built here.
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

namespace {

// Rows of the statement that begins at row first: it and the continuation rows after it.
qsizetype unitSpan(const QList<ConfigRow>& rows, qsizetype first) {
    // For rows [assignment, continuation, continuation, next] and first = 0, the answer is 3.
    qsizetype last = first + 1;
    while (last < rows.size() && rows[last].continuation)
        ++last;
    return last - first;
}

} // namespace

void MergeConfig(ConfigPhpFile& templ, const ConfigPhpFile& current) {
    QHash<QString, qsizetype> firstOf;
    // Only the first statement of each variable in the current file counts; later ones are
    // ignored.
    for (qsizetype j = 0; j < current.rows.size(); ++j) {
        const ConfigRow& mine = current.rows[j];
        if (!mine.variable.isEmpty() && !firstOf.contains(mine.variable))
            firstOf.insert(mine.variable, j);
    }
    QList<ConfigRow> merged;
    merged.reserve(templ.rows.size());
    // The template is walked statement by statement, so a variable that only the current file has
    // is not carried over.
    for (qsizetype i = 0; i < templ.rows.size();) {
        const ConfigRow& row = templ.rows[i];
        const qsizetype span = unitSpan(templ.rows, i);
        // Rows without a variable, or with an empty key, keep the template's text.
        const auto found = row.variable.isEmpty() || row.key.trimmed().isEmpty()
                               ? firstOf.cend()
                               : firstOf.constFind(row.variable);
        if (found == firstOf.cend()) {
            merged += templ.rows.mid(i, span);
        } else {
            const qsizetype j = found.value();
            const qsizetype mineSpan = unitSpan(current.rows, j);
            const ConfigRow& mine = current.rows[j];
            // Template $lang = "de"; // note with current $lang = "en"; gives $lang = "en"; //
            // note: the template keeps its key and remark, the user keeps the value.
            if (span == 1 && mineSpan == 1 && row.assignment && mine.assignment &&
                mine.key.trimmed() == row.key.trimmed()) {
                ConfigRow taken = row;
                taken.value = mine.value;
                merged.append(taken);
            } else {
                // A line the editor cannot rewrite, or a statement over several lines, keeps
                // the user's form of it, whole.
                merged += current.rows.mid(j, mineSpan);
                // The taken statement ends with the template's line break, so the next template
                // line does not join it.
                merged.last().ending = templ.rows[i + span - 1].ending;
            }
        }
        i += span;
    }
    templ.rows = merged;
}

bool ConfigTextSound(const QString& text, QString* reason) {
    PhpState state;
    qsizetype start = 0;
    // "<=" scans a final empty line too.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        scanLine(QStringView(text).mid(start, end - start), state);
        start = end + 1;
    }
    // Text ending in $a = "x" without ";" leaves Code with a statement pending and fails here.
    if (state.open()) {
        if (reason)
            *reason = state.mode == PhpState::Code
                          ? QStringLiteral("eine Anweisung endet nicht (\";\" fehlt)")
                      : state.mode == PhpState::BlockComment
                          ? QStringLiteral("ein Kommentar \"/*\" wird nicht geschlossen")
                          : QStringLiteral("Anführungszeichen oder Heredoc nicht geschlossen");
        return false;
    }
    // Without a php executable on the path, only the scan above decides.
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty())
        return true; // no PHP here: the reader's own check above has to do
    // The text holds the database password: a private scratch file, and PHP's own words
    // (which may quote it) never reach the reason.
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/shopmod-config-XXXXXX.php"));
    if (!scratch.open()) {
        if (reason)
            *reason = QStringLiteral("Prüfdatei nicht angelegt: ") + scratch.errorString();
        return false;
    }
    scratch.write(text.toUtf8());
    scratch.flush();
    QProcess lint;
    // -n runs without a php.ini and -l only checks the syntax; the timeouts are 10 s to start and
    // 20 s to finish.
    lint.start(php, {QStringLiteral("-n"), QStringLiteral("-l"), scratch.fileName()});
    if (!lint.waitForStarted(10000))
        return true; // PHP does not start: the reader's own check above has to do
    if (!lint.waitForFinished(20000)) {
        lint.kill();
        lint.waitForFinished(2000);
        if (reason)
            *reason = QStringLiteral("php -l hat nicht geantwortet");
        return false;
    }
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return true;
    if (reason) {
        const QString said =
            QString::fromUtf8(lint.readAllStandardOutput() + lint.readAllStandardError());
        // Only the line number is taken from PHP's output.
        const QRegularExpressionMatch line =
            QRegularExpression(QStringLiteral("on line (\\d+)")).match(said);
        *reason = line.hasMatch() ? QStringLiteral("php -l meldet einen Syntaxfehler in Zeile ") +
                                        line.captured(1)
                                  : QStringLiteral("php -l meldet einen Syntaxfehler");
    }
    return false;
}

QString ShopConfigEditor::configPath() const {
    return m_ctx.folders.ShopDir + QStringLiteral("config/config.php");
}

QString ShopConfigEditor::templatePath() const {
    return m_ctx.folders.ShopDir + QStringLiteral("config/config.up");
}

// With both files present, the template is merged with the current values; with only the template,
// it becomes config.php. Either way file is loaded from config.php at the end, so after a refused
// merge it holds the old file again.
void ShopConfigEditor::reRead() {
    const QString config = configPath();
    const QString templ = templatePath();
    if (QFileInfo::exists(templ) && QFileInfo::exists(config)) {
        if (onCaption)
            onCaption(QStringLiteral("Bitte warten es wird das Update ausgeführt ..."));
        ConfigPhpFile current;
        // If either file fails to load, nothing is merged and the template stays.
        if (file.load(templ) && current.load(config)) {
            MergeConfig(file, current);
            // The template goes only once the merged file is sound and safely written; on
            // doubt both files stay as they are.
            QString error;
            if (!ConfigTextSound(file.text(), &error))
                m_ctx.log.error(QStringLiteral("Shopkonfiguration"),
                                QStringLiteral("config.up nicht übernommen, config.php und "
                                               "config.up bleiben unverändert: ") +
                                    error);
            else if (write(&error))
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
    // Only after a successful save.
    MarkShopConfigNotUploaded(m_ctx);
    return true;
}

// True only when a template existed, reRead removed or renamed it, and the final write succeeds.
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
    // Sets the third entry of the second list to 0, and only when the lists are that long.
    if (marks.size() > 1 && marks[1].size() > 2)
        marks[1][2] = 0;
}
