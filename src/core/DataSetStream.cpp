// Forward-only reading of DataSet: a page of rows held at a time.

#include "core/DataSet.h"

void DataSet::requireRandomAccess(const char* what) const {
    if (m_stream.active)
        throw DataSetError(QStringLiteral("%1 ist nicht möglich: die Datenmenge wird nur vorwärts "
                                          "gelesen")
                               .arg(QString::fromUtf8(what)));
}

// Sets up forward-only reading and fills the first page. It refuses while index fields, a filter
// expression, an active range or a master are set. If setup throws, the stream is reset and
// controls are re-enabled before the error is passed on. fetchAhead must run before loadNextPage,
// because the page loop only appends while a row is held ahead.
void DataSet::streamRows(RowSupplier supplier, int totalRows, int pageRows) {
    requireActive();
    if (!m_indexFields.empty() || m_filterExpression || m_range.active || m_master)
        throw DataSetError(QStringLiteral("Nur vorwärts lesen geht nur ohne Sortierung, Bereich, "
                                          "Filter und Master"));
    cancel();
    disableControls();
    try {
        clearRows();
        m_stream = Stream();
        m_stream.active = true;
        m_stream.supplier = std::move(supplier);
        m_stream.total = totalRows;
        // A page size of 0 or less becomes 1, so every page holds at least one row while rows
        // remain.
        m_stream.pageRows = std::max(pageRows, 1);
        fetchAhead();
        loadNextPage();
    } catch (...) {
        m_stream = Stream();
        enableControls();
        throw;
    }
    m_changed = false;
    // The first page starts on row 0 with bof set. eof is set only when the supplier gave no rows
    // at all.
    setCurrentPosition(view().empty() ? -1 : 0);
    m_bof = true;
    m_eof = view().empty();
    enableControls();
    scrolled();
}

// Holds exactly one row ahead of the page, and haveAhead false marks the end. If the supplier
// throws, it is dropped, so every later call returns at once with haveAhead false and the stream
// ends.
void DataSet::fetchAhead() {
    m_stream.haveAhead = false;
    if (!m_stream.supplier)
        return;
    m_stream.ahead.clear();
    try {
        m_stream.haveAhead = m_stream.supplier(m_stream.ahead);
    } catch (...) {
        m_stream.supplier = nullptr;
        throw;
    }
    if (!m_stream.haveAhead) {
        // Read to the end: what the supplier holds (a driver's result) goes now.
        m_stream.supplier = nullptr;
        m_stream.ahead.clear();
    }
}

void DataSet::loadNextPage() {
    // The base moves past the rows of the page being dropped. For example, base 0 with a page of
    // 100 rows gives base 100 for the next page.
    m_stream.base += int(m_liveCount);
    disableControls();
    try {
        clearRows();
        for (int n = 0; n < m_stream.pageRows && m_stream.haveAhead; ++n) {
            appendRecord(m_stream.ahead);
            fetchAhead();
        }
    } catch (...) {
        // The rows that did arrive stay readable from the first on; the error goes up.
        setCurrentPosition(view().empty() ? -1 : 0);
        m_bof = false;
        m_eof = view().empty();
        enableControls();
        throw;
    }
    enableControls();
}

// Moves forward through the pages and returns how far the cursor really moved. Example: base 200,
// position 5, pages of 100 rows, distance 250. Then from is 205 and wanted is 455, pages load
// until base is 400, target is 55 and moved is 250. If the rows run out first, the target is
// clamped to the last row and eof is set.
int DataSet::streamMoveBy(int distance) {
    if (distance < 0)
        requireRandomAccess("Das Zurückgehen");
    int size = int(view().size());
    if (size == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    if (distance == 0)
        return 0;
    const qint64 from = qint64(m_stream.base) + m_position;
    const qint64 wanted = from + distance;
    bool reloaded = false;
    while (wanted >= qint64(m_stream.base) + size && m_stream.haveAhead) {
        loadNextPage();
        size = int(view().size());
        reloaded = true;
    }
    const int target = int(std::min<qint64>(wanted - m_stream.base, size - 1));
    const int moved = int(qint64(m_stream.base) + target - from);
    m_bof = false;
    m_eof = wanted - m_stream.base >= size;
    // A page reload alone also reports a scroll, because the rows under the current position were
    // replaced.
    if (moved != 0 || reloaded) {
        setCurrentPosition(target);
        scrolled();
    }
    return moved;
}
