/*
 * Implements a data set: a list of field definitions plus records kept in chunked cell blocks,
 * with a cursor, an edit buffer and change notifications. Fields can only be defined while the set
 * is inactive; each gets a storage number, stored fields counting 0, 1, 2, ... and calculated
 * fields -1, -2, .... Records live in reusable slots whose parallel arrays hold a liveness flag, a
 * generation and a sequence number that fixes record order. Editing runs Browse to Edit or Insert
 * into m_buffer, then post() or cancel(); post() runs the before/after hooks around
 * internalPost(). Every row or state change reaches the listeners through notify(), which
 * disableControls() can fold into one later Reset.
 */
#include "core/DataSet.h"

#include "core/DataPacket.h"
#include "core/DataSetFilter.h"
#include "core/DataSetValues.h"

#include <sys/mman.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Wraps a name in single quotes for use inside error messages.
QString quotedName(const QString& name) {
    return u'\'' + name + u'\'';
}

} // namespace

DataSet::DataSet(const LocaleSettings& locale) : m_locale(locale) {}

DataSet::~DataSet() {
    // The owner is going away: no hooks or views any more, an unposted record is dropped,
    // and the file is written as close() would.
    m_listeners.clear();
    // Hooks and listeners are dropped first so that nothing below, close() included, can call back
    // into an owner that is being destroyed.
    beforePost = afterPost = beforeDelete = afterDelete = afterScroll = onNewRecord = onCalcFields =
        nullptr;
    onPostError = nullptr;
    // Each detail forgets this master, recomputes its link and rebuilds its view, so none keeps a
    // pointer to this set after it is gone.
    for (DataSet* detail : m_details) {
        detail->m_master = nullptr;
        detail->m_masterListener = 0;
        detail->m_masterFields.clear();
        detail->computeLink();
        detail->invalidateView();
    }
    m_details.clear();
    // Detaches this set from its own master in the same way.
    if (m_master)
        setMasterLink(nullptr, QString());
    m_buffer.clear();
    m_modified = false;
    // With the buffer dropped and the state back to Browse, close() runs with no record in Edit or
    // Insert.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        m_state = DataSetState::Browse;
    try {
        close();
    } catch (const DataSetError&) {
        // A destructor cannot raise: an owner that must know whether its file was written
        // closes or saves the set itself before letting it go.
    }
}

// ---------------------------------------------------------------------------------------
// Fields

void DataSet::requireInactive(const char* what) const {
    // The message names the refused operation through the phrase passed in what.
    if (isActive())
        throw DataSetError(QStringLiteral("%1 ist bei geöffneter Datenmenge nicht möglich")
                               .arg(QString::fromUtf8(what)));
}

void DataSet::requireActive() const {
    if (!isActive())
        throw DataSetError(
            QStringLiteral("Operation bei einer geschlossenen Datenmenge nicht möglich"));
}

void DataSet::setFieldDefs(const FieldDefs& defs) {
    // The old fields go first so that reusing one of their names does not trip addField's
    // duplicate check.
    requireInactive("Das Ändern der Felder");
    clearFields();
    for (const FieldDef& def : defs)
        addField(def);
}

Field& DataSet::addField(const FieldDef& def) {
    requireInactive("Das Ändern der Felder");
    // Rejects blank names, names FieldNameProblem objects to, names already present (findField
    // ignores case) and stored text fields without a positive size; a calculated text field may
    // have no size.
    if (def.name.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("Ein Feld braucht einen Namen"));
    if (const QString problem = FieldNameProblem(def.name); !problem.isEmpty())
        throw DataSetError(problem);
    if (findField(def.name))
        throw DataSetError(
            QStringLiteral("Feld %1 ist doppelt vorhanden").arg(quotedName(def.name)));
    if (def.type == FieldType::String && def.size <= 0 && !def.calculated)
        throw DataSetError(
            QStringLiteral("Textfeld %1 braucht eine Länge").arg(quotedName(def.name)));
    // The new field's index is the current count; rebuildFieldIndex then renumbers every field and
    // its storage.
    m_fields.push_back(std::unique_ptr<Field>(new Field(this, int(m_fields.size()), def)));
    rebuildFieldIndex();
    return *m_fields.back();
}

void DataSet::clearFields() {
    requireInactive("Das Ändern der Felder");
    m_fields.clear();
    rebuildFieldIndex();
}

