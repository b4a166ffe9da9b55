/*
 * Tests the core behaviour of DataSet under German and English locale settings: field conversion
 * and validation, edit states, automatic numbering, navigation, bookmarks, hook callbacks,
 * listener events, calculated fields, number formats and structure changes. Most tests use fill,
 * which defines a name and number field, creates the set, appends rows without hooks and moves to
 * the first row. names reads every name and returns to a saved bookmark, so the caller's position
 * is kept. Field tests use allTypes; its text field holds ten characters and its 'nr' field is
 * numbered by the set.
 */
#include "core/DataSet.h"
#include "dataset/DataSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

const LocaleSettings de = LocaleSettings::german();
const LocaleSettings en = LocaleSettings::english();

FieldDefs allTypes() {
    return AllFieldTypes(10);
}

// A set of names and numbers; rows are given as (name, number) and appended in order.
void fill(DataSet& ds, const QList<QPair<QString, int>>& rows) {
    ds.setFieldDefs({{"name", FieldType::String, 20}, {"nummer", FieldType::Integer}});
    ds.createDataSet();
    for (const auto& [name, number] : rows)
        ds.appendRecord({name, number});
    ds.first();
}

QStringList names(DataSet& ds) {
    QStringList out;
    const Bookmark mark = ds.bookmark();
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName("name").asString();
    ds.gotoBookmark(mark);
    return out;
}

} // namespace

TEST(DataSetFields, TextOfEachTypeFollowsTheLocale) {
    struct Case {
        const char* field;
        QVariant value;
        const char* german;
        const char* english;
    };
    // Decimal output uses the locale's separator without digit grouping. 'betrag' shows two
    // decimals, so 3.14159 becomes 3,14 or 3.14. Dates and times use the short forms: day first in
    // German, month first with a 12-hour clock in English.
    const Case cases[] = {
        {"text", QString("Straße"), "Straße", "Straße"},
        {"klein", -12, "-12", "-12"},
        {"zahl", 123456, "123456", "123456"},
        {"wort", 65535, "65535", "65535"},
        {"gross", Q_INT64_C(9000000000), "9000000000", "9000000000"},
        {"kurs", 1234.5, "1234,5", "1234.5"},
        {"preis", 12.5, "12,5", "12.5"},
        {"betrag", 3.14159, "3,14", "3.14"},
        {"ja", true, "True", "True"},
        {"tag", QDate(2015, 3, 4), "04.03.2015", "3/4/2015"},
        {"zeit", QTime(14, 5, 9), "14:05:09", "2:05:09 PM"},
        {"wann", QDateTime(QDate(2015, 3, 4), QTime(14, 5, 9)), "04.03.2015 14:05:09",
         "3/4/2015 2:05:09 PM"},
        {"notiz", QString("a\r\nb"), "a\r\nb", "a\r\nb"},
        {"bild", QByteArray("\x01\x02", 2), "\x01\x02", "\x01\x02"},
    };
    for (const LocaleSettings* locale : {&de, &en}) {
        DataSet ds(*locale);
        ds.setFieldDefs(allTypes());
        ds.createDataSet();
        ds.append();
        for (const Case& c : cases) {
            Field& f = ds.fieldByName(c.field);
            f.setValue(c.value);
            const QString expected = QString::fromUtf8(locale == &de ? c.german : c.english);
            EXPECT_EQ(f.asString(), expected) << c.field;
            // The text reads back to the same value.
            f.clear();
            EXPECT_TRUE(f.isNull()) << c.field;
            f.setAsString(expected);
            EXPECT_EQ(f.asString(), expected) << c.field;
        }
        ds.post();
        // Each locale uses a fresh set, so the posted record gets number 1 both times.
        EXPECT_EQ(ds.fieldByName("nr").asInteger(), 1);
    }
}

