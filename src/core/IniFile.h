#pragma once

#include <QFileDevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A Windows INI file held in memory. Sections and keys match without letter case, values
// stay raw text, and everything not touched (other sections, unknown keys, comments) is
// written back as it was read. Files written on Windows (Windows-1252) read as well as UTF-8;
// a file is written back in the encoding it came in while its text fits that encoding.
// Whether a text holds a carriage return or a line feed, which no INI value may hold.
bool HasLineBreak(const QString& text);

class IniFile {
public:
    using KeyValues = QList<QPair<QString, QString>>;

    // A missing file loads as empty and succeeds; an unreadable one fails with error set.
    bool load(const QString& path, QString* error = nullptr);
    void parse(const QString& text);
    QString text() const;
    // Written through a temporary file and renamed, so a failed write keeps the old file. A key
    // or value with a line break is refused (error names the key): it would read back as
    // further lines, another key among them.
    bool save(const QString& path, QFileDevice::Permissions permissions,
              QString* error = nullptr) const;

    bool hasSection(const QString& section) const;
    QStringList sections() const;
    // The section's entries in file order, as name and raw value.
    KeyValues sectionValues(const QString& section) const;
    // The value, or an empty text when section or key is missing (found tells which).
    QString value(const QString& section, const QString& key, bool* found = nullptr) const;
    // Replaces the value in place, or appends the key at the end of its section.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Writes the given keys in the given order at the top of the section; keys of the
    // section that are not among them stay behind, unchanged.
    void setSectionValues(const QString& section, const KeyValues& values);
    void removeKey(const QString& section, const QString& key);

private:
    struct Line {
        QString key; // empty for comments and blank lines
        QString value;
        QString raw; // the line as read, written back while untouched
        bool keepRaw = false;
    };
    struct Section {
        QString name; // empty for lines before the first section header
        QList<Line> lines;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    Section& ensureSection(const QString& name);

    QList<Section> m_sections;
    bool m_utf8 = true;
    bool m_crlf = false;
};