// Rebuilds the name map and the storage numbers from the field order; for fields A stored, B
// calculated, C stored, D calculated the numbers are 0, -1, 1, -2, with two columns and two
// calculated fields, and -n-1 turns -1 and -2 back into calculated indexes 0 and 1. Index fields
// and calculated caches refer to old positions, so they are cleared.
void DataSet::rebuildFieldIndex() {
    m_fieldByName.clear();
    m_storage.clear();
    m_columnCount = 0;
    m_calcCount = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& f = *m_fields[i];
        f.m_index = int(i);
        // Keys are lower-cased, and findField lower-cases and trims the name it looks up, so
        // lookups ignore case.
        m_fieldByName.insert(f.name().toLower(), int(i));
        m_storage.push_back(f.isCalculated() ? -(m_calcCount++) - 1 : m_columnCount++);
    }
    m_indexFields.clear();
    m_calcCache.clear();
    m_calcStamp.clear();
}

FieldDefs DataSet::fieldDefs() const {
    FieldDefs defs;
    for (const auto& f : m_fields)
        defs.append(f->def());
    return defs;
}

Field& DataSet::field(int index) const {
    // Unlike findField, an index out of range throws instead of yielding null.
    if (index < 0 || index >= fieldCount())
        throw DataSetError(
            QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(index));
    return *m_fields[size_t(index)];
}

Field& DataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw DataSetError(QStringLiteral("Feld %1 nicht gefunden").arg(quotedName(name)));
    return *f;
}

// Returns null for an unknown name; fieldByName turns that into an error.
Field* DataSet::findField(const QString& name) const {
    const auto it = m_fieldByName.constFind(name.trimmed().toLower());
    return it == m_fieldByName.cend() ? nullptr : m_fields[size_t(*it)].get();
}

QStringList DataSet::fieldNames() const {
    QStringList names;
    for (const auto& f : m_fields)
        names.append(f->name());
    return names;
}

// ---------------------------------------------------------------------------------------
// Storage

RowBlocks::~RowBlocks() {
    destroyRows();
    releaseChunks();
}

void RowBlocks::destroyRows() {
    // Each block was constructed in full by newBlock, kMask+1 rows of m_columns cells, so all of
    // it is destroyed however many rows were in use. The chunks stay and the counters go back to
    // the start so that newBlock reuses them.
    const size_t cells = (kMask + 1) * m_columns;
    for (QVariant* block : m_blocks)
        std::destroy_n(block, cells);
    m_blocks.clear();
    m_rows = 0;
    m_chunkInUse = 0;
    m_usedInChunk = 0;
}

void RowBlocks::releaseChunks() {
    // Each chunk is freed the way newBlock obtained it: unmapped if it came from mmap, otherwise
    // through aligned operator delete.
    for (const Chunk& chunk : m_chunks) {
        if (chunk.mapped)
            munmap(chunk.memory, chunk.bytes);
        else
            ::operator delete(chunk.memory, std::align_val_t(alignof(QVariant)));
    }
    m_chunks.clear();
}

void RowBlocks::reset(int columns) {
    destroyRows();
    const size_t wanted = size_t(std::max(columns, 0));
    // The chunks of a page or a small table are used again; a large table's go back.
    size_t held = 0;
    for (const Chunk& chunk : m_chunks)
        held += chunk.bytes;
    // Chunks cut for another column count are released, and so is more than 4 MiB of held memory.
    if (wanted != m_columns || held > (size_t(4) << 20))
        releaseChunks();
    m_columns = wanted;
}

