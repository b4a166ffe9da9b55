/*
 * Checks three grid-cell helpers. MemoCellText reduces a memo value to its first line plus a flag
 * for whether more lines follow. SearchGrid moves a DataSet to the first matching row, or reports
 * why it cannot. ColumnsOfFields keeps only those wanted columns whose field the set has. The
 * search tests share one three-row set built by fill, and each places the cursor before searching
 * because the starting row decides the result.
 */
#include "lists/GridCells.h"
#include "core/DataSet.h"

#include <gtest/gtest.h>

TEST(MemoCell, FirstLineAndWhetherMoreFollow) {
    // Each case pairs a memo text with the first line and the more flag it must give. RTF text,
    // even with an upper-case header, is expected as its plain words with control words dropped.
    struct Case {
        QString text;
        QString first;
        bool more;
    };
    const Case cases[] = {
        {"eine Zeile", "eine Zeile", false},
        {"eins\r\nzwei\r\ndrei", "eins", true},
        {"eins\nzwei", "eins", true},
        {"eins\r\n", "eins", false},
        {"", "", false},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Erste \\b fett\\b0\\par zweite\\par}",
         "Erste fett", true},
        {"{\\RTF1 nur eine}", "nur eine", false},
    };
    // The streamed text names the failing case in the test output.
    for (const Case& c : cases) {
        const MemoCell cell = MemoCellText(c.text);
        EXPECT_EQ(cell.firstLine, c.first) << c.text.toStdString();
        EXPECT_EQ(cell.more, c.more) << c.text.toStdString();
    }
    // The array holds a zero byte, so the first line ends there and the bytes after it never show.
    EXPECT_EQ(MemoCellText(QByteArray("roh\0danach", 10)).firstLine, "roh");
}

namespace {

// Two names share the searched stem: "Schraube" in row 1 and "Schrauber" in row 3. This lets the
// starting row decide which of them a search finds. The calculated column is filled by
// onCalcFields from name.
void fill(DataSet& ds) {
    ds.setFieldDefs({{"nr", FieldType::Integer},
                     {"name", FieldType::String, 40},
                     {"text", FieldType::Memo},
                     FieldDef::Calculated("anzeige", FieldType::String, 60)});
    ds.onCalcFields = [](DataSet& set) {
        set.fieldByName("anzeige").setAsString("Artikel " + set.fieldByName("name").asString());
    };
    ds.createDataSet();
    ds.appendRecord({1, "Schraube", "lang\r\nmehr"});
    ds.appendRecord({2, "Mutter", "kurz"});
    ds.appendRecord({3, "Schrauber", "Werkzeug"});
    ds.first();
}

} // namespace

TEST(GridSearch, StoredFieldsFromTheStartCalculatedFromTheCurrentRow) {
    DataSet ds;
    fill(ds);
    ds.last();
    // The search starts from the last row, yet a stored field is still searched from the first
    // row. Lower-case "schraub" matches row 1's "Schraube", so case is ignored.
    EXPECT_EQ(SearchGrid(ds, "name", "schraub"), GridSearchResult::Found);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 1); // from the start
    // The calculated column is searched from the current row 1, with % at both ends. Row 1 gives
    // "Artikel Schraube", which lacks "schrauber", so row 3 is the match.
    EXPECT_EQ(SearchGrid(ds, "anzeige", "%ARTIKEL schrauber%"), GridSearchResult::Found);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 3);
    ds.first();
    // Memo fields are searched too: "kur" finds row 2's "kurz".
    EXPECT_EQ(SearchGrid(ds, "text", "kur"), GridSearchResult::Found);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 2);
}

TEST(GridSearch, NothingFoundKeepsTheRow) {
    DataSet ds;
    fill(ds);
    ds.next();
    // A failed search leaves the cursor on row 2, for stored and calculated fields alike.
    EXPECT_EQ(SearchGrid(ds, "name", "Nagel"), GridSearchResult::NotFound);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 2);
    EXPECT_EQ(SearchGrid(ds, "anzeige", "%Nagel%"), GridSearchResult::NotFound);
    EXPECT_EQ(ds.fieldByName("nr").asInteger(), 2);
    // An unknown field name gives NoField, and a set that was never created gives NotOpen.
    EXPECT_EQ(SearchGrid(ds, "fehlt", "x"), GridSearchResult::NoField);
    DataSet closed;
    EXPECT_EQ(SearchGrid(closed, "name", "x"), GridSearchResult::NotOpen);
}

TEST(DefaultLayout, KeepsTheColumnsTheSetHas) {
    DataSet ds;
    fill(ds);
    // "NR" differs in case from the set's "nr", and "fehlt" names no field. The result keeps the
    // set's spelling and the wanted title, drops the unknown column, and keeps the wanted order.
    GridColumns wanted(3);
    wanted[0].field = "NR";
    wanted[0].title = "Nummer";
    wanted[1].field = "fehlt";
    wanted[2].field = "name";
    const GridColumns columns = ColumnsOfFields(ds, wanted);
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].field, "nr");
    EXPECT_EQ(columns[0].title, "Nummer");
    EXPECT_EQ(columns[1].field, "name");
    // A list naming only unknown fields gives no columns at all.
    EXPECT_TRUE(ColumnsOfFields(ds, {wanted[1]}).isEmpty());
}
