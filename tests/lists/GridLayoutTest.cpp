/*
 * Tests the grid layout files. It covers the text form of a font spec and its parsing, the colour
 * list behind the .tec file, and saving and loading column layouts in a .tei file. writeFile and
 * readFile put raw bytes on disk so damaged files can be fed to LoadGridLayout, and designed()
 * gives the columns a list shows without a layout. Loading is expected never to fail outright: an
 * unusable file gives the designed columns plus a problem text.
 */
#include "lists/GridLayout.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An ASSERT in a void helper ends only the helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which fails any comparison with expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

GridColumns designed() {
    GridColumn number;
    number.field = "Artikelnummer";
    number.width = 90;
    GridColumn name;
    name.field = "Bezeichnung";
    name.width = 200;
    return {number, name};
}

} // namespace

TEST(FontText, WritesSixFieldsEachClosed) {
    FontSpec plain;
    // A default spec writes six fields, each ended by a semicolon. The style field stays empty
    // when no style is set.
    EXPECT_EQ(FontText(plain), "MS Sans Serif;1;-16777208;-11;8;;");
    plain.bold = plain.strikeout = true;
    // Set styles are written as their names run together, with no separator.
    EXPECT_EQ(FontText(plain), "MS Sans Serif;1;-16777208;-11;8;fsBoldfsStrikeout;");
}

TEST(FontText, SetsWhatItNamesAndAlwaysTheStyles) {
    struct Case {
        const char* text;
        FontSpec expected;
    };
    // Every case starts from base, which is Arial and bold. A text sets only the fields it fills,
    // but the style field always replaces the styles even when it is empty or absent, which is why
    // bold is false in every expected spec.
    FontSpec base;
    base.name = "Arial";
    base.bold = true;
    FontSpec underlined9 = base;
    underlined9.size = 9;
    underlined9.bold = false;
    underlined9.underline = true;
    FontSpec onlyName = base;
    onlyName.name = "Tahoma";
    onlyName.bold = false;
    // Blanks and trailing text around a number are tolerated, so "  0 x" gives charset 0. "9,6",
    // with a decimal comma, gives size 10.
    FontSpec numbers = base;
    numbers.bold = false;
    numbers.charset = 0;
    numbers.colour = 255;
    numbers.height = -16; // the size it means (12) is overridden by the size given after it
    numbers.size = 10;
    const Case cases[] = {
        {";;;;9;fsUnderline;", underlined9},
        {"Tahoma", onlyName},
        {";  0 x;255;-16;9,6;", numbers},
        {";abc;;;;",
         [&] {
             FontSpec f = base;
             f.bold = false;
             return f;
         }()},
        {";;;-16;;fsItalic;",
         [&] {
             FontSpec f = base;
             f.bold = false;
             f.italic = true;
             f.height = -16;
             // With no size field, the height alone decides the size: -16 gives 12.
             f.size = 12;
             return f;
         }()},
    };
    for (const Case& c : cases) {
        // Each case parses into a fresh copy of base, so no case sees another's changes.
        FontSpec font = base;
        ApplyFontText(c.text, font);
        EXPECT_EQ(font, c.expected) << c.text;
    }
}

TEST(ColourList, AppliesInOrderAndStopsAtADamagedColour) {
    struct Case {
        QStringList lines;
        GridColours expected;
    };
    GridColours defaults;
    GridColours off = defaults;
    // ColorON=0 turns the two-colour pattern off.
    off.twoColor = false;
    off.color1 = 16771030;
    GridColours stopped = defaults;
    // "blau" is no number: Color2 and every line after it, FONT included, are ignored, while
    // Color1 before it still applies.
    stopped.color1 = 255;
    GridColours font = defaults;
    font.font.name = "Arial";
    font.font.size = 10;
    const Case cases[] = {
        {{"ColorON=0", "Color1=16771030"}, off},
        {{"Color1=255", "Color2=blau", "Color3=0", "FONT=Arial;;;;10;;"}, stopped},
        {{"FONT=Arial;;;;10;;"}, font},
        {{}, defaults},
    };
    for (const Case& c : cases) {
        ColourList list;
        for (const QString& line : c.lines) {
            // The key is the text before the first '=', and the value is everything after it.
            const qsizetype eq = line.indexOf('=');
            list.setValue(line.left(eq), line.mid(eq + 1));
        }
        GridColours colours;
        list.applyTo(colours);
        EXPECT_EQ(colours, c.expected) << c.lines.join(' ').toStdString();
    }
}