TEST(DataSetFields, TypedAccess) {
    DataSet ds(de);
    ds.setFieldDefs(allTypes());
    ds.createDataSet();
    ds.append();
    Field& kurs = ds.fieldByName("KURS"); // names ignore letter case
    kurs.setAsFloat(2.5);
    // Converting a float to an integer rounds rather than cuts: 2.5 gives 3, while value() keeps
    // 2.5.
    EXPECT_EQ(kurs.asInteger(), 3);
    EXPECT_EQ(kurs.value(), QVariant(2.5));
    Field& text = ds.fieldByName("text");
    text.setAsString("17");
    EXPECT_EQ(text.asInteger(), 17);
    text.setAsString("Treu");
    EXPECT_TRUE(text.asBoolean());
    Field& wann = ds.fieldByName("wann");
    wann.setAsDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Wall-clock values: the time spec handed in is ignored.
    EXPECT_EQ(wann.asDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // setValue with a string reads ISO date and time text, milliseconds included, whatever the
    // locale.
    wann.setValue(QString("2020-01-02T03:04:05.678"));
    EXPECT_EQ(wann.asDateTime().time(), QTime(3, 4, 5, 678));
    ds.fieldByName("tag").setValue(QString("2015-03-04"));
    EXPECT_EQ(ds.fieldByName("tag").asDateTime(), QDateTime(QDate(2015, 3, 4), QTime(0, 0)));
    // Blanks around numeric text are ignored.
    ds.fieldByName("zahl").setValue(QString(" 42 "));
    EXPECT_EQ(ds.fieldByName("zahl").asInteger(), 42);
    ds.fieldByName("kurs").setValue(QString("0.25")); // typed text is C-locale
    EXPECT_EQ(ds.fieldByName("kurs").asFloat(), 0.25);
    ds.fieldByName("ja").setValue(0);
    EXPECT_FALSE(ds.fieldByName("ja").asBoolean());
}

TEST(DataSetFields, NullsAndEmptyTexts) {
    DataSet ds(de);
    ds.setFieldDefs(allTypes());
    ds.createDataSet();
    ds.append();
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = ds.field(i);
        EXPECT_TRUE(f.isNull()) << f.name().toStdString();
        EXPECT_EQ(f.asString(), "");
        EXPECT_FALSE(f.value().isValid());
    }
    // Null reads as 0 for integers and as an invalid date time.
    EXPECT_EQ(ds.fieldByName("zahl").asInteger(), 0);
    EXPECT_FALSE(ds.fieldByName("wann").asDateTime().isValid());
    // Setting empty or blank text stores null rather than an empty value.
    ds.fieldByName("text").setAsString("");
    EXPECT_TRUE(ds.fieldByName("text").isNull());
    ds.fieldByName("zahl").setAsString("  ");
    EXPECT_TRUE(ds.fieldByName("zahl").isNull());
}

TEST(DataSetFields, ValuesThatDoNotFitAreRefused) {
    DataSet ds(de);
    ds.setFieldDefs(allTypes());
    ds.createDataSet();
    ds.append();
    ds.fieldByName("zahl").setAsInteger(5);
    struct Case {
        const char* field;
        const char* text;
    };
    // Each text is refused as unreadable or out of range for its field: '1,5' for an integer,
    // '1.5' where German expects a comma, 31 February, hour 25.
    const Case cases[] = {{"zahl", "abc"},      {"zahl", "1,5"},        {"klein", "40000"},
                          {"wort", "-1"},       {"zahl", "3000000000"}, {"kurs", "1.5"},
                          {"ja", "vielleicht"}, {"tag", "31.02.2015"},  {"zeit", "25:00"},
                          {"wann", "morgen"}};
    for (const Case& c : cases)
        EXPECT_THROW(ds.fieldByName(c.field).setAsString(c.text), DataSetError) << c.text;
    EXPECT_THROW(ds.fieldByName("zahl").setValue(2.5), DataSetError);
    EXPECT_THROW(ds.fieldByName("kurs").setAsFloat(std::numeric_limits<double>::infinity()),
                 DataSetError);
    EXPECT_THROW(ds.fieldByName("tag").setValue(QDate(10000, 1, 1)), DataSetError);
    // Every refused assignment leaves the earlier value 5 unchanged.
    EXPECT_EQ(ds.fieldByName("zahl").asInteger(), 5);
    EXPECT_THROW(ds.fieldByName("fehlt"), DataSetError);
    EXPECT_EQ(ds.findField("fehlt"), nullptr);
    // Texts longer than the field are cut.
    ds.fieldByName("text").setAsString("1234567890abc");
    EXPECT_EQ(ds.fieldByName("text").asString(), "1234567890");
    // Auto-increment fields are the data set's own.
    EXPECT_THROW(ds.fieldByName("nr").setAsInteger(3), DataSetError);
}

