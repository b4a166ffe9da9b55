/*
 * Drives LayoutDesigner without a window. It is built from the fields a list offers, the current
 * columns and colours, and the layout path. It keeps a selected column index that every add,
 * remove and move acts on. cancel() returns to the columns and colours it was built with, accept()
 * writes the layout so LoadGridLayout reads it back, and resetFiles deletes a list's files. The
 * tests check the selection after each edit and that files appear on disk only through accept.
 */
#include "lists/LayoutDesigner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fields on offer. "Preis.Brutto" lets the letter search show a match on the part after the
// dot.
const QStringList kFields = {"Artikelnummer", "Bezeichnung", "Preis.Brutto", "Menge"};

GridColumns twoColumns() {
    GridColumn a;
    a.field = "Artikelnummer";
    a.width = 90;
    a.title = "Nr.";
    GridColumn b;
    b.field = "Bezeichnung";
    b.width = 200;
    b.alignment = 2;
    return {a, b};
}

QStringList fieldsOf(const GridColumns& columns) {
    QStringList fields;
    for (const GridColumn& c : columns)
        fields.append(c.field);
    return fields;
}

} // namespace

TEST(LayoutDesigner, AddRemoveAndMoveActOnTheColumns) {
    LayoutDesigner d(kFields, twoColumns(), GridColours(), QString(), true);
    // A designer built with columns starts with the first column selected.
    EXPECT_EQ(d.selected(), 0);
    // Adding appends at the end with kAddedWidth and selects the new column. The same field added
    // twice gives two columns.
    d.addField("Menge");
    d.addField("Menge"); // twice: two columns
    EXPECT_EQ(fieldsOf(d.columns()),
              QStringList({"Artikelnummer", "Bezeichnung", "Menge", "Menge"}));
    EXPECT_EQ(d.columns()[3].width, LayoutDesigner::kAddedWidth);
    EXPECT_EQ(d.selected(), 3);
    d.removeSelected(); // the last: the new last is selected
    EXPECT_EQ(d.selected(), 2);
    d.select(0);
    d.moveUp(); // nothing at the first
    // Moving down swaps the column with the next one and the selection follows it. The title "Nr."
    // and the alignment 2 travel with their columns.
    d.moveDown();
    EXPECT_EQ(fieldsOf(d.columns()), QStringList({"Bezeichnung", "Artikelnummer", "Menge"}));
    EXPECT_EQ(d.selected(), 1);
    EXPECT_EQ(d.columns()[1].title, "Nr.");
    EXPECT_EQ(d.columns()[0].alignment, 2);
    d.select(0);
    d.removeSelected(); // not the last: the entry at the same position
    EXPECT_EQ(d.selected(), 0);
    EXPECT_EQ(d.selectedColumn()->field, "Artikelnummer");
    // The result is exactly one column per offered field, in their order, whatever columns were
    // there before.
    d.addAllFields(64);
    EXPECT_EQ(fieldsOf(d.columns()), kFields);
    d.removeAll();
    EXPECT_TRUE(d.columns().isEmpty());
    EXPECT_EQ(d.selected(), -1);
    d.removeSelected(); // nothing selected: nothing happens
    // A name that is not among the offered fields is not added.
    d.addField("kein Feld");
    EXPECT_TRUE(d.columns().isEmpty());
}

TEST(LayoutDesigner, FieldSettingsKeepWhatIsNotGiven) {
    LayoutDesigner d(kFields, twoColumns(), GridColours(), QString(), true);
    // Widths that are not a number, zero or negative leave the width unchanged. An empty title
    // leaves the title unchanged.
    d.saveFieldSettings(QString(), "abc");
    d.saveFieldSettings(QString(), "0");
    d.saveFieldSettings(QString(), "-5");
    EXPECT_EQ(d.columns()[0].title, "Nr.");
    EXPECT_EQ(d.columns()[0].width, 90);
    // Blanks around the number are accepted.
    d.saveFieldSettings("Nummer", " 120 ");
    EXPECT_EQ(d.columns()[0].title, "Nummer");
    EXPECT_EQ(d.columns()[0].width, 120);
    // Both alignments are set on the selected column, which is column 0 here.
    d.setAlignment(1);
    d.setTitleAlignment(2);
    EXPECT_EQ(d.columns()[0].alignment, 1);
    EXPECT_EQ(d.columns()[0].titleAlignment, 2);
}

