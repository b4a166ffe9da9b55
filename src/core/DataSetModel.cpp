/*
 * Keeps a Qt table model in step with a DataSet through a listener registered with about-to
 * events. Each AboutToInsertRow or AboutToRemoveRow opens a Qt begin pair that the matching
 * RowInserted or RowRemoved closes, and AboutToReset and Reset bracket a model reset. Rows go to
 * views in batches of FetchBatch through fetchMore, so m_rows may stay below the set's record
 * count. Columns are resolved to field indexes only in endReset, and data, headerData, flags and
 * setData read that cache until the next reset. setData edits through the set's cursor, moving it
 * to the edited row first.
 */
#include "core/DataSetModel.h"

#include <algorithm>

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent) {
    setDataSet(dataSet);
}

// The listener captures this, so it must be removed before the model goes, or the set would call
// into a destroyed object.
DataSetModel::~DataSetModel() {
    if (m_dataSet)
        m_dataSet->removeListener(m_listener);
}

// The swap sits inside one reset so views drop every row of the old set; m_rows starts from zero
// so endReset hands out a first batch, and listener id 0 means none is registered.
void DataSetModel::setDataSet(DataSet* dataSet) {
    beginReset();
    if (m_dataSet)
        m_dataSet->removeListener(m_listener);
    m_dataSet = dataSet;
    m_listener = 0;
    m_rows = 0;
    if (m_dataSet)
        m_listener = m_dataSet->addListener([this](const DataSetEvent& e) { onEvent(e); },
                                            DataSetListen::WithAboutTo);
    endReset();
}

// Rows the set can supply: 0 while detached or inactive, so row counts never reach past real
// records.
int DataSetModel::available() const {
    return m_dataSet && m_dataSet->isActive() ? m_dataSet->recordCount() : 0;
}