TEST(DataSetStates, AppendInsertEditCancelDelete) {
    DataSet ds(de);
    fill(ds, {{"a", 1}, {"c", 3}});
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // In Browse state field writes are refused, so edit, insert or append must come first.
    EXPECT_THROW(ds.fieldByName("name").setAsString("x"), DataSetError);

    ds.last();
    ds.insert(); // before "c"
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    // While inserting, the new record has no position yet, so recNo is -1. After post it is record
    // 2.
    EXPECT_EQ(ds.recNo(), -1);
    ds.fieldByName("name").setAsString("b");
    ds.post();
    EXPECT_EQ(ds.fieldByName("name").asString(), "b");
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(names(ds), QStringList({"a", "b", "c"}));

    ds.append();
    ds.fieldByName("name").setAsString("d");
    // Cancelling an append discards it and returns to the record that was current before, 'b'.
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("name").asString(), "b");
    EXPECT_EQ(ds.recordCount(), 3);

    ds.edit();
    ds.fieldByName("name").setAsString("B");
    // oldValue gives the stored value while the edit buffer holds the new one.
    EXPECT_EQ(ds.fieldByName("name").oldValue(), QVariant("b"));
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("name").asString(), "b");

    ds.deleteRecord(); // the next record becomes current
    EXPECT_EQ(ds.fieldByName("name").asString(), "c");
    ds.deleteRecord(); // at the end: the previous one
    EXPECT_EQ(ds.fieldByName("name").asString(), "a");
    ds.deleteRecord();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.bof() && ds.eof());
    EXPECT_THROW(ds.deleteRecord(), DataSetError);

    ds.edit(); // on an empty set: insert
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.fieldByName("name").setAsString("neu");
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_TRUE(ds.hasChanges());
}

