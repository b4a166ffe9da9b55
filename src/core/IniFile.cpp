/*
 * Holds an INI file as a list of sections, each a list of lines, so text that is never edited is
 * written back exactly as read. load reads the bytes, notes the line-ending style and the
 * encoding, and hands the text to parse. Lookups and edits go through findSection and a key match
 * that ignores letter case; text rebuilds the content, and save encodes it and replaces the file.
 * Every parsed line starts with keepRaw set and any edit clears it, so only edited lines are
 * rebuilt as key=value.
 */
#include "core/IniFile.h"

#include "core/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

bool IniFile::load(const QString& path, QString* error) {
    // State is reset first, so a missing file leaves an empty document that is written as UTF-8
    // with LF endings.
    m_sections.clear();
    m_utf8 = true;
    m_crlf = false;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // One CRLF anywhere makes every line, new ones included, end in CRLF on save.
    m_crlf = bytes.contains("\r\n");
    bool utf8 = true;
    const QString text = TextEncoding::decodeText(bytes, &utf8);
    parse(text);
    // Set only after decoding, from what decodeText reported, so save can keep a Windows-1252 file
    // in that code page.
    m_utf8 = utf8;
    return true;
}

void IniFile::parse(const QString& text) {
    m_sections.clear();
    // The first section is always the unnamed area before any header; text() writes no header for
    // it.
    m_sections.append(Section{});
    QStringList lines = text.split(u'\n');
    // Text ending in a line feed splits into a trailing empty entry; dropping it stops each load
    // and save round trip from adding a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Headers are recognised on the trimmed line, so "[ Main ]" names the section "Main".
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        // The key is the trimmed text before the first '=', the value everything after it,
        // untrimmed: "Name = x" gives key "Name" and value " x". A line such as "=x" gets an empty
        // key, and every lookup then skips it like a comment.
        const qsizetype eq = line.indexOf(u'=');
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || eq < 0) {
            m_sections.last().lines.append(Line{QString(), QString(), line, true});
            continue;
        }
        m_sections.last().lines.append(Line{line.left(eq).trimmed(), line.mid(eq + 1), line, true});
    }
}

QString IniFile::text() const {
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    for (const Section& s : m_sections) {
        // Named sections always get a header; an unnamed section gets one only when it is not the
        // first.
        if (!s.name.isEmpty() || &s != &m_sections.first())
            out += u'[' + s.name + u']' + eol;
        for (const Line& l : s.lines)
            out += (l.keepRaw ? l.raw : l.key + u'=' + l.value) + eol;
    }
    return out;
}

bool HasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

bool IniFile::save(const QString& path, QFileDevice::Permissions permissions,
                   QString* error) const {
    for (const Section& s : m_sections) {
        for (const Line& l : s.lines) {
            // Only rebuilt lines are checked; raw lines are written back as they were read.
            if (!l.keepRaw && (HasLineBreak(l.key) || HasLineBreak(l.value))) {
                if (error)
                    *error = QStringLiteral("Der Wert von \"%1\" enthält einen Zeilenumbruch; "
                                            "die Einstellungen werden nicht gespeichert.")
                                 .arg(QString(l.key).replace(u'\r', u' ').replace(u'\n', u' '));
                return false;
            }
        }
    }
    const QString content = text();
    // Keep the code page of a file written on Windows, unless that would lose characters.
    const QByteArray bytes = (!m_utf8 && TextEncoding::fitsWindows1252(content))
                                 ? TextEncoding::toWindows1252(content)
                                 : content.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.setPermissions(permissions);
    // On a short write or a failed commit the QSaveFile is dropped without committing, so the
    // existing file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The rename keeps the temporary file's mode; set it again in case the file existed.
    QFile::setPermissions(path, permissions);
    return true;
}

IniFile::Section* IniFile::findSection(const QString& name) {
    for (Section& s : m_sections) {
        // Unnamed sections never match, so no lookup reaches the lines before the first header.
        if (!s.name.isEmpty() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    return const_cast<IniFile*>(this)->findSection(name);
}

IniFile::Section& IniFile::ensureSection(const QString& name) {
    if (Section* s = findSection(name))
        return *s;
    // Puts the unnamed leading section in place when nothing was loaded or parsed, matching the
    // layout that parse builds.
    if (m_sections.isEmpty())
        m_sections.append(Section{});
    m_sections.append(Section{name, {}});
    return m_sections.last();
}

bool IniFile::hasSection(const QString& section) const {
    return findSection(section) != nullptr;
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Section& s : m_sections) {
        if (!s.name.isEmpty())
            names.append(s.name);
    }
    return names;
}

IniFile::KeyValues IniFile::sectionValues(const QString& section) const {
    KeyValues values;
    if (const Section* s = findSection(section)) {
        for (const Line& l : s->lines) {
            if (!l.key.isEmpty())
                values.append({l.key, l.value});
        }
    }
    return values;
}

QString IniFile::value(const QString& section, const QString& key, bool* found) const {
    if (found)
        *found = false;
    if (const Section* s = findSection(section)) {
        for (const Line& l : s->lines) {
            // When a key appears twice, the first line wins.
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return l.value;
            }
        }
    }
    return QString();
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    Section& s = ensureSection(section);
    for (Line& l : s.lines) {
        // Only the first line of a duplicated key changes; clearing keepRaw makes text() write it
        // as key=value.
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = value;
            l.keepRaw = false;
            return;
        }
    }
    // New keys go after the last entry, before trailing blank lines.
    qsizetype at = s.lines.size();
    // Example: lines "a=1", "", "" give at = 1, so the new key follows "a=1". A comment has
    // non-blank raw text and stops the walk.
    while (at > 0 && s.lines[at - 1].key.isEmpty() && s.lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s.lines.insert(at, Line{key, value, QString(), false});
}

void IniFile::setSectionValues(const QString& section, const KeyValues& values) {
    Section& s = ensureSection(section);
    QList<Line> lines;
    for (const auto& [key, value] : values)
        lines.append(Line{key, value, QString(), false});
    // Old lines keep their order after the new ones. Comments and blank lines are always kept, and
    // old entries whose key is in values are dropped, so each listed key appears once. Example:
    // old "x=1", "y=2" with values {y=9} become "y=9", "x=1".
    for (const Line& l : s.lines) {
        if (l.key.isEmpty()) {
            lines.append(l);
            continue;
        }
        bool listed = false;
        for (const auto& kv : values)
            listed = listed || kv.first.compare(l.key, Qt::CaseInsensitive) == 0;
        if (!listed)
            lines.append(l);
    }
    s.lines = lines;
}

void IniFile::removeKey(const QString& section, const QString& key) {
    if (Section* s = findSection(section)) {
        // Removes every line with that key, duplicates included.
        s->lines.removeIf([&](const Line& l) {
            return !l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0;
        });
    }
}