TEST(ColourList, FileHoldsTheDesignersLinesInOrder) {
    QTemporaryDir dir;
    const QString layout = dir.filePath("Artikel.tei");
    // The colour file sits beside the layout file with the extension .tec.
    EXPECT_EQ(ColourList::filePathFor(layout), dir.filePath("Artikel.tec"));
    GridColours colours;
    colours.color2 = 16771030;
    ASSERT_TRUE(ColourList::from(colours).save(ColourList::filePathFor(layout)));
    // The lines end in CRLF and come in a fixed order: ColorON, Color1 to Color3, then FONT.
    // Unchanged colours are written as their default numbers.
    EXPECT_EQ(readFile(dir.filePath("Artikel.tec")),
              "ColorON=1\r\nColor1=-16777211\r\nColor2=16771030\r\nColor3=-16777208\r\n"
              "FONT=MS Sans Serif;1;-16777208;-11;8;;\r\n");
    ColourList back;
    ASSERT_TRUE(back.load(dir.filePath("Artikel.tec")));
    GridColours read;
    back.applyTo(read);
    // Reading the saved file back gives exactly the colours that were saved.
    EXPECT_EQ(read, colours);
}

TEST(GridLayout, ColumnsSurviveSaveAndLoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Adressen.tei");
    GridColumns columns = designed();
    columns[0].alignment = 1;
    columns[0].title = QString::fromUtf8("Nr. äöü");
    columns[0].titleAlignment = 2;
    FontSpec bold;
    bold.bold = true;
    columns[1].font = bold;
    columns[1].titleFont = bold;
    columns[1].visible = false;
    columns[1].readOnly = true;
    columns.append(columns[0]); // a field may appear twice
    GridColours colours;
    colours.twoColor = false;
    ASSERT_TRUE(SaveGridLayout(path, columns, colours));
    // The designed columns only serve as a fallback. A good file's columns replace them entirely,
    // including the duplicated column and its fonts, visibility and read-only flag.
    const LoadedLayout loaded = LoadGridLayout(path, designed());
    EXPECT_TRUE(loaded.problem.isEmpty()) << loaded.problem.toStdString();
    EXPECT_EQ(loaded.columns, columns);
    EXPECT_EQ(loaded.colours, colours);
}

// A layout file that cannot be used never stops the list: the designed columns show and the
// reason is there to log. Without a colour file the default colours apply.
TEST(GridLayout, DamagedOrForeignFilesGiveTheDesignedColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Artikel.tei");
    // Each file is unusable in its own way: bytes that are not JSON, cut-off JSON, a foreign
    // format name, a zero width, a column without a field, and an unknown version.
    const QByteArray files[] = {
        QByteArray("TPF0\x0bTDBGridEx\x00", 15),
        "{\"format\":\"ShopMod-Spalten\",\"columns\":[{\"field\":",
        "{\"format\":\"etwas anderes\",\"columns\":[]}",
        "{\"format\":\"ShopMod-Spalten\",\"version\":1,\"columns\":[{\"field\":\"a\",\"width\":0}]"
        "}",
        "{\"format\":\"ShopMod-Spalten\",\"version\":1,\"columns\":[{\"width\":10}]}",
        "{\"format\":\"ShopMod-Spalten\",\"version\":99,\"columns\":[]}",
    };
    for (const QByteArray& bytes : files) {
        writeFile(path, bytes);
        const LoadedLayout loaded = LoadGridLayout(path, designed());
        EXPECT_EQ(loaded.columns, designed()) << bytes.toStdString();
        // The problem text begins with a fixed prefix and the layout path, so a logged line names
        // the file.
        EXPECT_TRUE(loaded.problem.startsWith("Listeneinstellung " + path))
            << loaded.problem.toStdString();
        EXPECT_EQ(loaded.colours, GridColours());
        // With no .tec file, the colour list still holds the four default colour lines and no FONT
        // line.
        EXPECT_EQ(loaded.colourList.lines(), QStringList({"ColorON=1", "Color1=-16777211",
                                                          "Color2=15132390", "Color3=-16777208"}));
    }
    // A missing layout file is not a problem: it gives the designed columns and an empty problem
    // text.
    const LoadedLayout none = LoadGridLayout(dir.filePath("Adressen.tei"), designed());
    EXPECT_EQ(none.columns, designed());
    EXPECT_TRUE(none.problem.isEmpty());
}