TEST(DataSetStates, MovingOnPostsModifiedRecordsAndDropsUntouchedNewOnes) {
    DataSet ds(de);
    fill(ds, {{"a", 1}, {"b", 2}});
    ds.edit();
    ds.fieldByName("nummer").setAsInteger(10);
    // Moving away from a modified record posts it, so the value 10 is kept.
    ds.next();
    ds.first();
    EXPECT_EQ(ds.fieldByName("nummer").asInteger(), 10);
    ds.append(); // nothing typed
    // An appended record with nothing typed is dropped when the cursor moves, leaving two rows.
    ds.first();
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST(DataSetStates, AutoIncrementNumbersContinue) {
    DataSet ds(de);
    ds.setFieldDefs({{"z", FieldType::AutoInc}, {"t", FieldType::String, 5}});
    ds.createDataSet();
    for (const char* t : {"a", "b", "c"}) {
        ds.append();
        // The number is assigned on post, not on append.
        EXPECT_TRUE(ds.fieldByName("z").isNull());
        ds.fieldByName("t").setAsString(t);
        ds.post();
    }
    EXPECT_EQ(ds.fieldByName("z").asInteger(), 3);
    // Deleting the record with the highest number, 3, does not free that number: the next record
    // gets 4. An explicit 10 moves the counter on, so the record after it gets 11.
    ds.deleteRecord();
    ds.appendRecord({QVariant(), "d"});
    ds.last();
    EXPECT_EQ(ds.fieldByName("z").asInteger(), 4);
    ds.appendRecord({10, "e"});
    ds.appendRecord({QVariant(), "f"});
    ds.last();
    EXPECT_EQ(ds.fieldByName("z").asInteger(), 11);
}

TEST(DataSetNavigation, EdgesCountsAndPositions) {
    DataSet ds(de);
    fill(ds, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.recNo(), 1);
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    // moveBy returns the steps actually taken. Five forward from 'c' stop after one at 'd' with
    // eof set. Ten back from 'd' make three.
    EXPECT_EQ(ds.moveBy(2), 2);
    EXPECT_FALSE(ds.bof() || ds.eof());
    EXPECT_EQ(ds.fieldByName("name").asString(), "c");
    EXPECT_EQ(ds.moveBy(5), 1);
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.moveBy(-10), -3);
    EXPECT_TRUE(ds.bof());
    ds.setRecNo(3);
    EXPECT_EQ(ds.fieldByName("name").asString(), "c");
    // A record number beyond the end goes to the last record.
    ds.setRecNo(99);
    EXPECT_EQ(ds.recNo(), 4);
    // last() already sets eof, and next() there keeps 'd' current.
    ds.last();
    EXPECT_TRUE(ds.eof());
    ds.next();
    EXPECT_EQ(ds.fieldByName("name").asString(), "d");

    int visited = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++visited;
    EXPECT_EQ(visited, 4);

    DataSet empty(de);
    fill(empty, {});
    EXPECT_TRUE(empty.bof() && empty.eof());
    // An empty set reports recNo -1, moves 0 steps and reads fields as empty text.
    EXPECT_EQ(empty.recNo(), -1);
    EXPECT_EQ(empty.moveBy(1), 0);
    EXPECT_EQ(empty.fieldByName("name").asString(), "");

    DataSet closed(de);
    EXPECT_EQ(closed.recordCount(), 0);
    // A set never created has no records and refuses navigation.
    EXPECT_THROW(closed.first(), DataSetError);
}

TEST(DataSetNavigation, BookmarksFollowTheirRecord) {
    DataSet ds(de);
    fill(ds, {{"c", 3}, {"a", 1}, {"b", 2}});
    // Rows are c, a, b, so record 2 is 'a'.
    ds.setRecNo(2);
    const Bookmark onA = ds.bookmark();
    ds.setIndexFieldNames("name");
    ds.append();
    ds.fieldByName("name").setAsString("0");
    ds.post();
    // Under the name index, with the new '0' first, 'a' is found again and now stands at position
    // 2.
    ASSERT_TRUE(ds.gotoBookmark(onA));
    EXPECT_EQ(ds.fieldByName("name").asString(), "a");
    EXPECT_EQ(ds.recNo(), 2);
    ds.deleteRecord();
    EXPECT_FALSE(ds.bookmarkValid(onA));
    EXPECT_FALSE(ds.gotoBookmark(onA));
    // A record hidden by the filter cannot be reached either.
    ds.first();
    const Bookmark onZero = ds.bookmark();
    ds.setFilter("name <> '0'");
    ds.setFiltered(true);
    EXPECT_FALSE(ds.gotoBookmark(onZero));
}

