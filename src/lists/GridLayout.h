#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Colour numbers as the layout files store them: signed 32-bit, an RGB colour as 00BBGGRR, a
// system colour as FF0000xx (negative).
namespace ColourNumber {
constexpr qint32 kWindow = -16777211;     // FF000005, window background
constexpr qint32 kWindowText = -16777208; // FF000008
constexpr qint32 kInfoBackground = -16777192;
constexpr qint32 kLightGrey = 15132390; // E6E6E6, the second row of the zebra pattern

constexpr bool IsSystem(qint32 number) {
    return (quint32(number) & 0xFF000000u) == 0xFF000000u;
}
constexpr int SystemIndex(qint32 number) {
    return int(quint32(number) & 0xFFu);
}
constexpr qint32 FromRgb(int red, int green, int blue) {
    return qint32((quint32(blue & 0xFF) << 16) | (quint32(green & 0xFF) << 8) |
                  quint32(red & 0xFF));
}
constexpr int Red(qint32 number) {
    return int(quint32(number) & 0xFFu);
}
constexpr int Green(qint32 number) {
    return int((quint32(number) >> 8) & 0xFFu);
}
constexpr int Blue(qint32 number) {
    return int((quint32(number) >> 16) & 0xFFu);
}
} // namespace ColourNumber

// A font as the layout files describe it; the windows turn it into their own font.
struct FontSpec {
    QString name = QStringLiteral("MS Sans Serif");
    int charset = 1;
    qint32 colour = ColourNumber::kWindowText;
    int height = -11; // negative: character height in pixels
    int size = 8;     // points; wins over the height
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    bool operator==(const FontSpec&) const = default;
};

// "name;charset;colour;height;size;styles;" with the styles "fsBold", "fsItalic",
// "fsUnderline", "fsStrikeout" run together.
QString FontText(const FontSpec& font);
// Sets from a font text what it names: parts 1 to 5 when not empty, the styles always (cleared,
// then each whose word occurs). Numbers ignore leading blanks and what follows a blank, and
// take a decimal comma.
void ApplyFontText(const QString& text, FontSpec& font);

// What a grid's colours are: the zebra pattern, both row colours, the text colour and font.
struct GridColours {
    bool twoColor = true;
    qint32 color1 = ColourNumber::kWindow;
    qint32 color2 = ColourNumber::kLightGrey;
    qint32 fontColour = ColourNumber::kWindowText;
    FontSpec font;

    bool operator==(const GridColours&) const = default;
};

// The colour file: name=value lines in their order ("ColorON", "Color1", "Color2", "Color3",
// "FONT").
class ColourList {
public:
    static QString filePathFor(const QString& layoutPath); // last character replaced by "c"

    bool load(const QString& path);
    // Replaces the file as a whole; false with the reason when it cannot be written.
    bool save(const QString& path, QString* error = nullptr) const;

    bool contains(const QString& name) const;
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);
    void clear() { m_lines.clear(); }
    const QStringList& lines() const { return m_lines; }

    // The list for colours as the designer writes it.
    static ColourList from(const GridColours& colours);
    // Applies the list in the fixed order ColorON, Color1, Color2, Color3, FONT, each only when
    // present; a colour that is not a number ends the application there (earlier ones stay).
    void applyTo(GridColours& colours) const;

private:
    QStringList m_lines;
};

// One column of a grid. A field may have several; what is not set keeps the grid's defaults.
struct GridColumn {
    QString field;
    int width = 64;
    int alignment = 0; // 0 left, 1 right, 2 centred
    std::optional<FontSpec> font;
    QString title; // empty: the field's label
    int titleAlignment = 0;
    std::optional<FontSpec> titleFont;
    bool visible = true;
    bool readOnly = false;

    bool operator==(const GridColumn&) const = default;
};
using GridColumns = QList<GridColumn>;

// The layout file: the columns in display order, in this program's own encoding (a JSON
// document with the signature "ShopMod-Spalten"; see docs/list-layouts.md).
namespace GridLayoutFile {
// False with the reason when the file is missing, damaged or foreign (the stream of an earlier
// installation, which starts "TPF0"); the columns are then left alone.
bool load(const QString& path, GridColumns& columns, QString* error = nullptr);
bool save(const QString& path, const GridColumns& columns, QString* error = nullptr);
} // namespace GridLayoutFile

// A list's layout as its window loads it: columns from the layout file when it can be read,
// otherwise the designed ones (with the reason to log); colours from the colour file, otherwise
// the defaults.
struct LoadedLayout {
    GridColumns columns;
    ColourList colourList;
    GridColours colours;
    QString problem; // why the layout file was not used; empty when it was or there is none
};
LoadedLayout LoadGridLayout(const QString& layoutPath, const GridColumns& designed);
// Writes the columns and the colour list (the colours the grid shows now) beside them.
bool SaveGridLayout(const QString& layoutPath, const GridColumns& columns,
                    const GridColours& colours, QString* error = nullptr);