// Hands out blocks from the current chunk bump-style and moves to the next held chunk when one is
// full, allocating a chunk only when none is left. The n-th new chunk (n counted from 0) holds
// 2^min(n,20) blocks, capped at 32 MiB and never fewer than one: with 64 KiB blocks the chunks
// hold 1, 2, 4, ... up to 512 blocks and stay at 512.
QVariant* RowBlocks::newBlock() {
    const size_t bytes = blockBytes();
    if (m_chunkInUse == 0 || m_usedInChunk + bytes > m_chunks[m_chunkInUse - 1].bytes) {
        if (m_chunkInUse == m_chunks.size()) {
            // 1, 2, 4, ... blocks, at most 32 MiB (and at least one block).
            const size_t blocks = std::max<size_t>(
                1, std::min<size_t>(size_t(1) << std::min<size_t>(m_chunks.size(), 20),
                                    (size_t(32) << 20) / std::max<size_t>(bytes, 1)));
            Chunk chunk{nullptr, blocks * bytes, false};
            // Chunks of 4 MiB or more are tried as anonymous mappings; when mmap fails the aligned
            // heap allocation below is used instead.
            if (chunk.bytes >= (size_t(4) << 20)) {
                void* p = mmap(nullptr, chunk.bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (p != MAP_FAILED) {
                    madvise(p, chunk.bytes, MADV_HUGEPAGE); // a hint; fine if refused
                    chunk.memory = static_cast<char*>(p);
                    chunk.mapped = true;
                }
            }
            if (!chunk.memory)
                chunk.memory = static_cast<char*>(
                    ::operator new(chunk.bytes, std::align_val_t(alignof(QVariant))));
            m_chunks.push_back(chunk);
        }
        ++m_chunkInUse;
        m_usedInChunk = 0;
    }
    auto* block = reinterpret_cast<QVariant*>(m_chunks[m_chunkInUse - 1].memory + m_usedInChunk);
    m_usedInChunk += bytes;
    // Every cell of the block starts as an empty QVariant, which is what destroyRows relies on
    // when it destroys all of them.
    std::uninitialized_value_construct_n(block, (kMask + 1) * m_columns);
    return block;
}

int RowBlocks::addRow() {
    // A new block is needed whenever the row count reaches a multiple of kMask+1.
    if ((m_rows & kMask) == 0)
        m_blocks.push_back(newBlock());
    return int(m_rows++);
}

// Freed slots are reused last-freed first; only a fresh slot grows the cells and the three
// parallel arrays, keeping all of them indexed by slot. The caller sets the sequence number.
int DataSet::allocateSlot() {
    int slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = int(m_live.size());
        m_cells.addRow();
        m_sequence.push_back(0);
        m_generation.push_back(0);
        m_live.push_back(0);
    }
    m_live[size_t(slot)] = 1;
    // The generation changes on every allocation and release, so a reused slot never carries the
    // number of the record it held before.
    m_generation[size_t(slot)] = ++m_generationCounter;
    ++m_liveCount;
    return slot;
}

void DataSet::releaseSlot(int slot) {
    // The cells are emptied so that their values are freed at once; the slot's sequence number is
    // left as it was.
    QVariant* cells = m_cells.row(slot);
    for (int c = 0; c < m_columnCount; ++c)
        cells[c] = QVariant();
    m_live[size_t(slot)] = 0;
    m_generation[size_t(slot)] = ++m_generationCounter;
    m_freeSlots.push_back(slot);
    --m_liveCount;
}

void DataSet::clearRows() {
    // Rows go, but storage memory may stay for reuse, as RowBlocks::reset decides.
    m_cells.reset(m_columnCount);
    m_sequence.clear();
    m_generation.clear();
    m_live.clear();
    m_freeSlots.clear();
    m_liveCount = 0;
    // The first record gets one gap, leaving room to insert before it by halving.
    m_nextSequence = kSequenceGap;
    // A counter of 0 marks a column as not auto-incrementing; each AutoInc column starts at 1.
    m_nextAutoInc.assign(size_t(m_columnCount), 0);
    for (const auto& f : m_fields) {
        if (f->type() == FieldType::AutoInc)
            m_nextAutoInc[size_t(storageOf(f->index()))] = 1;
    }
    m_order.clear();
    m_view.clear();
    // An empty order and view count as valid, so the next append takes the fast path.
    m_orderValid = m_viewValid = true;
    m_current = -1;
    m_position = -1;
    m_buffer.clear();
    m_modified = false;
    m_calcCache.clear();
    m_calcStamp.clear();
    ++m_calcEpoch;
}

// Fills each empty AutoInc column from its counter and moves the counter past any value given.
// With next at 5, a given 9 sets it to 10, a later empty value becomes 10 and leaves 11; a given 3
// leaves it at 5.
void DataSet::assignAutoIncrements(std::vector<QVariant>& values) {
    for (int c = 0; c < m_columnCount; ++c) {
        qint64& next = m_nextAutoInc[size_t(c)];
        if (next == 0)
            continue;
        QVariant& v = values[size_t(c)];
        if (!v.isValid())
            v = QVariant(qlonglong(next++));
        else
            next = std::max<qint64>(next, FieldValues::integerOf(v) + 1);
    }
}