TEST(DataSetHooks, PostDeleteScrollAndNewRecord) {
    DataSet ds(de);
    fill(ds, {{"a", 1}, {"b", 2}});
    QStringList calls;
    ds.beforePost = [&](DataSet& d) {
        calls << "beforePost";
        if (d.fieldByName("nummer").asInteger() < 0)
            throw DataSetError("negativ");
    };
    ds.afterPost = [&](DataSet&) { calls << "afterPost"; };
    ds.beforeDelete = [&](DataSet& d) {
        calls << "beforeDelete";
        if (d.fieldByName("name").asString() == "a")
            throw DataSetError("a bleibt");
    };
    ds.afterDelete = [&](DataSet&) { calls << "afterDelete"; };
    ds.afterScroll = [&](DataSet& d) { calls << "scroll " + d.fieldByName("name").asString(); };
    ds.onNewRecord = [](DataSet& d) { d.fieldByName("nummer").setAsInteger(99); };

    ds.edit();
    ds.fieldByName("nummer").setAsInteger(-1);
    EXPECT_THROW(ds.post(), DataSetError);
    EXPECT_EQ(ds.state(), DataSetState::Edit); // the record is still being edited
    ds.fieldByName("nummer").setAsInteger(5);
    ds.post();
    // beforeDelete throwing on 'a' cancels the delete, and no afterDelete follows.
    EXPECT_THROW(ds.deleteRecord(), DataSetError);
    EXPECT_EQ(ds.recordCount(), 2);
    ds.next();
    ds.deleteRecord();
    // Traced: the failed post logs only beforePost, and the second post logs both post hooks.
    // Posting fires no scroll. Deleting 'b', the last row, moves to 'a'.
    EXPECT_EQ(calls, QStringList({"beforePost", "beforePost", "afterPost", "beforeDelete",
                                  "scroll b", "beforeDelete", "afterDelete", "scroll a"}));
    ds.append();
    EXPECT_EQ(ds.fieldByName("nummer").asInteger(), 99);
    EXPECT_FALSE(ds.isModified()); // defaults alone do not make a record worth keeping
}

