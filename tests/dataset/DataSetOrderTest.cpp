/*
 * Tests ordering, ranges, key searches, locate and master/detail linking of DataSet over seven
 * fixed article rows built by fillArticles. setIndexFieldNames sets the visible order. setRange,
 * findKey and findNearest need that index and work only on its fields, while locate searches any
 * fields without one. A detail set linked by setMasterLink shows only the rows whose index key
 * equals the master's current link value, and it follows the master's moves, edits, cancels and
 * closing.
 */
#include "core/DataSet.h"

#include <gtest/gtest.h>

namespace {

const LocaleSettings de = LocaleSettings::german();

// id, name, group, price; in this record order.
void fillArticles(DataSet& ds) {
    // The rows are chosen so that each key field has a null (name of 6, gruppe of 7, preis of 4,
    // seit of 3). There are duplicate keys (gruppe 1, and dates shared by records 1 and 7 and by 2
    // and 5). Some names differ only in case or by an umlaut.
    ds.setFieldDefs({{"id", FieldType::Integer},
                     {"name", FieldType::String, 20},
                     {"gruppe", FieldType::Integer},
                     {"preis", FieldType::Float},
                     {"seit", FieldType::Date}});
    ds.createDataSet();
    const QVariant none;
    ds.appendRecord({1, "Birne", 2, 1.5, QDate(2024, 1, 10)});
    ds.appendRecord({2, "apfel", 1, 0.5, QDate(2024, 2, 1)});
    ds.appendRecord({3, "Apfel", 1, 0.7, none});
    ds.appendRecord({4, "Zitrone", 3, none, QDate(2023, 12, 24)});
    ds.appendRecord({5, "Äpfel", 2, 2.0, QDate(2024, 2, 1)});
    ds.appendRecord({6, none, 1, 1.0, QDate(2024, 3, 5)});
    ds.appendRecord({7, "Banane", none, 0.9, QDate(2024, 1, 10)});
    ds.first();
}

QList<int> ids(DataSet& ds) {
    QList<int> out;
    for (ds.first(); !ds.eof(); ds.next())
        out << int(ds.fieldByName("id").asInteger());
    return out;
}

int currentId(DataSet& ds) {
    return int(ds.fieldByName("id").asInteger());
}

} // namespace

TEST(DataSetIndex, OrdersByOneOrMoreFields) {
    struct Case {
        const char* index;
        QList<int> expected;
    };
    // Nulls first; texts without letter case first, then with it ("Apfel" before "apfel");
    // equal keys keep their record order.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5, 6, 7}},
        {"name", {6, 3, 2, 7, 1, 4, 5}},
        {"gruppe", {7, 2, 3, 6, 1, 5, 4}},
        {"gruppe;name", {7, 6, 3, 2, 1, 5, 4}},
        {"preis", {4, 2, 3, 7, 6, 1, 5}},
        {"seit;id", {3, 4, 1, 7, 2, 5, 6}},
        {" Gruppe ; PREIS ", {7, 2, 3, 6, 1, 5, 4}},
    };
    // Traced for 'name': null 6 comes first, then Apfel 3, apfel 2, Banane 7, Birne 1 and Zitrone
    // 4, with Äpfel 5 last, behind Zitrone. ' Gruppe ; PREIS ' shows that blanks around names and
    // letter case are ignored.
    for (const Case& c : cases) {
        DataSet ds(de);
        fillArticles(ds);
        ds.setIndexFieldNames(c.index);
        EXPECT_EQ(ids(ds), c.expected) << c.index;
    }
    DataSet ds(de);
    fillArticles(ds);
    EXPECT_THROW(ds.setIndexFieldNames("fehlt"), DataSetError);
    // A refused index name leaves the earlier, empty index in force.
    EXPECT_EQ(ds.indexFieldNames(), "");
}