void DataSet::checkRequired(const std::vector<QVariant>& values) const {
    for (const auto& f : m_fields) {
        // AutoInc fields are skipped because both callers fill them only after this check.
        if (!f->isRequired() || f->isCalculated() || f->type() == FieldType::AutoInc)
            continue;
        if (!values[size_t(storageOf(f->index()))].isValid())
            throw DataSetError(
                QStringLiteral("Feld %1 muss einen Wert haben").arg(quotedName(f->name())));
    }
}

// Spaces all records evenly in their current order again: the i-th gets (i+1) gaps and the next
// append n+1 gaps, which restores room for midpoint inserts.
void DataSet::renumberSequence() {
    const std::vector<int> recordSlots = slotsInRecordOrder();
    for (size_t i = 0; i < recordSlots.size(); ++i)
        m_sequence[size_t(recordSlots[i])] = qint64(i + 1) * kSequenceGap;
    m_nextSequence = qint64(recordSlots.size() + 1) * kSequenceGap;
}

// Adds a record directly, with no edit state and no post hooks. Values go to the fields in order,
// calculated fields are skipped, trailing fields stay empty, and each value is converted by
// FieldValues::fromVariant. m_rowWork is a scratch vector reused between calls.
void DataSet::appendRecord(const QVariantList& values) {
    requireActive();
    if (values.size() > fieldCount())
        throw DataSetError(QStringLiteral("Zu viele Werte für die Felder der Datenmenge"));
    std::vector<QVariant>& row = m_rowWork;
    row.assign(size_t(m_columnCount), QVariant());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Field& f = *m_fields[size_t(i)];
        if (!f.isCalculated())
            row[size_t(storageOf(int(i)))] = FieldValues::fromVariant(f.def(), values[i]);
    }
    checkRequired(row);
    assignAutoIncrements(row);
    const int slot = allocateSlot();
    std::move(row.begin(), row.end(), m_cells.row(slot));
    m_sequence[size_t(slot)] = m_nextSequence;
    m_nextSequence += kSequenceGap;
    m_changed = true;
    ++m_calcEpoch;

    // Position code: 0 or more is the visible row the record was added at, -1 means stored but
    // hidden by the filter, -2 means the order must be rebuilt and listeners get a Reset.
    qsizetype position = -2;
    // Appending at the end keeps sequence order only when no index fields sort the records; with
    // every record visible, its row is its place in m_order.
    if (m_indexFields.empty() && m_orderValid) {
        if (allVisible()) {
            position = qsizetype(m_order.size());
            notify(DataSetEvent::AboutToInsertRow, int(position));
            m_order.push_back(slot);
        } else if (m_viewValid) {
            m_order.push_back(slot);
            position = -1;
            if (visible(slot)) {
                position = qsizetype(m_view.size());
                notify(DataSetEvent::AboutToInsertRow, int(position));
                m_view.push_back(slot);
            }
        } else {
            // With the view stale the record cannot be placed, so the code stays at -2.
            m_order.push_back(slot);
        }
    } else {
        invalidateOrder();
    }
    // A set without a current record makes the first visible new record current.
    if (m_current < 0 && position >= 0) {
        m_current = slot;
        m_position = int(position);
        m_bof = true;
        m_eof = false;
    } else if (m_current < 0 && position == -2) {
        // After a rebuild the view may choose a current record of its own.
        ensureView();
        if (m_current >= 0) {
            m_bof = true;
            m_eof = false;
        }
    }
    if (position >= 0)
        notify(DataSetEvent::RowInserted, int(position));
    else if (position == -2)
        notify(DataSetEvent::Reset);
}

// ---------------------------------------------------------------------------------------
// Values

QVariant DataSet::currentValue(int field) const {
    // Inside onCalcFields reads are routed here: calculated fields come from the work vector being
    // filled, stored fields from the buffer or from the slot being calculated.
    const int column = storageOf(field);
    if (m_state == DataSetState::CalcFields && m_calcWork) {
        if (column < 0)
            return (*m_calcWork)[size_t(-column - 1)];
        if (m_calcFromBuffer)
            return m_buffer[size_t(column)];
        return m_calcSlot >= 0 ? cell(m_calcSlot, column) : QVariant();
    }
    const bool editing = m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    if (column < 0) {
        // While editing, calculated values are worked out from the buffer on every read rather
        // than taken from the cache.
        if (editing)
            return calculatedValue(-1, true, -column - 1);
        // The view is brought up to date first, as m_current may refer to a stale order.
        ensureView();
        return m_current >= 0 ? calculatedValue(m_current, false, -column - 1) : QVariant();
    }
    if (editing)
        return m_buffer[size_t(column)];
    if (!isActive())
        return QVariant();
    ensureView();
    return m_current >= 0 ? cell(m_current, column) : QVariant();
}

