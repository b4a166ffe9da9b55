#pragma once

#include "core/DataSet.h"

#include <QAbstractTableModel>

// The one table model over a DataSet that every grid uses: one row per visible record in the
// set's order, one column per field. Rows are handed to views in batches as they scroll
// (canFetchMore / fetchMore), so a large set shows at once. The model follows the set's
// change notifications, with Qt's begin/end pairs taken from the set's "about to" events.
//
// The data set must outlive the model or be detached first (setDataSet(nullptr)).
//
// Columns are the set's fields in their order, unless a column layer is set: then each column
// shows the field it names (a field may have several columns; a name the set lacks gives an
// empty column), with its own title, alignments and read-only flag.
struct ModelColumn {
    QString field;
    QString title;                // empty: the field's label
    Qt::Alignment alignment;      // empty: numbers right, the rest left
    Qt::Alignment titleAlignment; // empty: the view's default
    bool readOnly = false;

    bool operator==(const ModelColumn&) const = default;
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);
    ~DataSetModel() override;

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_dataSet; }

    // Editable models write a changed cell into the record at once (edit, set, post);
    // calculated and read-only fields stay read-only. Off by default.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

    // The column layer; an empty list shows every field once.
    void setColumns(const QList<ModelColumn>& columns);
    const QList<ModelColumn>& columns() const { return m_layer; }
    // The field a column shows, -1 when the set has no such field.
    int fieldIndexOf(int column) const;

    // Rows handed to views per fetch.
    static constexpr int FetchBatch = 256;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The last error of setData (empty after a write that went through).
    const QString& lastError() const { return m_lastError; }

signals:
    // The data set's current record moved; row -1 when there is none (or a new record is
    // being inserted).
    void currentRowChanged(int row);

private:
    void onEvent(const DataSetEvent& event);
    void beginReset();
    void endReset();
    int available() const;

    DataSet* m_dataSet = nullptr;
    int m_listener = 0;
    int m_rows = 0;    // rows handed to views
    int m_columns = 0; // fixed between resets
    QList<ModelColumn> m_layer;
    QList<int> m_columnFields; // field of each column, resolved at each reset
    bool m_editable = false;
    bool m_resetting = false;
    bool m_inserting = false;
    bool m_removing = false;
    QString m_lastError;
};