TEST(DataSetIndex, EditsAndInsertsTakeTheirPlace) {
    DataSet ds(de);
    fillArticles(ds);
    ds.setIndexFieldNames("gruppe;name");
    // In 'gruppe;name' order record 4 is last. Once its group becomes 0 it moves behind record 7
    // with its null group, so its recNo becomes 2.
    ASSERT_TRUE(ds.locate("id", {4}));
    ds.edit();
    ds.fieldByName("gruppe").setAsInteger(0);
    ds.post();
    EXPECT_EQ(currentId(ds), 4); // the cursor follows the record
    EXPECT_EQ(ds.recNo(), 2);
    ds.append();
    ds.fieldByName("id").setAsInteger(8);
    ds.fieldByName("gruppe").setAsInteger(1);
    ds.fieldByName("name").setAsString("Aprikose");
    // Aprikose lands after apfel in group 1 because 'apfel' sorts before 'aprikose' when case is
    // ignored.
    ds.post();
    EXPECT_EQ(currentId(ds), 8);
    EXPECT_EQ(ids(ds), QList<int>({7, 4, 6, 3, 2, 8, 1, 5}));
    // Saved in record order, whatever the index.
    const QByteArray packet = ds.dataPacket();
    EXPECT_LT(packet.indexOf("id=\"1\""), packet.indexOf("id=\"8\""));
    EXPECT_LT(packet.indexOf("id=\"7\""), packet.indexOf("id=\"8\""));
}

TEST(DataSetIndex, InsertWithoutIndexGoesBeforeTheCurrentRecord) {
    DataSet ds(de);
    fillArticles(ds);
    // Each insert goes before the current record, and the posted record becomes current. So 31 is
    // inserted before 30, not after it.
    ds.setRecNo(3);
    for (int id : {30, 31}) {
        ds.insert();
        ds.fieldByName("id").setAsInteger(id);
        ds.post();
    }
    EXPECT_EQ(ids(ds), QList<int>({1, 2, 31, 30, 3, 4, 5, 6, 7}));
    ds.first();
    ds.insert();
    ds.fieldByName("id").setAsInteger(0);
    ds.post();
    EXPECT_EQ(ids(ds).first(), 0);
}

TEST(DataSetIndex, RangesOnTheIndexFields) {
    struct Case {
        const char* index;
        QVariantList start;
        QVariantList end;
        QList<int> expected;
    };
    // Bounds are inclusive: 'preis' from 0.6 to 1.5 keeps 0.7, 0.9, 1.0 and 1.5. In 'gruppe;name'
    // from {1, A} to {1, B}, record 6 drops out because its null name lies below 'A'. The 'name'
    // range 'Apfel' to 'Apfel' keeps only the upper-case record.
    const Case cases[] = {
        {"gruppe", {1}, {1}, {2, 3, 6}},
        {"gruppe", {1}, {2}, {2, 3, 6, 1, 5}},
        {"gruppe;name", {1, "A"}, {1, "B"}, {3, 2}},
        {"gruppe;name", {2}, {2}, {1, 5}}, // fewer values leave the other fields open
        {"preis", {0.6}, {1.5}, {3, 7, 6, 1}},
        {"preis", {"0,6"}, {"1,5"}, {3, 7, 6, 1}}, // text in the user's notation
        {"seit", {QDate(2024, 1, 1)}, {QDate(2024, 2, 1)}, {1, 7, 2, 5}},
        {"name", {"Apfel"}, {"Apfel"}, {3}},
        {"gruppe", {5}, {9}, {}},
    };
    for (const Case& c : cases) {
        DataSet ds(de);
        fillArticles(ds);
        ds.setIndexFieldNames(c.index);
        ds.setRange(c.start, c.end);
        EXPECT_TRUE(ds.hasRange());
        EXPECT_EQ(ids(ds), c.expected) << c.index;
        EXPECT_EQ(ds.recordCount(), c.expected.size());
        ds.cancelRange();
        EXPECT_EQ(ds.recordCount(), 7);
    }
    DataSet ds(de);
    fillArticles(ds);
    EXPECT_THROW(ds.setRange({1}, {1}), DataSetError); // no index
    ds.setIndexFieldNames("gruppe");
    // More bound values than index fields are refused, and so is text that is no number for an
    // integer field.
    EXPECT_THROW(ds.setRange({1, 2}, {1, 2}), DataSetError);
    EXPECT_THROW(ds.setRange({"eins"}, {"zwei"}), DataSetError);
    // A record posted outside the range leaves the visible ones.
    ds.setRange({1}, {1});
    // The range puts the cursor on record 2, the first in group 1, and this edit moves that record
    // to group 3.
    ds.edit();
    ds.fieldByName("gruppe").setAsInteger(3);
    ds.post();
    EXPECT_EQ(ids(ds), QList<int>({3, 6}));
    // Changing the index drops the range.
    ds.setIndexFieldNames("name");
    EXPECT_FALSE(ds.hasRange());
}