void DataSet::checkWritable(int field) const {
    const Field& f = *m_fields[size_t(field)];
    // Calculated fields are writable only from inside onCalcFields; stored fields never there, and
    // otherwise only in Edit or Insert.
    if (f.isCalculated()) {
        if (m_state == DataSetState::CalcFields && m_calcWork)
            return;
        throw DataSetError(
            QStringLiteral("Feld %1 kann nicht geändert werden").arg(quotedName(f.name())));
    }
    if (f.isReadOnly() || m_state == DataSetState::CalcFields)
        throw DataSetError(
            QStringLiteral("Feld %1 kann nicht geändert werden").arg(quotedName(f.name())));
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("Datensatz nicht im Bearbeitungs- oder Einfügemodus"));
}

// A calculated value goes into the work vector without marking the record modified or notifying
// anyone. A stored value marks it modified, and the row is -1 while inserting because the new
// record has no row yet.
void DataSet::setCurrentValue(int field, QVariant stored) {
    const int column = storageOf(field);
    if (column < 0) {
        (*m_calcWork)[size_t(-column - 1)] = std::move(stored);
        return;
    }
    m_buffer[size_t(column)] = std::move(stored);
    m_modified = true;
    notify(DataSetEvent::FieldChanged, m_state == DataSetState::Insert ? -1 : m_position, field);
}

QVariant DataSet::rowValue(int slot, int field) const {
    const int column = storageOf(field);
    if (column >= 0)
        return cell(slot, column);
    return calculatedValue(slot, false, -column - 1);
}

// Row values are cached per slot, m_calcCount entries each, and stay valid while the slot's stamp
// equals m_calcEpoch, so one epoch bump drops every cached value. With two calculated fields, slot
// 3's second value sits at index 7. Buffer values are never cached.
QVariant DataSet::calculatedValue(int slot, bool fromBuffer, int calcIndex) const {
    if (!onCalcFields)
        return QVariant();
    if (fromBuffer) {
        std::vector<QVariant> values;
        computeCalculated(-1, true, values);
        return values[size_t(calcIndex)];
    }
    const size_t s = size_t(slot);
    if (m_calcStamp.size() <= s) {
        // The cache grows to cover every slot at once, not only the one asked for.
        m_calcStamp.resize(m_live.size(), 0);
        m_calcCache.resize(m_live.size() * size_t(m_calcCount));
    }
    if (m_calcStamp[s] != m_calcEpoch) {
        std::vector<QVariant> values;
        computeCalculated(slot, false, values);
        std::move(values.begin(), values.end(), m_calcCache.begin() + qsizetype(s) * m_calcCount);
        m_calcStamp[s] = m_calcEpoch;
    }
    return m_calcCache[s * size_t(m_calcCount) + size_t(calcIndex)];
}

// Runs onCalcFields with the state set to CalcFields so the handler's reads and writes are routed
// to out; the state is put back directly, without a StateChanged notification.
void DataSet::computeCalculated(int slot, bool fromBuffer, std::vector<QVariant>& out) const {
    out.assign(size_t(m_calcCount), QVariant());
    if (m_calcWork || !onCalcFields)
        return; // a calculation reading calculated fields of another record gets nothing
    auto* self = const_cast<DataSet*>(this);
    const DataSetState saved = m_state;
    m_calcWork = &out;
    m_calcSlot = slot;
    m_calcFromBuffer = fromBuffer;
    self->m_state = DataSetState::CalcFields;
    try {
        self->onCalcFields(*self);
    } catch (const std::exception&) {
        // A failing lookup leaves the remaining calculated fields empty.
    }
    self->m_state = saved;
    m_calcWork = nullptr;
    m_calcSlot = -1;
    m_calcFromBuffer = false;
}

void DataSet::refreshCalculated() {
    // Bumping the epoch empties the calculated cache, and the Reset makes views read again.
    ++m_calcEpoch;
    notify(DataSetEvent::Reset);
}

