/*
 * Reads and writes a list's two layout files: the columns as a signed, versioned JSON document,
 * and the colours as Latin-1 name=value lines in a file whose path ends in "c" in place of the
 * layout path's last character. Fonts travel in both files as one semicolon-separated text.
 * FontText produces that text, and ApplyFontText reads it back part by part; its number parsing
 * tolerates blanks, trailing words and decimal commas. LoadGridLayout starts from the designed
 * columns and the default colours and overlays what each file yields, so an unreadable file costs
 * only its own part.
 */
#include "lists/GridLayout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

// Written into every saved layout and required on load; a file with any other value is refused as
// foreign.
const QString kSignature = QStringLiteral("ShopMod-Spalten");
constexpr int kVersion = 1;

// A whole number as the font text holds it: leading blanks skipped, what follows a blank
// ignored, a decimal comma taken (and rounded off).
std::optional<int> wholeNumber(const QString& text) {
    QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    if (blank >= 0)
        t.truncate(blank);
    t.replace(u',', u'.');
    bool ok = false;
    const int whole = t.toInt(&ok);
    if (ok)
        return whole;
    const double value = t.toDouble(&ok);
    // Refusing values beyond ±1e9 guarantees that the rounded result fits an int; NaN and infinity
    // are refused too.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e9)
        return std::nullopt;
    return int(std::lround(value));
}

// A colour number as stored: decimal, signed 32-bit.
std::optional<qint32> colourNumber(const QString& text) {
    bool ok = false;
    // Accepts -2147483648 up to 4294967295, so signed and unsigned spellings of the same bits both
    // work: 4294967295 comes back as -1 through the unsigned-to-signed cast.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return qint32(quint32(value));
}

// A line without "=" is all name, so it matches on its whole text.
QString nameOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

QJsonObject fontObject(const FontSpec& font) {
    return QJsonObject{{QStringLiteral("text"), FontText(font)}};
}

// Anything but a JSON object means the column has no font of its own. An object starts from
// FontSpec's defaults and takes only what its text names, so an object without "text" yields the
// default font.
std::optional<FontSpec> fontFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    FontSpec font;
    ApplyFontText(value.toObject().value(QStringLiteral("text")).toString(), font);
    return font;
}

} // namespace

// Style words are run together, e.g. "fsBoldfsItalic", and the trailing ";" belongs to the format;
// the defaults give "MS Sans Serif;1;-16777208;-11;8;;".
QString FontText(const FontSpec& font) {
    QString styles;
    if (font.bold)
        styles += QStringLiteral("fsBold");
    if (font.italic)
        styles += QStringLiteral("fsItalic");
    if (font.underline)
        styles += QStringLiteral("fsUnderline");
    if (font.strikeout)
        styles += QStringLiteral("fsStrikeout");
    return QStringLiteral("%1;%2;%3;%4;%5;%6;")
        .arg(font.name)
        .arg(font.charset)
        .arg(font.colour)
        .arg(font.height)
        .arg(font.size)
        .arg(styles);
}

void ApplyFontText(const QString& text, FontSpec& font) {
    // Parts past the tenth are dropped. part(n) is 1-based and yields an empty string for a part
    // the text lacks, which then leaves that field alone.
    QStringList parts = text.split(u';');
    if (parts.size() > 10)
        parts = parts.mid(0, 10);
    const auto part = [&](int n) { return n <= parts.size() ? parts[n - 1] : QString(); };
    if (!part(1).isEmpty())
        font.name = part(1);
    // Indexed by n - 2: part 2 charset, part 4 height, part 5 size; the null slot for part 3 is
    // never used because the colour has its own branch.
    int* const numbers[] = {&font.charset, nullptr, &font.height, &font.size};
    // Example: part 4 "-11" sets the height to -11 and the size to lround(11 × 72 / 96) = 8; a
    // non-empty part 5 then overwrites that size; a positive height leaves the size alone.
    for (int n = 2; n <= 5; ++n) {
        if (part(n).isEmpty())
            continue;
        const std::optional<int> value = wholeNumber(part(n));
        if (!value)
            continue;
        if (n == 3)
            font.colour = qint32(*value);
        else
            *numbers[n - 2] = *value;
        // A character height sets the size it means on a 96-dpi screen, as the size would set
        // the height; a size given after it wins.
        if (n == 4 && *value < 0)
            font.size = int(std::lround(-*value * 72.0 / 96.0));
    }
    // Example: "Arial;;;;;fsItalic;" sets the name and italic; charset, colour, height and size
    // keep their values, while bold, underline and strikeout end up false.
    const QString styles = part(6);
    font.bold = styles.contains(QLatin1String("fsBold"));
    font.italic = styles.contains(QLatin1String("fsItalic"));
    font.underline = styles.contains(QLatin1String("fsUnderline"));
    font.strikeout = styles.contains(QLatin1String("fsStrikeout"));
}