TEST(DataSetIndex, KeySearch) {
    struct Case {
        const char* index;
        QVariantList key;
        bool found;
        int id; // where the cursor stands afterwards
    };
    // For a key that is not found the cursor stays where it was, so id is not checked then. A key
    // with fewer values than index fields matches on the leading fields: {1} in 'gruppe;name'
    // finds 6, whose null name sorts first in group 1. Text keys are read like user input:
    // '10.01.2024' finds record 1 before 7, and '7' finds id 7.
    const Case cases[] = {
        {"name", {"Banane"}, true, 7},     {"name", {"banane"}, false, 1},
        {"name", {"Zz"}, false, 1},        {"gruppe;name", {2, "Äpfel"}, true, 5},
        {"gruppe;name", {1}, true, 6}, // leading fields only: the first with that key
        {"seit", {"10.01.2024"}, true, 1}, {"id", {"7"}, true, 7},
    };
    for (const Case& c : cases) {
        DataSet ds(de);
        fillArticles(ds);
        ds.setIndexFieldNames(c.index);
        ds.first();
        const int start = currentId(ds);
        EXPECT_EQ(ds.findKey(c.key), c.found) << c.index;
        EXPECT_EQ(currentId(ds), c.found ? c.id : start) << c.index;
    }
    struct Nearest {
        QVariantList key;
        bool found;
        int id;
    };
    // findNearest stops on the first record at or after the key: 'B' gives Banane and 'Bz' gives
    // Zitrone. 'Öl' sorts after every name, so it returns false and leaves the cursor on the last
    // record, Äpfel.
    const Nearest nearest[] = {
        {{"B"}, true, 7}, {{"Bz"}, true, 4}, {{QString::fromUtf8("Öl")}, false, 5}};
    for (const Nearest& n : nearest) {
        DataSet ds(de);
        fillArticles(ds);
        ds.setIndexFieldNames("name");
        EXPECT_EQ(ds.findNearest(n.key), n.found);
        EXPECT_EQ(currentId(ds), n.id);
    }
    DataSet ds(de);
    fillArticles(ds);
    EXPECT_THROW(ds.findKey({"x"}), DataSetError); // no index
}

TEST(DataSetIndex, KeySearchStaysInsideTheRange) {
    DataSet ds(de);
    fillArticles(ds);
    ds.setIndexFieldNames("gruppe;name");
    ds.setRange({1}, {1});
    // Record 1 matches this key but lies outside group 1, so it is not found.
    EXPECT_FALSE(ds.findKey({2, "Birne"}));
    EXPECT_TRUE(ds.findKey({1, "apfel"}));
    EXPECT_EQ(currentId(ds), 2);
}

TEST(DataSetLocate, OptionsAndFieldLists) {
    struct Case {
        const char* fields;
        QVariantList values;
        LocateOptions options;
        int id; // 0: not found
    };
    // Every search starts with the cursor on record 4, yet it finds the first match in record
    // order, so case-insensitive 'APFEL' gives 2 ahead of 3. The options are case-insensitive and
    // partial key, in that order. An empty text matches the null name of 6. Text that does not
    // convert to the field's type just fails to match.
    const Case cases[] = {
        {"name", {"Apfel"}, {}, 3},
        {"name", {"APFEL"}, {}, 0},
        {"name", {"APFEL"}, {true, false}, 2},
        {"name", {"Ap"}, {}, 0},
        {"name", {"ap"}, {true, true}, 2},
        {"name", {"Ap"}, {false, true}, 3},
        {"name", {QVariant()}, {}, 6},
        {"name", {""}, {}, 6},
        {"gruppe;preis", {1, 1.0}, {}, 6},
        {"gruppe;preis", {1, "0,7"}, {}, 3},
        {"seit", {QDate(2024, 2, 1)}, {}, 2},
        {"gruppe", {"keine Zahl"}, {}, 0},
        {"gruppe", {QVariant()}, {}, 7},
    };
    for (const Case& c : cases) {
        DataSet ds(de);
        fillArticles(ds);
        ds.setRecNo(4);
        const bool found = ds.locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.id != 0) << c.fields << " " << c.values.first().toString().toStdString();
        EXPECT_EQ(currentId(ds), c.id != 0 ? c.id : 4) << c.fields;
    }
    DataSet ds(de);
    fillArticles(ds);
    // A field list and a value list of different lengths throw instead of returning false, and so
    // does an unknown field.
    EXPECT_THROW(ds.locate("name;gruppe", {"x"}), DataSetError);
    EXPECT_THROW(ds.locate("fehlt", {"x"}), DataSetError);
}