// ok separates a row or field out of range from an empty value. Row indexes the visible view, and
// only Edit shows the buffer, because an inserted record has no row.
QVariant DataSet::storedValueAt(int row, int field, bool* ok) const {
    *ok = false;
    if (!isActive() || field < 0 || field >= fieldCount())
        return QVariant();
    const std::vector<int>& rows = view();
    if (row < 0 || size_t(row) >= rows.size())
        return QVariant();
    *ok = true;
    // The record being edited shows its edited values.
    if (row == m_position && m_state == DataSetState::Edit)
        return currentValue(field);
    return rowValue(rows[size_t(row)], field);
}

QVariant DataSet::valueAt(int row, int field) const {
    bool ok = false;
    const QVariant stored = storedValueAt(row, field, &ok);
    // Converts the stored value to the field type's public form, and gives an empty value when ok
    // is false.
    return ok ? FieldValues::toPublic(m_fields[size_t(field)]->type(), stored) : QVariant();
}

QString DataSet::displayTextAt(int row, int field) const {
    bool ok = false;
    const QVariant stored = storedValueAt(row, field, &ok);
    return ok ? m_fields[size_t(field)]->displayTextFor(stored) : QString();
}

// ---------------------------------------------------------------------------------------
// Editing

void DataSet::setState(DataSetState state) {
    // StateChanged goes out only for a real change.
    if (m_state == state)
        return;
    m_state = state;
    notify(DataSetEvent::StateChanged);
}

void DataSet::startNewRecord(bool appendAtEnd) {
    requireActive();
    requireRandomAccess("Das Einfügen");
    // A pending edit is posted or cancelled first, so this may throw from post().
    checkBrowseMode();
    ensureView();
    // The new record goes before the current slot, or at the end when appending.
    m_insertBefore = appendAtEnd ? -1 : m_current;
    m_buffer.assign(size_t(m_columnCount), QVariant());
    if (m_master) {
        // A detail set prefills its index fields with the master's link values, pairing them by
        // position.
        const std::vector<QVariant> key = linkValues();
        for (size_t i = 0; i < key.size() && i < m_indexFields.size(); ++i)
            m_buffer[size_t(storageOf(m_indexFields[i]))] = key[i];
    }
    setState(DataSetState::Insert);
    if (onNewRecord)
        onNewRecord(*this);
    // Values set by onNewRecord do not count as changes, so checkBrowseMode cancels a new record
    // that only holds those defaults.
    m_modified = false;
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::append() {
    startNewRecord(true);
}

void DataSet::insert() {
    startNewRecord(false);
}

void DataSet::edit() {
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // An empty set cannot be edited, so a new record is started instead.
    if (recordCount() == 0) {
        insert();
        return;
    }
    const QVariant* cells = m_cells.row(m_current);
    // The buffer takes a copy of the current record's stored cells.
    m_buffer.assign(cells, cells + m_columnCount);
    m_modified = false;
    setState(DataSetState::Edit);
}

// Order: beforePost, WriteRecord, internalPost, then afterPost only after success. On failure
// onPostError chooses: Retry loops, Abort rethrows the message as a DataSetError built with true,
// and any other answer or no handler rethrows the original error. A handler that ended the record
// makes post return without afterPost.
void DataSet::post() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    DoBeforePost();
    WriteRecord();
    for (;;) {
        // A post-error handler may have finished the record itself.
        if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
            return;
        try {
            internalPost();
            break;
        } catch (const DataSetError& e) {
            const PostErrorAction action =
                onPostError ? onPostError(*this, e) : PostErrorAction::Fail;
            if (action == PostErrorAction::Retry)
                continue;
            if (action == PostErrorAction::Abort)
                throw DataSetError(e.message(), true);
            throw;
        }
    }
    DoAfterPost();
}

// Each Do* method calls its hook only when it is set.
void DataSet::DoBeforePost() {
    if (beforePost)
        beforePost(*this);
}

void DataSet::DoAfterPost() {
    if (afterPost)
        afterPost(*this);
}

void DataSet::DoBeforeDelete() {
    if (beforeDelete)
        beforeDelete(*this);
}

void DataSet::DoAfterDelete() {
    if (afterDelete)
        afterDelete(*this);
}

