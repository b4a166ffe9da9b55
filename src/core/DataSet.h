#pragma once

// An in-memory table with typed fields, the habits of a navigational data set (states,
// cursor, bookmarks, index order, ranges, key search, filter, events) and XML data-packet
// files. Local shop-data files, shop query results and SQL table buffers are all DataSets.
//
//   DataSet ds(ctx.locale);
//   ds.setFieldDefs({{"EMAIL", FieldType::String, 100}, {"html", FieldType::Integer}});
//   ds.createDataSet();                          // empty, open, browsing
//   ds.append();
//   ds.fieldByName("EMAIL").setAsString("a@b.de");
//   ds.post();
//   for (ds.first(); !ds.eof(); ds.next())
//       use(ds.fieldByName("EMAIL").asString(), ds.field(1).asInteger());
//   ds.setIndexFieldNames("EMAIL");
//   if (ds.findKey({"a@b.de"})) ...
//
// Bulk fill (query results): define the fields, createDataSet(), then appendRecord(values)
// per row; it fires no hooks and leaves the cursor alone. Wrap it in disableControls() /
// enableControls() so that views get one reset instead of one event per row.
//
// Files: setFileName() and open() read an XML data packet; close() writes it back when the
// data changed or the file does not exist yet (the destructor closes too, ignoring errors).
//
// Values: value()/setValue() take typed values (numbers, bool, QDate/QTime/QDateTime, QString
// in C-locale or ISO form); asString()/setAsString() use the user's locale (the LocaleSettings
// given to the data set). Null is an invalid QVariant and empty text. Date-time values are
// wall-clock values: the time spec of a value handed in is ignored, values handed out are
// local time.
//
// Errors: operations that fail throw DataSetError (see DataSetTypes.h); searches answer with
// a boolean. Hooks may throw DataSetError: from beforePost or beforeDelete it stops the
// operation.

#include "core/DataSetTypes.h"
#include "core/LocaleSettings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class DataSet;
class FilterExpression;

// The stored rows of a DataSet: a fixed number of values per row, kept in blocks of rows so that
// growing never moves the rows already held (no copy of the whole table, no doubled peak).
// Blocks are cut from chunks that double in size; large chunks are mapped for huge pages, so
// that a large table costs few page faults.
class RowBlocks {
public:
    RowBlocks() = default;
    ~RowBlocks();
    RowBlocks(const RowBlocks&) = delete;
    RowBlocks& operator=(const RowBlocks&) = delete;

    // Drops every row; rows from now on hold `columns` values.
    void reset(int columns);
    // One more row of nulls; answers its number.
    int addRow();
    size_t rowCount() const { return m_rows; }
    QVariant* row(int index) {
        return m_blocks[size_t(index) >> kShift] + (size_t(index) & kMask) * m_columns;
    }
    const QVariant* row(int index) const {
        return m_blocks[size_t(index) >> kShift] + (size_t(index) & kMask) * m_columns;
    }

private:
    static constexpr size_t kShift = 7; // 128 rows a block
    static constexpr size_t kMask = (size_t(1) << kShift) - 1;
    struct Chunk {
        char* memory;
        size_t bytes;
        bool mapped;
    };
    size_t blockBytes() const { return (kMask + 1) * m_columns * sizeof(QVariant); }
    void destroyRows();
    void releaseChunks();
    QVariant* newBlock();

    size_t m_columns = 0;
    size_t m_rows = 0;
    std::vector<QVariant*> m_blocks;
    std::vector<Chunk> m_chunks;
    size_t m_chunkInUse = 0;   // chunks m_blocks were cut from; the last may have room
    size_t m_usedInChunk = 0;  // bytes of m_chunks[m_chunkInUse - 1] given out
};