TEST(DataSetMasterDetail, EntriesFollowTheirGroup) {
    DataSet groups(de);
    groups.setFieldDefs({{"z", FieldType::AutoInc},
                         {"zaehler", FieldType::Integer},
                         {"bezeichnung", FieldType::String, 255}});
    groups.createDataSet();
    groups.appendRecord({QVariant(), 7, "Versand"});
    groups.appendRecord({QVariant(), 9, "Zahlung"});
    groups.appendRecord({QVariant(), 11, "Leer"});
    groups.first();

    DataSet entries(de);
    entries.setFieldDefs({{"zaehler", FieldType::AutoInc},
                          {"gruppe", FieldType::Integer},
                          {"beschreibung", FieldType::String, 80}});
    entries.createDataSet();
    entries.appendRecord({QVariant(), 9, "Wie zahle ich?"});
    entries.appendRecord({QVariant(), 7, "Wie lange dauert es?"});
    entries.appendRecord({QVariant(), 7, "Was kostet es?"});
    entries.setIndexFieldNames("gruppe");
    // The master's 'zaehler' is matched against the detail's index field 'gruppe', not against the
    // detail's own field of the same name.
    entries.setMasterLink(&groups, "zaehler");

    auto titles = [&] {
        QStringList out;
        for (entries.first(); !entries.eof(); entries.next())
            out << entries.fieldByName("beschreibung").asString();
        return out;
    };
    EXPECT_EQ(titles(), QStringList({"Wie lange dauert es?", "Was kostet es?"}));
    groups.next();
    EXPECT_EQ(titles(), QStringList({"Wie zahle ich?"}));
    groups.next();
    EXPECT_TRUE(titles().isEmpty());

    // A new entry gets the group of the master record.
    entries.append();
    EXPECT_EQ(entries.fieldByName("gruppe").asInteger(), 11);
    entries.fieldByName("beschreibung").setAsString("Neu");
    entries.post();
    EXPECT_EQ(titles(), QStringList({"Neu"}));

    // Changing the group number takes its entries out of view.
    groups.edit();
    // Only the master's edit buffer has changed, yet the detail already follows it. Cancel brings
    // the entries back.
    groups.fieldByName("zaehler").setAsInteger(12);
    EXPECT_TRUE(titles().isEmpty());
    groups.cancel();
    EXPECT_EQ(titles(), QStringList({"Neu"}));

    // An emptied or closed master shows no entries. Only unlinking with nullptr lifts the
    // restriction.
    groups.emptyDataSet();
    EXPECT_EQ(entries.recordCount(), 0);
    groups.close();
    EXPECT_EQ(entries.recordCount(), 0);
    entries.setMasterLink(nullptr, QString());
    EXPECT_EQ(entries.recordCount(), 4);
}

TEST(DataSetMasterDetail, DetailOutlivesItsMaster) {
    DataSet entries(de);
    entries.setFieldDefs({{"gruppe", FieldType::Integer}});
    entries.createDataSet();
    entries.appendRecord({1});
    entries.appendRecord({2});
    entries.setIndexFieldNames("gruppe");
    {
        DataSet groups(de);
        groups.setFieldDefs({{"zaehler", FieldType::Integer}});
        groups.createDataSet();
        groups.appendRecord({2});
        groups.first();
        entries.setMasterLink(&groups, "zaehler");
        EXPECT_EQ(entries.recordCount(), 1);
    }
    // Destroying the master unlinks the detail, which then shows all its rows again.
    EXPECT_EQ(entries.master(), nullptr);
    EXPECT_EQ(entries.recordCount(), 2);
}
