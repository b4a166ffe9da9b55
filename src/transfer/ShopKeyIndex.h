#pragma once

#include "core/DataSet.h"
#include "shopdb/BackslashMode.h"
#include "shopdb/ShopSqlExecutor.h"
#include "transfer/RunSummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class StatementBuilder;
class TransferContext;
struct ShopColumns;

// How the shop compares the values of one column in a WHERE condition.
enum class KeyCompare {
    Unknown,         // not known: every look-up by it goes to the shop
    Integer,         // an integer column
    CaseInsensitive, // a text column of a "_ci" collation that pads with spaces
    Binary,          // a text column of a "_bin" collation that pads with spaces
};

// The comparison of a text column from the name of its collation ("binary" for numbers).
KeyCompare KeyCompareOf(const QString& collation, bool integerColumn);

// The text a shop literal stores: quotes and escapes undone; NULL gives nullopt. An unquoted
// number stays as written. Sets ok false for a literal it cannot read.
std::optional<QString> LiteralValue(const QString& literal, BackslashMode mode, bool* ok);

// The shop's key columns of one table, read once per run in pages, so that a transfer can
// decide insert or update without a look-up query per row. It answers a look-up only where its
// answer is certainly the one the shop's query would give; everywhere else (a value the shop
// might compare in a way of its own, several candidate rows whose order would decide, a
// statement that failed or could not be followed) it says "ask the shop", and the caller sends
// its query as before. The caller reports every statement that changes the table.
class ShopKeyIndex {
public:
    // The rows that match, or nullopt: ask the shop.
    using Rows = std::optional<QList<int>>;

    // Rows per page when reading keys. Key rows are a few bytes where the run's page size is
    // meant for whole rows, and every page is a round trip to the shop.
    int pageRows = 1000;

    // Reads columns of table in pages of pageRows; with keyed, the first of them is the
    // table's unique integer row key. Only when that costs fewer queries than the lookUps
    // expected (unknown: -1). False (and inactive) when not read or a query failed.
    bool load(TransferContext& ctx, TransferKind kind, const QString& table,
              const QStringList& columns, const ShopColumns& shop, int lookUps, bool keyed = true);
    bool active() const { return m_active; }
    // From now on every look-up goes to the shop.
    void drop();
    int size() const;

    // Rows whose column (index into the columns given to load) equals the literal as the
    // shop's "column=literal" would find them. Values the run wrote in a form it cannot
    // follow are read back from the shop first (one query).
    Rows match(int column, const QString& literal);
    // Rows whose first column is key.
    Rows matchKey(qint64 key);
    std::optional<qint64> keyOf(int row) const;

    // The table after a statement that succeeded (or is expected to):
    // an insert of row's columns (missing columns take the column's default);
    void inserted(const StatementBuilder& row);
    // an update of rows by row's assignments;
    void updated(const Rows& rows, const StatementBuilder& row);
    // a delete of rows.
    void removed(const Rows& rows);

private:
    struct Value {
        enum State { Null, Text, Unknown } state = Null;
        QString text;
    };
    struct Row {
        bool alive = true;
        QList<Value> values;
    };
    struct Column {
        QString name;
        int size = 0;         // most characters of a text column, 0 when not known
        bool integer = false; // an integer column
        KeyCompare compare = KeyCompare::Unknown;
        QMultiHash<QString, int> plain; // folded value -> row
        QList<int> doubtful;            // rows whose value the shop might compare otherwise
    };

    // Whether the index follows a change of rows; one of unknown rows drops it.
    bool follows(const Rows& rows);
    bool alive(int row) const;
    TQVTSQL& bundle();
    bool readPage(const QString& sql, int* rows, QList<int>* seen);
    bool resolveUnknown();
    void addRow(const QList<Value>& values);
    void setValue(int row, int column, const Value& value);
    void indexValue(int column, int row);
    void unindexValue(int column, int row);
    // The stored form of a value for comparisons; nullopt when the shop might compare it in a
    // way of its own.
    std::optional<QString> fold(const Column& column, const Value& value) const;
    Value storedValue(int column, const QString& literal) const;
    Rows textMatch(int column, const QString& text) const;
    Rows numericMatch(int column, const QString& number) const;

    TransferContext* m_ctx = nullptr;
    std::unique_ptr<DataSet> m_buffer; // the index's own answers, apart from the run's
    TQVTSQL m_bundle;
    TransferKind m_kind = TransferKind::Articles;
    QString m_table;
    bool m_active = false;
    bool m_keyed = true;
    BackslashMode m_mode = BackslashMode::Escapes;
    QList<Column> m_columns;
    std::vector<Row> m_rows;
    QHash<qint64, int> m_byKey; // alive rows by their key
    QList<int> m_unknown;       // rows with a value to read back
    int m_alive = 0;
};