// Stores the buffer in its slot and places the record. An insert takes a new slot and a sequence
// number; an edit that changes an index field takes the record out of its place first. Listeners
// hear of rows before the final StateChanged.
void DataSet::internalPost() {
    checkRequired(m_buffer);
    ensureView();
    const bool inserting = m_state == DataSetState::Insert;
    int slot = m_current;
    qsizetype oldPosition = -1;
    bool keyChanged = false;
    if (inserting) {
        assignAutoIncrements(m_buffer);
        slot = allocateSlot();
        qint64 sequence = m_nextSequence;
        // Inserting before a record that is still live, with no index order: the new number is the
        // midpoint between that record's predecessor and it. Between 1000 and 1010 it is 1005;
        // before the first record the predecessor counts as two gaps lower.
        if (m_insertBefore >= 0 && m_indexFields.empty() && m_live[size_t(m_insertBefore)]) {
            auto previousOf = [&] {
                const qsizetype p = positionInOrder(m_insertBefore);
                return p > 0 ? m_sequence[size_t(m_order[size_t(p - 1)])]
                             : m_sequence[size_t(m_insertBefore)] - 2 * kSequenceGap;
            };
            qint64 previous = previousOf();
            // Between neighbours 3000 and 3001 there is no midpoint, so all records are renumbered
            // and the predecessor is read again.
            if (m_sequence[size_t(m_insertBefore)] - previous < 2) {
                renumberSequence();
                previous = previousOf();
            }
            sequence = previous + (m_sequence[size_t(m_insertBefore)] - previous) / 2;
        } else {
            m_nextSequence += kSequenceGap;
        }
        m_sequence[size_t(slot)] = sequence;
    } else {
        // A changed value in any index field means the record may sort elsewhere.
        for (int f : m_indexFields) {
            const int column = storageOf(f);
            if (FieldValues::compare(m_fields[size_t(f)]->type(), cell(slot, column),
                                     m_buffer[size_t(column)]) != 0)
                keyChanged = true;
        }
        if (keyChanged) {
            oldPosition = detachSlot(slot);
            if (oldPosition >= 0) {
                // No row shows the edited values while the record is between places.
                m_position = -1;
                notify(DataSetEvent::RowRemoved, int(oldPosition));
            }
        } else {
            oldPosition = m_position;
        }
    }
    // Once the buffer is in the slot, the epoch bump makes calculated values read it afresh.
    std::move(m_buffer.begin(), m_buffer.end(), m_cells.row(slot));
    m_buffer.clear();
    m_modified = false;
    m_changed = true;
    ++m_calcEpoch;

    // Same codes as in appendRecord: 0 or more for the row, -1 when the filter now hides the
    // record, -2 for a full rebuild.
    qsizetype newPosition;
    if (inserting || keyChanged) {
        newPosition = attachSlot(slot);
    } else if (allVisible()) {
        newPosition = oldPosition;
    } else if (!m_viewValid) {
        newPosition = -2;
    } else if (visible(slot)) {
        newPosition = oldPosition;
    } else {
        // The edited record no longer passes the filter, so its row leaves the view.
        notify(DataSetEvent::AboutToRemoveRow, int(oldPosition));
        m_view.erase(m_view.begin() + oldPosition);
        m_position = -1;
        notify(DataSetEvent::RowRemoved, int(oldPosition));
        newPosition = -1;
    }
    // Whether the record's old row has been reported gone already.
    const bool removedTold = !inserting && (keyChanged || newPosition == -1) && oldPosition >= 0;
    // Set directly; the one StateChanged is sent at the end, once row listeners have seen the
    // record in Browse.
    m_state = DataSetState::Browse;
    if (newPosition == -2 || oldPosition == -2) {
        m_current = slot;
        invalidateView();
        ensureView();
        notify(DataSetEvent::Reset);
    } else if (newPosition >= 0) {
        m_current = slot;
        m_position = int(newPosition);
        // RowChanged only for a record that stayed in its row without a removal being reported;
        // otherwise the row counts as newly inserted.
        if (!inserting && !removedTold && oldPosition == newPosition)
            notify(DataSetEvent::RowChanged, int(newPosition));
        else
            notify(DataSetEvent::RowInserted, int(newPosition));
    } else {
        // The record left the visible ones: stay at the neighbour.
        const std::vector<int>& rows = view();
        const int size = int(rows.size());
        // For an edit the old row index now holds the following record; the index is clamped to
        // the last row.
        const int near = !inserting && oldPosition >= 0 ? int(oldPosition) : m_position;
        setCurrentPosition(size == 0 ? -1 : std::clamp(near, 0, size - 1));
    }
    notify(DataSetEvent::StateChanged);
}