class Field {
public:
    const QString& name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    int index() const { return m_index; }
    const FieldDef& def() const { return m_def; }
    bool isCalculated() const { return m_def.calculated; }
    bool isRequired() const { return m_def.required; }
    bool isNumeric() const { return IsNumericType(m_def.type); }
    DataSet& dataSet() const { return *m_dataSet; }

    // Auto-increment fields are read-only from the start.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Caption for views; the name unless set.
    QString displayLabel() const { return m_displayLabel.isEmpty() ? name() : m_displayLabel; }
    void setDisplayLabel(const QString& label) { m_displayLabel = label; }
    // Number patterns (LocaleSettings::formatFloat) of numeric fields; empty = plain text.
    const QString& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format) { m_displayFormat = format; }
    const QString& editFormat() const { return m_editFormat; }
    void setEditFormat(const QString& format) { m_editFormat = format; }

    // The value of the current record.
    QVariant value() const;
    void setValue(const QVariant& value);
    bool isNull() const;
    void clear();
    // Locale text: see FieldValues::toText / fromText.
    QString asString() const;
    void setAsString(const QString& text);
    // Null reads as 0, false or an invalid QDateTime.
    qint64 asInteger() const;
    void setAsInteger(qint64 value);
    double asFloat() const;
    void setAsFloat(double value);
    bool asBoolean() const;
    void setAsBoolean(bool value);
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& value);
    // The value before the current edit began (null while inserting).
    QVariant oldValue() const;
    // What a view shows: numbers by the display format, otherwise asString.
    QString displayText() const;
    // What an editor shows and takes back: numbers by the edit format (or the display format);
    // thousands separators typed back are ignored.
    QString editText() const;
    void setEditText(const QString& text);

private:
    friend class DataSet;
    Field(DataSet* dataSet, int index, FieldDef def);
    QString displayTextFor(const QVariant& stored) const;
    QString formatted(const QString& format, const QVariant& stored) const;

    DataSet* m_dataSet;
    int m_index;
    FieldDef m_def;
    bool m_readOnly;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_editFormat;
};

// Sets display and edit format of a numeric field; anything else is left alone.
void ApplyNumberFormat(Field* field, const QString& format);

// A browsing data set is put into edit state (an empty one into insert state); false when
// that fails. In every other state the answer is true.
bool EnsureEdit(DataSet& dataSet);

class DataSet {
public:
    explicit DataSet(const LocaleSettings& locale = LocaleSettings::fromSystem());
    // Tables of the merchandise-management layer derive from it.
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const LocaleSettings& locale() const { return m_locale; }
    void setLocale(const LocaleSettings& locale) { m_locale = locale; }