TEST(LayoutDesigner, FindsFieldsByTextAndLetter) {
    LayoutDesigner d(kFields, {}, GridColours(), QString(), true);
    // findField looks after the given index for the text inside a name, ignoring case. From -1,
    // "NUMMER" finds index 0.
    EXPECT_EQ(d.findField(-1, "NUMMER", true), 0);
    EXPECT_EQ(d.findField(0, "e", true), 1);
    // With false, the search runs backwards: from 3, "e" is first found in "Preis.Brutto" at index
    // 2.
    EXPECT_EQ(d.findField(3, "e", false), 2);
    EXPECT_EQ(d.findField(0, "nummer", true), -1); // only after the current one
    // A text of blanks finds nothing.
    EXPECT_EQ(d.findField(0, "  ", true), -1);
    // findByLetter matches the start of a name or of the part after a dot, ignoring case, so 'm'
    // skips "Artikelnummer" and finds "Menge".
    EXPECT_EQ(d.findByLetter(-1, 'm'), 3);
    EXPECT_EQ(d.findByLetter(-1, 'B'), 1);
    EXPECT_EQ(d.findByLetter(1, 'b'), 2); // "Preis.Brutto"
    // The search does not wrap: "Bezeichnung" before index 2 is not found.
    EXPECT_EQ(d.findByLetter(2, 'b'), -1);
}

// "Abbruch" restores columns, colours and the main font as they were when the designer opened;
// "OK" writes both files and makes the colour area's settings the grid's.
TEST(LayoutDesigner, CancelRestoresAndOkWrites) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Artikel.tei");
    GridColours colours;
    LayoutDesigner d(kFields, twoColumns(), colours, path, true);
    d.addField("Menge");
    d.moveUp();
    FontSpec big;
    big.size = 14;
    d.setMainFont(big);
    d.colourArea().twoColor = false;
    // Columns, colours and the main font all change before the cancel, and none of them may
    // survive it.
    d.cancel();
    EXPECT_EQ(d.columns(), twoColumns());
    EXPECT_EQ(d.gridColours(), colours);
    // Cancel writes nothing to disk.
    EXPECT_FALSE(QFile::exists(path));

    d.addField("Menge");
    d.setMainFont(big);
    d.colourArea().twoColor = false;
    d.colourArea().color1 = 16771030;
    // Accept makes the colour area's settings, main font included, the designer's grid colours.
    ASSERT_TRUE(d.accept());
    EXPECT_FALSE(d.gridColours().twoColor);
    EXPECT_EQ(d.gridColours().color1, 16771030);
    EXPECT_EQ(d.gridColours().font.size, 14);
    // The file written reads back with the added column and the same colours.
    const LoadedLayout loaded = LoadGridLayout(path, twoColumns());
    EXPECT_EQ(fieldsOf(loaded.columns), QStringList({"Artikelnummer", "Bezeichnung", "Menge"}));
    EXPECT_EQ(loaded.colours, d.gridColours());
}

TEST(LayoutDesigner, OkReportsAFileThatCannotBeWritten) {
    QTemporaryDir dir;
    // The path lies in a directory that does not exist, so writing fails and the error names the
    // file.
    LayoutDesigner d(kFields, twoColumns(), GridColours(), dir.filePath("fehlt/Artikel.tei"), true);
    QString error;
    EXPECT_FALSE(d.accept(&error));
    EXPECT_TRUE(error.contains("Artikel.tei")) << error.toStdString();
}

// The reset deletes the list's files whatever their letter case, and nothing else; the next
// opening then has the designed columns and the default colours.
TEST(LayoutDesigner, ResetDeletesTheListsFiles) {
    QTemporaryDir dir;
    // Six names share the list's base name with the extensions the reset removes, in mixed case.
    // Adressen.tei belongs to another list, and .txt is not one of the list's extensions.
    const QStringList present = {"Artikel.tei", "Artikel.tec", "ARTIKEL.TFI",  "Artikel.tcx",
                                 "Artikel.TEX", "artikel.cxf", "Adressen.tei", "Artikel.txt"};
    for (const QString& name : present) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The names come back as found on disk; they are sorted here because their order is not
    // asserted.
    QStringList deleted = LayoutDesigner::resetFiles(dir.filePath("Artikel.tei"));
    deleted.sort();
    EXPECT_EQ(deleted, QStringList({"ARTIKEL.TFI", "Artikel.TEX", "Artikel.tcx", "Artikel.tec",
                                    "Artikel.tei", "artikel.cxf"}));
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"Adressen.tei", "Artikel.txt"}));
    // After the reset, loading gives the designed columns and the default colours.
    const LoadedLayout next = LoadGridLayout(dir.filePath("Artikel.tei"), twoColumns());
    EXPECT_EQ(next.columns, twoColumns());
    EXPECT_EQ(next.colours, GridColours());
}