// After an insert the cursor is back on its record, so it reports a scroll; after an edit it
// redraws the row with its stored values.
void DataSet::cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const bool inserting = m_state == DataSetState::Insert;
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    if (inserting)
        scrolled();
    else
        notify(DataSetEvent::RowChanged, m_position);
}

// A modified record is posted, which can throw; an unmodified one is cancelled.
void DataSet::checkBrowseMode() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void DataSet::deleteRecord() {
    requireActive();
    requireRandomAccess("Das Löschen");
    // In Insert nothing is stored yet, so deleting only cancels the new record.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // An edit in progress is dropped unposted.
    cancel();
    if (recordCount() == 0)
        throw DataSetError(QStringLiteral("Operation für eine leere Datenmenge nicht möglich"));
    DoBeforeDelete();
    InternalDelete();
    const int position = m_position;
    const int slot = m_current;
    // The slot leaves the order and view before it is freed; -2 means they must be rebuilt.
    const qsizetype removedAt = detachSlot(slot);
    releaseSlot(slot);
    m_changed = true;
    ++m_calcEpoch;
    m_current = -1;
    if (removedAt == -2) {
        m_position = position;
        invalidateView();
        ensureView();
        notify(DataSetEvent::Reset);
    } else {
        const int size = int(view().size());
        // The cursor stays at the same row, which now holds the next record, or moves to the last
        // one.
        setCurrentPosition(size == 0 ? -1 : std::min(position, size - 1));
        notify(DataSetEvent::RowRemoved, position);
    }
    m_bof = m_eof = recordCount() == 0;
    DoAfterDelete();
    scrolled();
}

// ---------------------------------------------------------------------------------------
// Events

int DataSet::addListener(std::function<void(const DataSetEvent&)> listener, DataSetListen listen) {
    // Ids only increase; only WithAboutTo listeners receive the about-to events.
    const int id = m_nextListenerId++;
    m_listeners.push_back({id, listen == DataSetListen::WithAboutTo, std::move(listener)});
    return id;
}

void DataSet::removeListener(int id) {
    // Entries are emptied rather than erased so that a running dispatch loop keeps its indexes;
    // they are erased once no dispatch is running.
    for (auto& entry : m_listeners) {
        if (entry.id == id)
            entry.function = nullptr; // dropped once no notification is running
    }
    if (m_notifying == 0)
        std::erase_if(m_listeners, [](const auto& entry) { return !entry.function; });
}

void DataSet::notify(DataSetEvent::Kind kind, int row, int field) {
    // While controls are disabled, every event except the about-to ones becomes one pending Reset;
    // about-to events are dropped.
    if (m_disableCount > 0) {
        if (kind != DataSetEvent::AboutToInsertRow && kind != DataSetEvent::AboutToRemoveRow)
            m_pendingReset = true;
        return;
    }
    // Resets are decided once the rows have changed; nothing is read between the two.
    if (kind == DataSetEvent::Reset || kind == DataSetEvent::Structure)
        dispatch({DataSetEvent::AboutToReset});
    dispatch({kind, row, field});
}

void DataSet::dispatch(const DataSetEvent& event) {
    // The loop rereads the size, so listeners added during dispatch are called too. Each function
    // is copied first, so a listener that removes itself is not destroyed while it runs.
    const bool aboutTo = event.isAboutTo();
    ++m_notifying;
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].function && (!aboutTo || m_listeners[i].aboutTo)) {
            const auto listener = m_listeners[i].function;
            listener(event);
        }
    }
    if (--m_notifying == 0)
        std::erase_if(m_listeners, [](const auto& entry) { return !entry.function; });
}

void DataSet::scrolled() {
    // The row is -1 while a new record is being inserted.
    notify(DataSetEvent::Scrolled, m_state == DataSetState::Insert ? -1 : m_position);
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::disableControls() {
    // Disabling nests; each call needs one matching enableControls.
    ++m_disableCount;
}

void DataSet::enableControls() {
    // Extra enables at zero are ignored; the last one replays any folded events as a Reset
    // followed by a Scrolled.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_pendingReset) {
        m_pendingReset = false;
        notify(DataSetEvent::Reset);
        notify(DataSetEvent::Scrolled, m_position);
    }
}