    // --- Fields. Changing them needs an inactive data set. Field references stay valid
    // until the fields change (loading a file with other fields replaces the stored ones).
    void setFieldDefs(const FieldDefs& defs);
    Field& addField(const FieldDef& def);
    void clearFields();
    FieldDefs fieldDefs() const;
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int index) const;
    Field& fieldByName(const QString& name) const; // throws when there is none
    Field* findField(const QString& name) const;   // letter case ignored
    QStringList fieldNames() const;

    // --- Opening and closing.
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& fileName() const { return m_fileName; }
    // Empty set with the defined fields, opened and browsing.
    void createDataSet();
    // Reads the file named by fileName().
    void open();
    // Posts a modified pending record (or cancels it), saves to fileName() when the data
    // changed or the file does not exist, and closes. The set is closed even when posting or
    // saving fails; the error is raised afterwards.
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    // Replaces fields and rows by the packet in the file; what the set held is dropped, not
    // saved. A damaged or unreadable file raises an error and leaves the set closed and the
    // file untouched.
    void loadFromFile(const QString& path);
    // Writes all rows (whatever the filter and range) in record order; an empty path means
    // fileName(). The file is replaced only once the whole packet is written.
    void saveToFile(const QString& path = QString());
    QByteArray dataPacket();
    // True when rows were changed since the set was opened, loaded or saved.
    bool hasChanges() const { return m_changed; }
    // Deletes all rows.
    void emptyDataSet();

    // Appends one row without state change, hooks or cursor move: values in field order
    // (fewer leave the rest null; entries of calculated fields are ignored), converted like
    // Field::setValue. Auto-increment fields left null are numbered.
    void appendRecord(const QVariantList& values);

    // --- Navigation over the visible records (after range and filter), in index order.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // answers how far it moved
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // 1-based position of the current record; -1 with no record or while inserting.
    int recNo() const;
    void setRecNo(int recNo); // clamped to the records there are
    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark& bookmark) const;
    bool gotoBookmark(const Bookmark& bookmark);

    // --- Editing.
    void append();
    void insert(); // before the current record
    void edit();   // on an empty set: insert
    void post();
    void cancel();
    void deleteRecord();
    // Posts a modified pending record, cancels an unmodified one.
    void checkBrowseMode();
    bool isModified() const { return m_modified; }

    // --- Order, ranges and key search. Index field names are ";"-separated.
    void setIndexFieldNames(const QString& names);
    QString indexFieldNames() const { return m_indexNames; }
    // Restricts the visible records to index keys between start and end (both included);
    // fewer values than index fields leave the other fields open.
    void setRange(const QVariantList& start, const QVariantList& end);
    void cancelRange();
    bool hasRange() const { return m_range.active; }
    // Exact key (or its leading fields) among the visible records; moves there when found.
    bool findKey(const QVariantList& values);
    // Moves to the first record whose key is not below the values (the last when none).
    bool findNearest(const QVariantList& values);
    // First visible record, in order, whose fields (";"-separated) hold the values.
    bool locate(const QString& fieldNames, const QVariantList& values, LocateOptions options = {});

    // --- Filter: comparisons of fields with literals ('text', numbers, TRUE, FALSE, NULL) or
    // fields, =, <>, <, >, <=, >=, LIKE, IS [NOT] NULL, AND, OR, NOT, parentheses; names in
    // brackets may hold blanks. A text literal compared with a number or date field is read
    // by the locale. A faulty text raises an error when the filter is applied.
    void setFilter(const QString& filter);
    const QString& filter() const { return m_filterText; }
    void setFiltered(bool filtered);
    bool isFiltered() const { return m_filtered; }
    void setFilterOptions(FilterOptions options);
    FilterOptions filterOptions() const { return m_filterOptions; }

    // --- Detail following a master: the visible records are those whose leading index
    // fields equal the master's fields (";"-separated) of its current record; a record
    // inserted here gets those values. A null master clears the link.
    void setMasterLink(DataSet* master, const QString& masterFieldNames);
    DataSet* master() const { return m_master; }

    // --- Views.
    int addListener(std::function<void(const DataSetEvent&)> listener,
                    DataSetListen listen = DataSetListen::Changes);
    void removeListener(int id);
    // Nested; while disabled, views hear nothing and get one Reset at the end.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }
    // Value and display text of any visible record without moving the cursor (0-based).
    QVariant valueAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;
    // Recomputes calculated fields the next time they are read.
    void refreshCalculated();

    // --- Hooks: the events of whoever owns the data set (the window or routine that made
    // it), one of each per object. A data set that also writes elsewhere does so in the
    // protected steps below, never through these, so setting a hook -- also through a
    // DataSet& -- cannot replace a write path. Views follow the set through addListener and
    // leave the hooks to the owner.
    std::function<void(DataSet&)> beforePost;
    std::function<void(DataSet&)> afterPost;
    std::function<void(DataSet&)> beforeDelete;
    std::function<void(DataSet&)> afterDelete;
    std::function<void(DataSet&)> afterScroll;
    // Fills default values of a record just appended or inserted.
    std::function<void(DataSet&)> onNewRecord;
    // Sets the calculated fields from the record's other fields; runs in CalcFields state.
    std::function<void(DataSet&)> onCalcFields;
    // Called when the post itself fails (not for errors raised by beforePost).
    std::function<PostErrorAction(DataSet&, const DataSetError&)> onPostError;

