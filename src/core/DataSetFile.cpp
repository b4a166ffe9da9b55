// Opening, closing, loading and saving of DataSet.

#include "core/DataSet.h"

#include "core/DataPacket.h"
#include "core/DataSetValues.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// Opening, closing, files

void DataSet::createDataSet() {
    // Needs an inactive set with at least one field definition; the adopted packet has the current
    // definitions and no rows.
    requireInactive("Das Anlegen der Datenmenge");
    if (m_columnCount == 0)
        throw DataSetError(QStringLiteral("Keine Felddefinitionen vorhanden"));
    adoptPacket(fieldDefs(), {}, 0);
}

void DataSet::open() {
    if (isActive())
        return;
    if (m_fileName.isEmpty())
        throw DataSetError(QStringLiteral("Kein Dateiname für die Datenmenge angegeben"));
    loadFromFile(m_fileName);
}

void DataSet::close() {
    if (!isActive())
        return;
    QString error;
    // A pending edit or insert is finished through checkBrowseMode. If that throws, the edit is
    // discarded so closing still goes ahead, and the message is kept to throw at the end.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        try {
            checkBrowseMode();
        } catch (const DataSetError& e) {
            error = e.message();
            m_buffer.clear();
            m_modified = false;
            m_state = DataSetState::Browse;
        }
    }
    // The file is written when there are unsaved changes or when it does not exist yet, so a new
    // set gets its file on its first close. A save error is kept only if no earlier error was
    // recorded.
    if (!m_fileName.isEmpty() && (m_changed || !QFileInfo::exists(m_fileName))) {
        try {
            saveToFile(m_fileName);
        } catch (const DataSetError& e) {
            if (error.isEmpty())
                error = e.message();
        }
    }
    // The set is torn down even after an error; the recorded error is thrown only after the
    // Structure notification.
    clearRows();
    m_stream = Stream();
    m_state = DataSetState::Inactive;
    m_changed = false;
    m_bof = m_eof = true;
    notify(DataSetEvent::Structure);
    if (!error.isEmpty())
        throw DataSetError(error);
}