TEST(DataSetHooks, PostErrorDecidesWhatHappens) {
    DataSet ds(de);
    FieldDef required("name", FieldType::String, 10);
    required.required = true;
    ds.setFieldDefs({required, {"nummer", FieldType::Integer}});
    ds.createDataSet();

    // Retry after the handler repaired the record.
    ds.onPostError = [](DataSet& d, const DataSetError& e) {
        EXPECT_EQ(e.message(), "Feld 'name' muss einen Wert haben");
        d.fieldByName("name").setAsString("ersetzt");
        return PostErrorAction::Retry;
    };
    ds.append();
    ds.fieldByName("nummer").setAsInteger(1);
    ds.post();
    EXPECT_EQ(ds.fieldByName("name").asString(), "ersetzt");

    ds.onPostError = [](DataSet&, const DataSetError&) { return PostErrorAction::Abort; };
    ds.append();
    ds.fieldByName("nummer").setAsInteger(2);
    try {
        // With Abort the error is rethrown marked as aborted, and the record stays in Insert.
        ds.post();
        FAIL() << "post went through";
    } catch (const DataSetError& e) {
        EXPECT_TRUE(e.aborted());
    }
    EXPECT_EQ(ds.state(), DataSetState::Insert);

    // Without a handler post throws plainly, and cancel drops the unposted record.
    ds.onPostError = nullptr;
    EXPECT_THROW(ds.post(), DataSetError);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST(DataSetViews, EventsForEditsAndOneResetForBulkWork) {
    DataSet ds(de);
    fill(ds, {{"a", 1}, {"b", 2}});
    std::vector<std::pair<DataSetEvent::Kind, int>> events;
    const int id = ds.addListener([&](const DataSetEvent& e) {
        // State and field events are skipped, so only row events with their 0-based row remain.
        if (e.kind != DataSetEvent::StateChanged && e.kind != DataSetEvent::FieldChanged)
            events.emplace_back(e.kind, e.row);
    });
    ds.last();
    ds.edit();
    ds.fieldByName("nummer").setAsInteger(20);
    ds.post();
    ds.append();
    ds.fieldByName("name").setAsString("c");
    ds.post();
    ds.first();
    ds.deleteRecord();
    using E = DataSetEvent;
    // Traced with two rows: last scrolls to row 1, and posting its edit changes row 1. The posted
    // append inserts row 2 with no separate scroll event. first scrolls to 0, and deleting row 0
    // removes it and scrolls to the new row 0.
    const std::vector<std::pair<E::Kind, int>> expected = {{E::Scrolled, 1},    {E::RowChanged, 1},
                                                           {E::RowInserted, 2}, {E::Scrolled, 0},
                                                           {E::RowRemoved, 0},  {E::Scrolled, 0}};
    EXPECT_EQ(events, expected);

    events.clear();
    // Between disableControls and enableControls no per-row events go out. Enabling sends one
    // Reset with row -1 and a scroll to the current row.
    ds.disableControls();
    for (int i = 0; i < 100; ++i)
        ds.appendRecord({QString("n%1").arg(i), i});
    ds.enableControls();
    EXPECT_EQ(events, (std::vector<std::pair<E::Kind, int>>{{E::Reset, -1}, {E::Scrolled, 0}}));
    EXPECT_EQ(ds.recordCount(), 102);
    // Rows b and c plus the 100 appended give 102. valueAt returns integers as qlonglong and an
    // invalid value beyond the last row.
    EXPECT_EQ(ds.displayTextAt(101, 0), "n99");
    EXPECT_EQ(ds.valueAt(101, 1), QVariant(qlonglong(99)));
    EXPECT_EQ(ds.valueAt(500, 1), QVariant());

    ds.removeListener(id);
    events.clear();
    ds.next();
    EXPECT_TRUE(events.empty());
}

TEST(DataSetViews, BulkAppendFiresNoHooksAndKeepsTheCursor) {
    DataSet ds(de);
    fill(ds, {{"a", 1}});
    int hooks = 0;
    ds.beforePost = ds.afterPost = ds.afterScroll = [&](DataSet&) { ++hooks; };
    ds.appendRecord({"b", 2});
    // A shorter value list leaves the remaining fields null. A value of the wrong type, or too
    // many values, is refused without adding a row.
    ds.appendRecord({"c"});
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(ds.fieldByName("name").asString(), "a");
    ds.last();
    EXPECT_TRUE(ds.fieldByName("nummer").isNull());
    EXPECT_THROW(ds.appendRecord({"d", "x"}), DataSetError);
    EXPECT_THROW(ds.appendRecord({"d", 1, 2}), DataSetError);
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST(DataSetFields, CalculatedFieldsComeFromTheCallback) {
    DataSet ds(de);
    ds.setFieldDefs({{"name", FieldType::String, 20},
                     {"nummer", FieldType::Integer},
                     FieldDef::Calculated("doppelt", FieldType::Integer),
                     FieldDef::Calculated("titel", FieldType::String, 30)});
    int calls = 0;
    // The callback runs for each record. If it throws, fields set before the throw keep their
    // values and later ones stay null, as the second row shows.
    ds.onCalcFields = [&](DataSet& d) {
        ++calls;
        d.fieldByName("doppelt").setAsInteger(d.fieldByName("nummer").asInteger() * 2);
        if (d.fieldByName("name").asString() == "kaputt")
            throw DataSetError("Nachschlagen misslungen");
        d.fieldByName("titel").setAsString(d.fieldByName("name").asString().toUpper());
    };
    ds.createDataSet();
    ds.appendRecord({"a", 2});
    ds.appendRecord({"kaputt", 3});
    ds.first();
    EXPECT_EQ(ds.fieldByName("doppelt").asInteger(), 4);
    EXPECT_EQ(ds.fieldByName("titel").asString(), "A");
    EXPECT_EQ(ds.valueAt(1, 2), QVariant(qlonglong(6)));
    EXPECT_EQ(ds.valueAt(1, 3), QVariant()); // a failing lookup leaves the rest empty
    const int before = calls;
    EXPECT_EQ(ds.fieldByName("titel").asString(), "A");
    EXPECT_EQ(calls, before); // cached until something changes
    ds.edit();
    ds.fieldByName("nummer").setAsInteger(5);
    EXPECT_EQ(ds.fieldByName("doppelt").asInteger(), 10); // from the record being edited
    // A calculated field refuses writes from outside the callback.
    EXPECT_THROW(ds.fieldByName("doppelt").setAsInteger(1), DataSetError);
    ds.post();
    EXPECT_EQ(ds.fieldByName("doppelt").asInteger(), 10);
    // locate can search on a calculated field.
    EXPECT_TRUE(ds.locate("titel", {"A"}));
    // Calculated fields are never stored.
    EXPECT_FALSE(ds.dataPacket().contains("doppelt"));
}

TEST(DataSetFields, NumberFormats) {
    DataSet ds(de);
    ds.setFieldDefs({{"preis", FieldType::Float},
                     {"name", FieldType::String, 10},
                     {"menge", FieldType::Integer}});
    ds.createDataSet();
    // Only numeric fields take the format: the text field keeps an empty format, and a null field
    // pointer is ignored.
    ApplyNumberFormat(&ds.fieldByName("preis"), "#,###,###,##0.00");
    ApplyNumberFormat(&ds.fieldByName("menge"), "#,##0");
    ApplyNumberFormat(&ds.fieldByName("name"), "0.00");
    ApplyNumberFormat(nullptr, "0.00");
    EXPECT_EQ(ds.fieldByName("name").displayFormat(), "");
    ds.append();
    ds.fieldByName("preis").setAsFloat(1234.5);
    ds.fieldByName("menge").setAsInteger(12345);
    EXPECT_EQ(ds.fieldByName("preis").displayText(), "1.234,50");
    EXPECT_EQ(ds.fieldByName("preis").editText(), "1.234,50");
    // The format shapes displayText and editText but not asString.
    EXPECT_EQ(ds.fieldByName("preis").asString(), "1234,5");
    EXPECT_EQ(ds.fieldByName("menge").displayText(), "12.345");
    // setEditText reads the German grouping points back, so 2.345,75 gives 2345.75.
    ds.fieldByName("preis").setEditText("2.345,75");
    EXPECT_EQ(ds.fieldByName("preis").asFloat(), 2345.75);
    // A point that does not group digits is not taken for one.
    EXPECT_THROW(ds.fieldByName("preis").setEditText("1.5"), DataSetError);
}

TEST(DataSetStates, EnsureEdit) {
    DataSet ds(de);
    EXPECT_TRUE(EnsureEdit(ds)); // not browsing: nothing to do
    fill(ds, {{"a", 1}});
    // In Browse state EnsureEdit switches to Edit. In Edit or Insert it leaves the state as it is.
    EXPECT_TRUE(EnsureEdit(ds));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_TRUE(EnsureEdit(ds));
    ds.cancel();
    ds.append();
    EXPECT_TRUE(EnsureEdit(ds));
    EXPECT_EQ(ds.state(), DataSetState::Insert);
}

TEST(DataSetStructure, FieldsChangeOnlyWhileClosed) {
    DataSet ds(de);
    EXPECT_THROW(ds.createDataSet(), DataSetError); // no fields
    EXPECT_THROW(ds.addField({"", FieldType::Integer}), DataSetError);
    ds.addField({"a", FieldType::Integer});
    // Field names must be unique regardless of letter case.
    EXPECT_THROW(ds.addField({"A", FieldType::String, 5}), DataSetError);
    EXPECT_THROW(ds.addField({"b", FieldType::String}), DataSetError); // text without length
    ds.createDataSet();
    // Once created, the set refuses new fields and a second createDataSet until it is closed.
    EXPECT_THROW(ds.addField({"c", FieldType::Integer}), DataSetError);
    EXPECT_THROW(ds.createDataSet(), DataSetError);
    ds.close();
    EXPECT_THROW(ds.open(), DataSetError); // no file name
    // After the refused additions only 'a' remains.
    EXPECT_EQ(ds.fieldNames(), QStringList({"a"}));
}