protected:
    // --- Forward-only reading, for results too long to hold at once. After createDataSet(),
    // the rows come from `supplier` (fills `row` in field order; false at the end; may throw
    // DataSetError) a page of `pageRows` at a time: moving past the last row held replaces the
    // rows held by the next page. Fields, next(), moveBy() forward, last() (reads through to the
    // end), first() while still on the first row, and editing the current record work as
    // usual; moving backwards, searches, order, ranges, filters, master links, inserting and
    // deleting raise DataSetError. recordCount() answers `totalRows`, the rows of the whole
    // result (when negative: the rows read so far), recNo() the position in it. Needs a set
    // without filter, index order, range or master link; closing or emptying the set ends it.
    using RowSupplier = std::function<bool(QVariantList& row)>;
    void streamRows(RowSupplier supplier, int totalRows, int pageRows = 1000);
    bool isStreamed() const { return m_stream.active; }

    // Steps of post and delete, in this order: DoBeforePost, WriteRecord, the set takes the
    // record, DoAfterPost; DoBeforeDelete, InternalDelete, the set drops the record,
    // DoAfterDelete. Each Do... step runs the hook of its name; an override decides where the
    // hook runs inside it. WriteRecord and InternalDelete carry the change to where the rows
    // come from; raising in any before-step or in them stops the operation.
    virtual void DoBeforePost();
    virtual void WriteRecord() {}
    virtual void DoAfterPost();
    virtual void DoBeforeDelete();
    virtual void InternalDelete() {}
    virtual void DoAfterDelete();