QString ColourList::filePathFor(const QString& layoutPath) {
    if (layoutPath.isEmpty())
        return QString();
    // Example: "abc.xyz" gives "abc.xyc"; an empty path gives an empty path rather than "c".
    return layoutPath.left(layoutPath.size() - 1) + u'c';
}

bool ColourList::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The lines are cleared only once the file has opened, so a failed load keeps the previous
    // list.
    m_lines.clear();
    // Blank lines are dropped and the CR before each LF is removed, so a file written by save
    // reads back line for line.
    const QString text = QString::fromLatin1(file.readAll());
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            m_lines.append(line);
    }
    return true;
}

bool ColourList::save(const QString& path, QString* error) const {
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString& line : m_lines)
        bytes += line.toLatin1() + "\r\n";
    // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves the
    // old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Names are compared without letter case. Only the first matching line counts for contains, value
// and setValue, so later duplicates are never read or changed.
bool ColourList::contains(const QString& name) const {
    for (const QString& line : m_lines) {
        if (nameOf(line).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ColourList::value(const QString& name) const {
    // A matching line without "=" gives indexOf -1, so the whole line is returned as its value.
    for (const QString& line : m_lines) {
        if (nameOf(line).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(line.indexOf(u'=') + 1);
    }
    return QString();
}

void ColourList::setValue(const QString& name, const QString& value) {
    for (QString& line : m_lines) {
        if (nameOf(line).compare(name, Qt::CaseInsensitive) == 0) {
            // The line takes the caller's spelling of the name and keeps its position; an unknown
            // name is appended at the end.
            line = name + u'=' + value;
            return;
        }
    }
    m_lines.append(name + u'=' + value);
}

ColourList ColourList::from(const GridColours& colours) {
    ColourList list;
    list.m_lines = {QStringLiteral("ColorON=") + (colours.twoColor ? u'1' : u'0'),
                    QStringLiteral("Color1=%1").arg(colours.color1),
                    QStringLiteral("Color2=%1").arg(colours.color2),
                    QStringLiteral("Color3=%1").arg(colours.fontColour),
                    QStringLiteral("FONT=") + FontText(colours.font)};
    return list;
}

void ColourList::applyTo(GridColours& colours) const {
    // An absent ColorON also yields a value that is not "0", so it turns the zebra pattern on;
    // only exactly "0" turns it off.
    colours.twoColor = value(QStringLiteral("ColorON")) != QLatin1String("0");
    qint32* const targets[] = {&colours.color1, &colours.color2, &colours.fontColour};
    const char* const names[] = {"Color1", "Color2", "Color3"};
    for (int i = 0; i < 3; ++i) {
        const QString name = QLatin1String(names[i]);
        if (!contains(name))
            continue;
        const std::optional<qint32> number = colourNumber(value(name));
        // Returning here also skips FONT, so a bad Color1 leaves all three colours and the font as
        // they were.
        if (!number)
            return;
        *targets[i] = *number;
    }
    if (contains(QStringLiteral("FONT")))
        ApplyFontText(value(QStringLiteral("FONT")), colours.font);
}

bool GridLayoutFile::load(const QString& path, GridColumns& columns, QString* error) {
    // Puts the path and the reason into error, when given, and returns false; every early exit
    // below goes through it.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Listeneinstellung %1: %2").arg(path, why);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("TPF0"))
        return fail(QStringLiteral("von einer früheren Installation, wird nicht gelesen"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (doc.isNull())
        return fail(QStringLiteral("beschädigt (%1)").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kSignature)
        return fail(QStringLiteral("keine Listeneinstellung dieses Programms"));
    if (root.value(QStringLiteral("version")).toInt() > kVersion)
        return fail(QStringLiteral("von einer neueren Programmversion"));
    // Columns are collected in a separate list and handed over only at the end, so one bad column
    // leaves the caller's columns untouched. A missing or empty "columns" array empties them.
    GridColumns read;
    for (const QJsonValue& v : root.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject o = v.toObject();
        GridColumn c;
        c.field = o.value(QStringLiteral("field")).toString();
        if (c.field.isEmpty())
            return fail(QStringLiteral("eine Spalte ohne Feld"));
        // A missing width keeps GridColumn's default of 64; a width outside 1 to 10000 rejects the
        // whole file.
        c.width = o.value(QStringLiteral("width")).toInt(c.width);
        if (c.width <= 0 || c.width > 10000)
            return fail(QStringLiteral("Breite %1 der Spalte %2").arg(c.width).arg(c.field));
        // Out-of-range alignments are clamped rather than rejected: 5 becomes 2 and -1 becomes 0.
        c.alignment = qBound(0, o.value(QStringLiteral("alignment")).toInt(), 2);
        c.font = fontFrom(o.value(QStringLiteral("font")));
        c.title = o.value(QStringLiteral("title")).toString();
        c.titleAlignment = qBound(0, o.value(QStringLiteral("titleAlignment")).toInt(), 2);
        c.titleFont = fontFrom(o.value(QStringLiteral("titleFont")));
        c.visible = o.value(QStringLiteral("visible")).toBool(true);
        c.readOnly = o.value(QStringLiteral("readOnly")).toBool(false);
        read.append(c);
    }
    columns = read;
    return true;
}

bool GridLayoutFile::save(const QString& path, const GridColumns& columns, QString* error) {
    QJsonArray list;
    for (const GridColumn& c : columns) {
        // Keys other than field and width are written only when they differ from the defaults that
        // load falls back to, so a save followed by a load gives back the same columns.
        QJsonObject o{{QStringLiteral("field"), c.field}, {QStringLiteral("width"), c.width}};
        if (c.alignment != 0)
            o.insert(QStringLiteral("alignment"), c.alignment);
        if (c.font)
            o.insert(QStringLiteral("font"), fontObject(*c.font));
        if (!c.title.isEmpty())
            o.insert(QStringLiteral("title"), c.title);
        if (c.titleAlignment != 0)
            o.insert(QStringLiteral("titleAlignment"), c.titleAlignment);
        if (c.titleFont)
            o.insert(QStringLiteral("titleFont"), fontObject(*c.titleFont));
        if (!c.visible)
            o.insert(QStringLiteral("visible"), false);
        if (c.readOnly)
            o.insert(QStringLiteral("readOnly"), true);
        list.append(o);
    }
    const QJsonObject root{{QStringLiteral("format"), kSignature},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("columns"), list}};
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

LoadedLayout LoadGridLayout(const QString& layoutPath, const GridColumns& designed) {
    LoadedLayout layout;
    layout.columns = designed;
    if (layoutPath.trimmed().isEmpty())
        return layout;
    // A missing layout file is no problem. A failed load leaves the designed columns in place and
    // its reason in problem.
    if (QFile::exists(layoutPath))
        GridLayoutFile::load(layoutPath, layout.columns, &layout.problem);
    const QString colourPath = ColourList::filePathFor(layoutPath);
    if (QFile::exists(colourPath) && layout.colourList.load(colourPath)) {
        layout.colourList.applyTo(layout.colours);
    } else {
        // Without a readable colour file, the colours keep GridColours' defaults and the list is
        // rebuilt from them without a FONT line.
        layout.colourList.clear();
        layout.colourList.setValue(QStringLiteral("ColorON"), QStringLiteral("1"));
        layout.colourList.setValue(QStringLiteral("Color1"),
                                   QString::number(layout.colours.color1));
        layout.colourList.setValue(QStringLiteral("Color2"),
                                   QString::number(layout.colours.color2));
        layout.colourList.setValue(QStringLiteral("Color3"),
                                   QString::number(layout.colours.fontColour));
    }
    return layout;
}

bool SaveGridLayout(const QString& layoutPath, const GridColumns& columns,
                    const GridColours& colours, QString* error) {
    // A blank path means the list has no layout files: nothing is written and the call counts as
    // success.
    if (layoutPath.trimmed().isEmpty())
        return true;
    // The colour file is written only after the layout file succeeded; either failure reports
    // through the same error.
    return GridLayoutFile::save(layoutPath, columns, error) &&
           ColourList::from(colours).save(ColourList::filePathFor(layoutPath), error);
}