void DataSet::loadFromFile(const QString& path) {
    // The file's content replaces whatever the set holds; nothing is saved first, which
    // could overwrite the very file to be read.
    if (isActive()) {
        clearRows();
        m_state = DataSetState::Inactive;
        m_changed = false;
        m_bof = m_eof = true;
        notify(DataSetEvent::Structure);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataSetError(
            QStringLiteral("Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll reports failure only through error(), so the device state is checked after the read.
    if (file.error() != QFileDevice::NoError)
        throw DataSetError(
            QStringLiteral("Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    DataPacketContent content;
    QString error;
    if (!ReadDataPacket(bytes, &content, &error))
        throw DataSetError(QStringLiteral("Datei %1 ist beschädigt: %2").arg(path, error));
    adoptPacket(std::move(content.fields), std::move(content.cells), content.rowCount);
}

void DataSet::adoptPacket(FieldDefs fields, std::vector<QVariant> cells, qsizetype rowCount) {
    // Keep the Field objects (and the references callers hold) when the stored fields stay.
    FieldDefs stored;
    for (const auto& f : m_fields) {
        if (!f->isCalculated())
            stored.append(f->def());
    }
    // Field objects are rebuilt only when the stored definitions differ. A calculated field is
    // carried over unless a new stored field has the same name ignoring case, in which case the
    // calculated one is dropped.
    if (stored != fields) {
        std::vector<std::unique_ptr<Field>> calculated;
        for (auto& f : m_fields) {
            if (f->isCalculated())
                calculated.push_back(std::move(f));
        }
        m_fields.clear();
        for (const FieldDef& def : fields) {
            // Each field is created with index 0, and rebuildFieldIndex runs once all fields are
            // in place.
            m_fields.push_back(std::unique_ptr<Field>(new Field(this, 0, def)));
        }
        for (auto& f : calculated) {
            const bool clash =
                std::any_of(m_fields.begin(), m_fields.end(), [&](const auto& other) {
                    return other->name().compare(f->name(), Qt::CaseInsensitive) == 0;
                });
            if (!clash)
                m_fields.push_back(std::move(f));
        }
        rebuildFieldIndex();
    }

    clearRows();
    m_stream = Stream();
    const size_t count = size_t(rowCount);
    const size_t columns = size_t(m_columnCount);
    // cells holds m_columnCount values per row, one row after another: with 3 columns, row 2
    // starts at cells[6]. A short vector leaves the missing trailing cells null.
    for (size_t i = 0; i < count; ++i) {
        QVariant* row = m_cells.row(m_cells.addRow());
        const size_t base = i * columns;
        for (size_t c = 0; c < columns && base + c < cells.size(); ++c)
            row[c] = std::move(cells[base + c]);
    }
    // Swapping with an empty vector frees the moved-from buffer now rather than at return.
    std::vector<QVariant>().swap(cells);
    m_sequence.resize(count);
    m_generation.resize(count);
    m_live.assign(count, 1);
    for (size_t i = 0; i < count; ++i) {
        // Rows get sequence numbers kSequenceGap apart, starting at one gap, and m_nextSequence
        // continues that spacing after the last row; each row also takes a fresh generation.
        m_sequence[i] = qint64(i + 1) * kSequenceGap;
        m_generation[i] = ++m_generationCounter;
    }
    m_nextSequence = qint64(count + 1) * kSequenceGap;
    m_liveCount = int(count);
    m_nextAutoInc.assign(size_t(m_columnCount), 0);
    for (const auto& f : m_fields) {
        if (f->type() != FieldType::AutoInc)
            continue;
        const int column = storageOf(f->index());
        // The next AutoInc value is one past the largest stored value and at least 1: stored 3 and
        // 7 give 8, and an empty column gives 1.
        qint64 next = 1;
        for (size_t i = 0; i < count; ++i) {
            const QVariant& v = cell(int(i), column);
            if (v.isValid())
                next = std::max<qint64>(next, FieldValues::integerOf(v) + 1);
        }
        m_nextAutoInc[size_t(column)] = next;
    }

    // Index and filter need the fields; a set that cannot apply them does not open.
    auto discard = qScopeGuard([this] { clearRows(); });
    resolveIndexFields();
    compileFilter();
    discard.dismiss();
    m_state = DataSetState::Browse;
    m_changed = false;
    m_current = -1;
    m_position = -1;
    computeLink();
    invalidateOrder();
    ensureView();
    m_bof = true;
    // The cursor starts before the first record; m_eof is true only when recordCount() is 0.
    m_eof = recordCount() == 0;
    notify(DataSetEvent::Structure);
    scrolled();
}

void DataSet::saveToFile(const QString& path) {
    requireActive();
    // An empty path saves to m_fileName.
    const QString target = path.isEmpty() ? m_fileName : path;
    if (target.isEmpty())
        throw DataSetError(QStringLiteral("Kein Dateiname für die Datenmenge angegeben"));
    checkBrowseMode();
    const QByteArray bytes = dataPacket();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file in place.
    QSaveFile file(target);
    // Data-set files hold shop and customer data: readable by their owner only.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw DataSetError(QStringLiteral("Datei %1 kann nicht geschrieben werden: %2")
                               .arg(target, file.errorString()));
    // A copy saved elsewhere leaves the set marked as changed, so close still writes its own file.
    if (target == m_fileName)
        m_changed = false;
}

QByteArray DataSet::dataPacket() {
    requireActive();
    checkBrowseMode();
    // Calculated fields are left out, and rows follow record order rather than storage slots.
    FieldDefs stored;
    for (const auto& f : m_fields) {
        if (!f->isCalculated())
            stored.append(f->def());
    }
    const std::vector<int> recordSlots = slotsInRecordOrder();
    return WriteDataPacket(stored, qsizetype(recordSlots.size()),
                           [&](qsizetype i) { return m_cells.row(recordSlots[size_t(i)]); });
}

void DataSet::emptyDataSet() {
    requireActive();
    // A pending edit is cancelled rather than posted; marking the set changed makes close save the
    // emptied contents.
    cancel();
    clearRows();
    m_stream = Stream();
    m_changed = true;
    m_bof = m_eof = true;
    notify(DataSetEvent::Reset);
    scrolled();
}