private:
    friend class Field;
    friend class FilterExpression;

    // Gap between the record-order numbers of rows, so that inserted rows fit between.
    static constexpr qint64 kSequenceGap = qint64(1) << 20;

    struct Range {
        bool active = false;
        std::vector<QVariant> start;
        std::vector<QVariant> end;
    };

    // Fields and files.
    void rebuildFieldIndex();
    int storageOf(int field) const { return m_storage[size_t(field)]; }
    void requireInactive(const char* what) const;
    void requireActive() const;
    void adoptPacket(FieldDefs fields, std::vector<QVariant> cells, qsizetype rowCount);
    std::vector<int> resolveFieldList(const QString& names, bool allowCalculated) const;
    void resolveIndexFields();
    void compileFilter();
    void applyFilter(const QString& text, bool filtered, FilterOptions options);

    // Values of the current record and of stored rows (stored form, see DataSetValues.h).
    QVariant currentValue(int field) const;
    void checkWritable(int field) const;
    void setCurrentValue(int field, QVariant stored);
    QVariant rowValue(int slot, int field) const;
    QVariant storedValueAt(int row, int field, bool* ok) const;
    const QVariant& cell(int slot, int column) const { return m_cells.row(slot)[column]; }
    QVariant calculatedValue(int slot, bool fromBuffer, int calcIndex) const;
    void computeCalculated(int slot, bool fromBuffer, std::vector<QVariant>& out) const;
    QVariant convertKeyValue(int field, const QVariant& value) const;
    std::vector<QVariant> keyValues(const QVariantList& values) const;

    // Forward-only reading.
    void requireRandomAccess(const char* what) const;
    void fetchAhead();
    void loadNextPage();
    int streamMoveBy(int distance);

    // Storage.
    int allocateSlot();
    void releaseSlot(int slot);
    void clearRows();
    void assignAutoIncrements(std::vector<QVariant>& values);
    void checkRequired(const std::vector<QVariant>& values) const;
    void renumberSequence();

    // Order and visible records. Positions -1: not visible; -2: not known until rebuilt.
    bool allVisible() const;
    bool lessInOrder(int a, int b) const;
    bool visible(int slot) const;
    bool inRange(int slot, const Range& range) const;
    int compareKey(int slot, const std::vector<QVariant>& key, size_t count) const;
    void invalidateOrder();
    void invalidateView();
    const std::vector<int>& view() const;
    void ensureView() const;
    qsizetype positionInOrder(int slot) const;
    qsizetype positionInView(int slot) const;
    std::vector<int> slotsInRecordOrder() const;
    qsizetype detachSlot(int slot);
    qsizetype attachSlot(int slot);
    void setCurrentPosition(int position) const;
    void resetView();
    bool computeLink();
    void applyMasterLink();
    std::vector<QVariant> linkValues() const;

    // State changes and events.
    void internalPost();
    void notify(DataSetEvent::Kind kind, int row = -1, int field = -1);
    void dispatch(const DataSetEvent& event);
    void scrolled();
    void setState(DataSetState state);
    void startNewRecord(bool appendAtEnd);

    LocaleSettings m_locale;
    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldByName; // lower-case name -> index
    std::vector<int> m_storage;        // field -> stored column, or -(calc index) - 1
    int m_columnCount = 0;
    int m_calcCount = 0;

    DataSetState m_state = DataSetState::Inactive;
    QString m_fileName;
    bool m_changed = false;

    // Rows live in slots; m_cells holds m_columnCount values per slot.
    RowBlocks m_cells;
    std::vector<QVariant> m_rowWork; // appendRecord's row being converted
    std::vector<qint64> m_sequence;  // record order of each slot
    std::vector<quint32> m_generation;
    std::vector<char> m_live;
    std::vector<int> m_freeSlots;
    quint32 m_generationCounter = 0;
    qint64 m_nextSequence = 0;
    int m_liveCount = 0;
    std::vector<qint64> m_nextAutoInc; // per column; 0 for other fields

    // m_order holds all live slots sorted by lessInOrder (index fields, then record order);
    // m_view the visible subset unless every record is visible. Both are rebuilt lazily.
    mutable std::vector<int> m_order;
    mutable std::vector<int> m_view;
    mutable bool m_orderValid = true;
    mutable bool m_viewValid = true;
    mutable int m_current = -1; // slot of the current record
    mutable int m_position = -1;
    bool m_bof = true;
    bool m_eof = true;

    struct Stream {
        bool active = false;
        RowSupplier supplier; // empty once the result is read to its end
        QVariantList ahead;   // the row after the rows held
        bool haveAhead = false;
        int total = -1;
        int pageRows = 0;
        int base = 0; // rows dropped before the rows held
    };
    Stream m_stream;

    // The record being edited or inserted.
    std::vector<QVariant> m_buffer;
    bool m_modified = false;
    int m_insertBefore = -1; // slot, or -1 to append

    // Index, range, filter, master link.
    QString m_indexNames;
    std::vector<int> m_indexFields;
    Range m_range;
    Range m_linkRange;
    bool m_linkEmpty = false; // the master has no record: nothing is visible
    QString m_filterText;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    std::unique_ptr<FilterExpression> m_filterExpression;
    DataSet* m_master = nullptr;
    QStringList m_masterFields;
    int m_masterListener = 0;
    std::vector<DataSet*> m_details;

    // Calculated fields: cached per slot until any change.
    mutable std::vector<QVariant> m_calcCache;
    mutable std::vector<quint64> m_calcStamp;
    quint64 m_calcEpoch = 1;
    mutable std::vector<QVariant>* m_calcWork = nullptr;
    mutable int m_calcSlot = -1;
    mutable bool m_calcFromBuffer = false;

    // Views.
    struct Listener {
        int id;
        bool aboutTo;
        std::function<void(const DataSetEvent&)> function;
    };
    std::vector<Listener> m_listeners;
    int m_nextListenerId = 1;
    int m_notifying = 0;
    int m_disableCount = 0;
    bool m_pendingReset = false;
};