// Guards against nesting, so an AboutToReset followed by setColumns still opens beginResetModel
// only once.
void DataSetModel::beginReset() {
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

// Structure events and unannounced row changes call endReset with no beginReset before it, so it
// opens the reset itself, as Qt needs a begin before every end.
void DataSetModel::endReset() {
    if (!m_resetting) {
        m_resetting = true;
        beginResetModel();
    }
    m_columnFields.clear();
    if (m_dataSet && m_dataSet->isActive()) {
        // No layer: one column per field in set order; with a layer, -1 marks a name the set
        // lacks, so that column stays empty.
        if (m_layer.isEmpty()) {
            for (int f = 0; f < m_dataSet->fieldCount(); ++f)
                m_columnFields.append(f);
        } else {
            for (const ModelColumn& column : m_layer) {
                const Field* field = m_dataSet->findField(column.field);
                m_columnFields.append(field ? field->index() : -1);
            }
        }
    }
    m_columns = int(m_columnFields.size());
    // A view scrolled far down keeps its place; a set that shrank shows what is left.
    m_rows = std::min(available(), std::max(m_rows, FetchBatch));
    // An insert or remove pair still open is dropped, because the reset already covers it.
    m_inserting = false;
    m_removing = false;
    // Views fetch further rows after the reset has been told, not while it is.
    endResetModel();
    m_resetting = false;
}

void DataSetModel::onEvent(const DataSetEvent& event) {
    switch (event.kind) {
    case DataSetEvent::AboutToReset:
        beginReset();
        break;
    case DataSetEvent::Structure:
    case DataSetEvent::Reset:
        endReset();
        break;
    case DataSetEvent::AboutToInsertRow:
        // A row inside what views have, or at its end when they have everything; rows further
        // down arrive with the next fetch.
        if (!m_resetting &&
            (event.row < m_rows || (event.row == m_rows && m_rows == available()))) {
            // Example: with 256 of 1000 rows handed out, a row at 300 or at 256 is skipped and
            // arrives through fetchMore; with all 1000 handed out, a row at 1000 is appended here.
            // Nothing is announced during a reset, which recounts anyway.
            beginInsertRows(QModelIndex(), event.row, event.row);
            m_inserting = true;
        }
        break;
    case DataSetEvent::RowInserted:
        // Only an insert whose about-to event opened a pair closes one here.
        if (m_inserting) {
            ++m_rows;
            m_inserting = false;
            endInsertRows();
        } else if (event.row >= 0 && event.row < m_rows) {
            // Not announced: the rows views have moved, so they start over.
            endReset();
        }
        break;
    case DataSetEvent::AboutToRemoveRow:
        // A row removed past m_rows needs nothing: available() was above m_rows, so it stays at
        // least m_rows.
        if (!m_resetting && event.row >= 0 && event.row < m_rows) {
            beginRemoveRows(QModelIndex(), event.row, event.row);
            m_removing = true;
        }
        break;
    case DataSetEvent::RowRemoved:
        if (m_removing) {
            --m_rows;
            m_removing = false;
            endRemoveRows();
        } else if (event.row >= 0 && event.row < m_rows) {
            endReset();
        }
        break;
    case DataSetEvent::RowChanged:
        // The whole row is repainted; with no columns, index(row, -1) would be invalid, so nothing
        // is sent.
        if (event.row >= 0 && event.row < m_rows && m_columns > 0)
            emit dataChanged(index(event.row, 0), index(event.row, m_columns - 1));
        break;
    case DataSetEvent::Scrolled:
        // The set's cursor position is passed on as the row.
        emit currentRowChanged(event.row);
        break;
    case DataSetEvent::StateChanged:
    // These events leave rows and columns unchanged, so the model ignores them.
    case DataSetEvent::FieldChanged:
        break;
    }
}

void DataSetModel::setColumns(const QList<ModelColumn>& columns) {
    // A new layer changes the columns, which are only re-resolved inside a reset.
    beginReset();
    m_layer = columns;
    endReset();
}

int DataSetModel::fieldIndexOf(int column) const {
    // Out-of-range columns give -1 instead of reading past m_columnFields.
    return column >= 0 && column < m_columns ? m_columnFields[column] : -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // available() is checked as well so an inactive or shrunken set is never read, even if m_rows
    // has not caught up.
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns ||
        index.row() >= available())
        return QVariant();
    const int field = m_columnFields[index.column()];
    if (field < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->displayTextAt(index.row(), field);
    case Qt::EditRole:
        return m_dataSet->valueAt(index.row(), field);
    case Qt::TextAlignmentRole:
        // A layer alignment wins and gets vertical centring added; otherwise numeric fields align
        // right and others take the view's default.
        if (!m_layer.isEmpty() && m_layer[index.column()].alignment)
            return QVariant::fromValue(m_layer[index.column()].alignment | Qt::AlignVCenter);
        if (m_dataSet->field(field).isNumeric())
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section < 0 || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return QVariant();
    if (orientation == Qt::Vertical)
        return section < m_rows && role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section >= m_columns || !m_dataSet)
        return QVariant();
    const ModelColumn* column = m_layer.isEmpty() ? nullptr : &m_layer[section];
    if (role == Qt::TextAlignmentRole)
        return column && column->titleAlignment
                   ? QVariant::fromValue(column->titleAlignment | Qt::AlignVCenter)
                   : QVariant();
    if (column && !column->title.isEmpty())
        return column->title;
    const int field = m_columnFields[section];
    // A negative field only occurs with a layer, so column is never null here and the layer's
    // field name is shown.
    return field >= 0 ? m_dataSet->field(field).displayLabel() : column->field;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int f = fieldIndexOf(index.column());
    // Editable only when the model is, the column resolves to a field, the layer does not mark it
    // read-only, and the field is neither read-only nor calculated.
    if (m_editable && f >= 0 && !(!m_layer.isEmpty() && m_layer[index.column()].readOnly)) {
        const Field& field = m_dataSet->field(f);
        if (!field.isReadOnly() && !field.isCalculated())
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Cleared first so a failed check never reports an older error.
    m_lastError.clear();
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= available())
        return false;
    DataSet& ds = *m_dataSet;
    try {
        // recNo counts from 1, model rows from 0.
        ds.setRecNo(index.row() + 1);
        if (!EnsureEdit(ds))
            return false;
        Field& field = ds.field(fieldIndexOf(index.column()));
        // Text typed into a cell is read by the user's locale, like the grid shows it.
        if (value.typeId() == QMetaType::QString)
            field.setEditText(value.toString());
        else
            field.setValue(value);
        ds.post();
    } catch (const DataSetError& e) {
        m_lastError = e.message();
        // A failed write or post is cancelled, so the record is not left half-edited.
        ds.cancel();
        return false;
    }
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    // False during a reset so views cannot grow the model while it is being rebuilt.
    return !parent.isValid() && !m_resetting && m_rows < available();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // Example: 1000 available and 256 handed out gives rows 256 to 511; 300 of 310 gives the last
    // 10.
    const int count = std::min(FetchBatch, available() - m_rows);
    beginInsertRows(QModelIndex(), m_rows, m_rows + count - 1);
    m_rows += count;
    endInsertRows();
}
