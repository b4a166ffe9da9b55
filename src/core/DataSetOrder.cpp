// Order, visible records, navigation, ranges, searches, filter and the master link of
// DataSet.

#include "core/DataSet.h"

#include "core/DataSetFilter.h"
#include "core/DataSetValues.h"

#include <algorithm>

namespace {

// Splits on semicolons, trims, and drops empty parts: "A; ;B" gives A and B, and an empty string
// gives an empty list.
QStringList splitNames(const QString& names) {
    QStringList out;
    for (const QString& part : names.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Order and visible records

bool DataSet::allVisible() const {
    // True when no link, range or compiled filter can hide a record; then m_order serves as the
    // view and m_view stays empty. Filtering on with no expression counts as all visible.
    return !m_linkEmpty && !m_linkRange.active && !m_range.active &&
           !(m_filtered && m_filterExpression);
}

// Compares index fields in turn by their field type; ties fall back to m_sequence, so records
// equal on every index field, or all records with no index, keep sequence order.
bool DataSet::lessInOrder(int a, int b) const {
    for (int f : m_indexFields) {
        const int column = storageOf(f);
        const int c =
            FieldValues::compare(m_fields[size_t(f)]->type(), cell(a, column), cell(b, column));
        if (c != 0)
            return c < 0;
    }
    return m_sequence[size_t(a)] < m_sequence[size_t(b)];
}

// Only the first count index fields are compared, so a short key acts as a prefix: one value
// matches every record whose first index field equals it. The sign is slot against key.
int DataSet::compareKey(int slot, const std::vector<QVariant>& key, size_t count) const {
    for (size_t i = 0; i < count && i < m_indexFields.size(); ++i) {
        const int f = m_indexFields[i];
        const int c =
            FieldValues::compare(m_fields[size_t(f)]->type(), cell(slot, storageOf(f)), key[i]);
        if (c != 0)
            return c;
    }
    return 0;
}

// Both bounds are inclusive prefixes: with index (A, B), start [1] and end [3] take every record
// with A from 1 to 3 whatever B is. An empty bound compares as 0 and so is open.
bool DataSet::inRange(int slot, const Range& range) const {
    return compareKey(slot, range.start, range.start.size()) >= 0 &&
           compareKey(slot, range.end, range.end.size()) <= 0;
}

// An empty link hides everything; otherwise the link range, the user's range and the filter must
// all pass.
bool DataSet::visible(int slot) const {
    if (m_linkEmpty)
        return false;
    if (m_linkRange.active && !inRange(slot, m_linkRange))
        return false;
    if (m_range.active && !inRange(slot, m_range))
        return false;
    if (m_filtered && m_filterExpression && !m_filterExpression->matches(*this, slot))
        return false;
    return true;
}

void DataSet::invalidateOrder() {
    // A new order always needs a new view, which is built from it.
    m_orderValid = false;
    m_viewValid = false;
}

void DataSet::invalidateView() {
    m_viewValid = false;
}

const std::vector<int>& DataSet::view() const {
    ensureView();
    // With everything visible, m_order is returned directly instead of a copy.
    return allVisible() ? m_order : m_view;
}

// Rebuilds lazily from const accessors. The order is all live slots sorted by lessInOrder; the
// view keeps only visible slots in that order, so it stays sorted for the binary searches in
// positionInView and attachSlot.
void DataSet::ensureView() const {
    if (m_orderValid && m_viewValid)
        return;
    if (!m_orderValid) {
        m_order.clear();
        m_order.reserve(size_t(m_liveCount));
        for (size_t s = 0; s < m_live.size(); ++s) {
            if (m_live[s])
                m_order.push_back(int(s));
        }
        std::sort(m_order.begin(), m_order.end(),
                  [this](int a, int b) { return lessInOrder(a, b); });
        m_orderValid = true;
    }
    m_view.clear();
    if (!allVisible()) {
        for (int slot : m_order) {
            if (visible(slot))
                m_view.push_back(slot);
        }
    }
    m_viewValid = true;
    // Keep the cursor on its record; when it is gone, on the record now at its place.
    const std::vector<int>& rows = allVisible() ? m_order : m_view;
    const int size = int(rows.size());
    if (size == 0) {
        m_current = -1;
        m_position = -1;
        return;
    }
    if (m_current >= 0) {
        const auto it = std::find(rows.begin(), rows.end(), m_current);
        if (it != rows.end()) {
            m_position = int(it - rows.begin());
            return;
        }
    }
    // Example: the record at position 5 is gone and 3 rows remain, so position becomes 2 and
    // current rows[2]; with no cursor yet, -1 clamps to the first record.
    m_position = std::clamp(m_position, 0, size - 1);
    m_current = rows[size_t(m_position)];
}

// Binary search by the slot's current values; -1 when the slot is not in the order.
qsizetype DataSet::positionInOrder(int slot) const {
    ensureView();
    const auto it = std::lower_bound(m_order.begin(), m_order.end(), slot,
                                     [this](int a, int b) { return lessInOrder(a, b); });
    return it != m_order.end() && *it == slot ? qsizetype(it - m_order.begin()) : -1;
}

qsizetype DataSet::positionInView(int slot) const {
    const std::vector<int>& rows = view();
    const auto it = std::lower_bound(rows.begin(), rows.end(), slot,
                                     [this](int a, int b) { return lessInOrder(a, b); });
    return it != rows.end() && *it == slot ? qsizetype(it - rows.begin()) : -1;
}

// With no index, m_order is already in sequence order; otherwise live slots are re-sorted by
// m_sequence. Hidden records are included either way.
std::vector<int> DataSet::slotsInRecordOrder() const {
    if (m_indexFields.empty()) {
        ensureView();
        return m_order;
    }
    std::vector<int> recordSlots;
    recordSlots.reserve(size_t(m_liveCount));
    for (size_t s = 0; s < m_live.size(); ++s) {
        if (m_live[s])
            recordSlots.push_back(int(s));
    }
    std::sort(recordSlots.begin(), recordSlots.end(),
              [this](int a, int b) { return m_sequence[size_t(a)] < m_sequence[size_t(b)]; });
    return recordSlots;
}

// Must run while the slot still has the values it was sorted by, since it is found by binary
// search. Returns -2 when the caches are stale and nothing was notified, -1 when it was not
// visible, else the announced position.
qsizetype DataSet::detachSlot(int slot) {
    if (!m_orderValid || !m_viewValid)
        return -2;
    qsizetype position = -1;
    const bool all = allVisible();
    if (!all) {
        position = positionInView(slot);
        if (position >= 0) {
            // Announced before the erase so listeners still see the old row count.
            notify(DataSetEvent::AboutToRemoveRow, int(position));
            m_view.erase(m_view.begin() + position);
        }
    }
    const auto it = std::lower_bound(m_order.begin(), m_order.end(), slot,
                                     [this](int a, int b) { return lessInOrder(a, b); });
    if (it != m_order.end() && *it == slot) {
        if (all) {
            position = qsizetype(it - m_order.begin());
            notify(DataSetEvent::AboutToRemoveRow, int(position));
        }
        m_order.erase(it);
    }
    return position;
}

// Inserts the slot at its sorted place in the order, and in the view only if visible. Example:
// view [a, c] with b sorting between them announces AboutToInsertRow at 1. Returns -2 on stale
// caches and -1 when hidden.
qsizetype DataSet::attachSlot(int slot) {
    if (!m_orderValid || !m_viewValid)
        return -2;
    auto less = [this](int a, int b) { return lessInOrder(a, b); };
    const auto it = std::lower_bound(m_order.begin(), m_order.end(), slot, less);
    const qsizetype orderPosition = qsizetype(it - m_order.begin());
    if (allVisible()) {
        notify(DataSetEvent::AboutToInsertRow, int(orderPosition));
        m_order.insert(it, slot);
        return orderPosition;
    }
    m_order.insert(it, slot);
    if (!visible(slot))
        return -1;
    const auto vit = std::lower_bound(m_view.begin(), m_view.end(), slot, less);
    const qsizetype position = qsizetype(vit - m_view.begin());
    notify(DataSetEvent::AboutToInsertRow, int(position));
    m_view.insert(vit, slot);
    return position;
}

void DataSet::setCurrentPosition(int position) const {
    const std::vector<int>& rows = view();
    // A position of -1 or past the end leaves no current record.
    m_position = position;
    m_current = position >= 0 && size_t(position) < rows.size() ? rows[size_t(position)] : -1;
}

void DataSet::resetView() {
    invalidateView();
    ensureView();
    // Only Reset is sent; callers that also move the cursor send Scrolled themselves.
    notify(DataSetEvent::Reset);
}

// ---------------------------------------------------------------------------------------
// Navigation

void DataSet::first() {
    requireActive();
    checkBrowseMode();
    // A stream can be read forward only, so going back needs random access once it has left its
    // first record.
    if (m_stream.base > 0 || m_position > 0)
        requireRandomAccess("Das Zurückgehen zum ersten Datensatz");
    const bool empty = view().empty();
    setCurrentPosition(empty ? -1 : 0);
    m_bof = true;
    m_eof = empty;
    scrolled();
}

void DataSet::last() {
    requireActive();
    checkBrowseMode();
    // Every remaining page is loaded so the last row is the true end.
    while (m_stream.haveAhead)
        loadNextPage();
    const int size = int(view().size());
    setCurrentPosition(size - 1);
    m_eof = true;
    m_bof = size == 0;
    scrolled();
}

void DataSet::next() {
    moveBy(1);
}

void DataSet::prior() {
    moveBy(-1);
}

int DataSet::moveBy(int distance) {
    requireActive();
    checkBrowseMode();
    if (m_stream.active)
        return streamMoveBy(distance);
    const int size = int(view().size());
    if (size == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    if (distance == 0)
        return 0;
    // Widened to qint64 so a large distance cannot overflow. Example: position 3 of 5 with
    // distance 10 wants 13, lands on 4, moves 1 and sets eof; distance -10 lands on 0 and sets
    // bof.
    const qint64 wanted = qint64(m_position) + distance;
    const int target = int(std::clamp<qint64>(wanted, 0, size - 1));
    const int moved = target - m_position;
    m_bof = wanted < 0;
    m_eof = wanted >= size;
    // Scrolled is sent only when the cursor really moved.
    if (moved != 0) {
        setCurrentPosition(target);
        scrolled();
    }
    return moved;
}

int DataSet::recordCount() const {
    if (!isActive())
        return 0;
    if (m_stream.active)
        return m_stream.total >= 0 ? m_stream.total : m_stream.base + int(view().size());
    return int(view().size());
}

int DataSet::recNo() const {
    if (!isActive() || m_state == DataSetState::Insert)
        return -1;
    ensureView();
    // Counts from 1, offset by the stream's base; -1 with no current record or in Insert state.
    return m_position >= 0 ? m_stream.base + m_position + 1 : -1;
}

void DataSet::setRecNo(int recNo) {
    requireActive();
    checkBrowseMode();
    if (m_stream.active) {
        // Example: base 100 and position 4 is record 105, so setRecNo(110) moves 5 forward; values
        // below 1 count as 1.
        const int current = m_stream.base + std::max(m_position, 0) + 1;
        streamMoveBy(std::max(recNo, 1) - current);
        return;
    }
    const int size = int(view().size());
    if (size == 0)
        return;
    // Clamped to 1..size: 0 goes to the first record, 9999 to the last.
    setCurrentPosition(std::clamp(recNo, 1, size) - 1);
    m_bof = m_eof = false;
    scrolled();
}

Bookmark DataSet::bookmark() const {
    if (!isActive() || m_state == DataSetState::Insert)
        return Bookmark();
    ensureView();
    if (m_current < 0)
        return Bookmark();
    // The generation lets a bookmark fail once its slot is reused by another record.
    return Bookmark{m_current, m_generation[size_t(m_current)]};
}

bool DataSet::bookmarkValid(const Bookmark& bookmark) const {
    const size_t s = size_t(bookmark.slot);
    // Valid only if the slot is still live, holds the same generation and passes the current link,
    // range and filter.
    return isActive() && bookmark.slot >= 0 && s < m_live.size() && m_live[s] &&
           m_generation[s] == bookmark.generation && visible(bookmark.slot);
}

bool DataSet::gotoBookmark(const Bookmark& bookmark) {
    requireActive();
    checkBrowseMode();
    if (!bookmarkValid(bookmark))
        return false;
    setCurrentPosition(int(positionInView(bookmark.slot)));
    m_bof = m_eof = false;
    scrolled();
    return true;
}

// ---------------------------------------------------------------------------------------
// Index, ranges, searches

std::vector<int> DataSet::resolveFieldList(const QString& names, bool allowCalculated) const {
    // Keeps the given order and any duplicates; calculated fields throw unless the caller allows
    // them, as locate does.
    std::vector<int> fields;
    for (const QString& name : splitNames(names)) {
        const Field& f = fieldByName(name);
        if (f.isCalculated() && !allowCalculated)
            throw DataSetError(
                QStringLiteral("Berechnetes Feld '%1' kann nicht im Index stehen").arg(f.name()));
        fields.push_back(f.index());
    }
    return fields;
}

void DataSet::resolveIndexFields() {
    m_indexFields = resolveFieldList(m_indexNames, false);
}

void DataSet::setIndexFieldNames(const QString& names) {
    // While inactive the names are only stored and the range dropped; they are resolved later.
    if (!isActive()) {
        m_indexNames = names;
        m_range = Range();
        return;
    }
    if (!names.trimmed().isEmpty())
        requireRandomAccess("Eine Sortierung");
    // Resolved before checkBrowseMode and before any member changes, so a bad name leaves the set
    // as it was.
    std::vector<int> fields = resolveFieldList(names, false);
    checkBrowseMode();
    m_indexNames = names;
    m_indexFields = std::move(fields);
    // A range belongs to the old index fields, and the link key is built from them, so both are
    // redone.
    m_range = Range();
    computeLink();
    invalidateOrder();
    ensureView();
    notify(DataSetEvent::Reset);
    notify(DataSetEvent::Scrolled, m_position);
}

QVariant DataSet::convertKeyValue(int field, const QVariant& value) const {
    const FieldDef& def = m_fields[size_t(field)]->def();
    try {
        // Strings that fail direct conversion are read as text in the set's locale; other failures
        // are rethrown.
        return FieldValues::fromVariant(def, value);
    } catch (const DataSetError&) {
        if (value.metaType().id() != QMetaType::QString)
            throw;
        return FieldValues::fromText(def, value.toString(), m_locale);
    }
}

std::vector<QVariant> DataSet::keyValues(const QVariantList& values) const {
    if (m_indexFields.empty())
        throw DataSetError(QStringLiteral("Kein Index für die Datenmenge gesetzt"));
    // Fewer values than index fields are allowed and form a prefix key; more throw.
    if (size_t(values.size()) > m_indexFields.size())
        throw DataSetError(QStringLiteral("Mehr Schlüsselwerte als Indexfelder"));
    std::vector<QVariant> key;
    for (qsizetype i = 0; i < values.size(); ++i)
        key.push_back(convertKeyValue(m_indexFields[size_t(i)], values[i]));
    return key;
}

void DataSet::setRange(const QVariantList& start, const QVariantList& end) {
    requireActive();
    requireRandomAccess("Ein Bereich");
    // Keys are converted before checkBrowseMode, so a bad value changes nothing.
    Range range{true, keyValues(start), keyValues(end)};
    checkBrowseMode();
    m_range = std::move(range);
    invalidateView();
    ensureView();
    notify(DataSetEvent::Reset);
    first();
}

void DataSet::cancelRange() {
    if (!m_range.active)
        return;
    if (!isActive()) {
        m_range = Range();
        return;
    }
    checkBrowseMode();
    m_range = Range();
    resetView();
    notify(DataSetEvent::Scrolled, m_position);
}

bool DataSet::findKey(const QVariantList& values) {
    requireActive();
    requireRandomAccess("Die Suche");
    const std::vector<QVariant> key = keyValues(values);
    checkBrowseMode();
    const std::vector<int>& rows = view();
    // The view is sorted by the index fields, so binary search with a prefix compare lands on the
    // first row not below the key; the dummy 0 is never read. Example: key B over A, B, B, C lands
    // on the first B.
    const auto it = std::lower_bound(rows.begin(), rows.end(), 0, [&](int slot, int) {
        return compareKey(slot, key, key.size()) < 0;
    });
    if (it == rows.end() || compareKey(*it, key, key.size()) != 0)
        return false;
    setCurrentPosition(int(it - rows.begin()));
    m_bof = m_eof = false;
    scrolled();
    return true;
}

bool DataSet::findNearest(const QVariantList& values) {
    requireActive();
    requireRandomAccess("Die Suche");
    const std::vector<QVariant> key = keyValues(values);
    checkBrowseMode();
    const std::vector<int>& rows = view();
    if (rows.empty())
        return false;
    const auto it = std::lower_bound(rows.begin(), rows.end(), 0, [&](int slot, int) {
        return compareKey(slot, key, key.size()) < 0;
    });
    const bool found = it != rows.end();
    // With every row below the key, the cursor goes to the last row but false is returned: key D
    // over A, B, C lands on C.
    setCurrentPosition(found ? int(it - rows.begin()) : int(rows.size()) - 1);
    m_bof = m_eof = false;
    scrolled();
    return found;
}

bool DataSet::locate(const QString& fieldNames, const QVariantList& values, LocateOptions options) {
    requireActive();
    requireRandomAccess("Die Suche");
    const std::vector<int> fields = resolveFieldList(fieldNames, true);
    if (fields.empty() || size_t(values.size()) != fields.size())
        throw DataSetError(QStringLiteral("Die Anzahl der Suchwerte passt nicht zu den Feldern"));
    checkBrowseMode();
    // Text fields are compared as text; other values are converted to their field first.
    std::vector<QVariant> wanted;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = *m_fields[size_t(fields[i])];
        const QVariant& v = values[qsizetype(i)];
        if (IsTextType(f.type())) {
            const QString text = v.isValid() ? v.toString() : QString();
            wanted.push_back(text.isEmpty() ? QVariant() : QVariant(text));
            continue;
        }
        try {
            wanted.push_back(convertKeyValue(f.index(), v));
        } catch (const DataSetError&) {
            // Here the cursor stays where it was.
            return false; // such a value cannot be in this field
        }
    }
    const Qt::CaseSensitivity cs =
        options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const std::vector<int>& rows = view();
    // A linear scan of the view; the first matching row wins. A null value matches only null, and
    // empty search text counts as null.
    for (size_t r = 0; r < rows.size(); ++r) {
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const Field& f = *m_fields[size_t(fields[i])];
            const QVariant value = rowValue(rows[r], f.index());
            if (!wanted[i].isValid() || !value.isValid()) {
                match = !wanted[i].isValid() && !value.isValid();
            } else if (IsTextType(f.type())) {
                const QString& text = FieldValues::textOf(value);
                const QString& needle = FieldValues::textOf(wanted[i]);
                match = options.partialKey ? text.startsWith(needle, cs)
                                           : text.compare(needle, cs) == 0;
            } else {
                match = FieldValues::compare(f.type(), value, wanted[i]) == 0;
            }
        }
        if (match) {
            setCurrentPosition(int(r));
            m_bof = m_eof = false;
            scrolled();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Filter

void DataSet::compileFilter() {
    m_filterExpression.reset();
    // Rebuilds the expression from the stored text against the current fields; no expression when
    // filtering is off or the text is blank.
    if (m_filtered && !m_filterText.trimmed().isEmpty())
        m_filterExpression =
            std::make_unique<FilterExpression>(m_filterText, *this, m_filterOptions);
}

void DataSet::applyFilter(const QString& text, bool filtered, FilterOptions options) {
    std::unique_ptr<FilterExpression> expression;
    if (filtered && !text.trimmed().isEmpty())
        requireRandomAccess("Ein Filter");
    // Compiled before any member changes, so a faulty text throws and the old filter stays. While
    // inactive, the text is only stored.
    if (isActive() && filtered && !text.trimmed().isEmpty())
        expression = std::make_unique<FilterExpression>(text, *this, options);
    if (isActive())
        checkBrowseMode();
    m_filterText = text;
    m_filtered = filtered;
    m_filterOptions = options;
    m_filterExpression = std::move(expression);
    if (!isActive())
        return;
    resetView();
    first();
}

void DataSet::setFilter(const QString& filter) {
    // Each setter applies only on a real change; setFilterOptions compares just these two flags.
    if (filter != m_filterText)
        applyFilter(filter, m_filtered, m_filterOptions);
}

void DataSet::setFiltered(bool filtered) {
    if (filtered != m_filtered)
        applyFilter(m_filterText, filtered, m_filterOptions);
}

void DataSet::setFilterOptions(FilterOptions options) {
    if (options.caseInsensitive != m_filterOptions.caseInsensitive ||
        options.noPartialCompare != m_filterOptions.noPartialCompare)
        applyFilter(m_filterText, m_filtered, options);
}

// ---------------------------------------------------------------------------------------
// Master link

void DataSet::setMasterLink(DataSet* master, const QString& masterFieldNames) {
    if (master == this)
        throw DataSetError(QStringLiteral("Eine Datenmenge kann nicht ihr eigener Master sein"));
    if (master)
        requireRandomAccess("Ein Master");
    // The old master is unsubscribed and drops this set from its details before the new link is
    // made.
    if (m_master) {
        m_master->removeListener(m_masterListener);
        std::erase(m_master->m_details, this);
    }
    m_master = master;
    m_masterFields = splitNames(masterFieldNames);
    m_masterListener = 0;
    if (m_master) {
        m_master->m_details.push_back(this);
        m_masterListener = m_master->addListener([this](const DataSetEvent& event) {
            // State changes and changes to fields outside the link (names compared
            // case-insensitively) leave the link key unchanged and are ignored.
            if (event.kind == DataSetEvent::StateChanged)
                return;
            if (event.kind == DataSetEvent::FieldChanged &&
                !m_masterFields.contains(m_master->field(event.field).name(), Qt::CaseInsensitive))
                return;
            applyMasterLink();
        });
    }
    applyMasterLink();
}

std::vector<QVariant> DataSet::linkValues() const {
    std::vector<QVariant> key;
    if (!m_master || !m_master->isActive())
        return key;
    // Master fields pair with index fields by position up to the shorter list; each master value
    // is converted to the detail field, which may throw.
    for (size_t i = 0; i < size_t(m_masterFields.size()) && i < m_indexFields.size(); ++i) {
        const Field& source = m_master->fieldByName(m_masterFields[qsizetype(i)]);
        const QVariant value =
            FieldValues::toPublic(source.type(), m_master->currentValue(source.index()));
        key.push_back(FieldValues::fromVariant(m_fields[size_t(m_indexFields[i])]->def(), value));
    }
    return key;
}

// An empty link hides every record: no active master record or no index. Returns whether anything
// changed; only start is compared, as start and end are the same key.
bool DataSet::computeLink() {
    Range link;
    bool empty = false;
    if (m_master) {
        const bool masterHasRecord =
            m_master->isActive() &&
            (m_master->state() == DataSetState::Insert || m_master->state() == DataSetState::Edit ||
             m_master->recordCount() > 0);
        if (!masterHasRecord || m_indexFields.empty()) {
            empty = true;
        } else {
            try {
                std::vector<QVariant> key = linkValues();
                link = Range{true, key, key};
            } catch (const DataSetError&) {
                empty = true; // master fields missing or of another kind
            }
        }
    }
    const bool changed = empty != m_linkEmpty || link.active != m_linkRange.active ||
                         link.start != m_linkRange.start;
    m_linkRange = std::move(link);
    m_linkEmpty = empty;
    return changed;
}

void DataSet::applyMasterLink() {
    if (!isActive()) {
        computeLink();
        return;
    }
    if (!computeLink())
        return;
    try {
        // If the detail cannot leave its edit state, its pending change is cancelled so the link
        // can still move.
        checkBrowseMode();
    } catch (const DataSetError&) {
        cancel();
    }
    invalidateView();
    // After a master move the detail starts on its first linked record.
    setCurrentPosition(view().empty() ? -1 : 0);
    m_bof = true;
    m_eof = recordCount() == 0;
    notify(DataSetEvent::Reset);
    scrolled();
}
