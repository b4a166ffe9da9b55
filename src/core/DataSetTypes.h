#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

// Types shared by DataSet, its field values, filters and the XML data packets.

enum class FieldType {
    String,   // text of at most `size` characters
    SmallInt, // 16-bit signed
    Integer,  // 32-bit signed
    Word,     // 16-bit unsigned
    LargeInt, // 64-bit signed
    AutoInc,  // 32-bit, assigned by the data set on insert (1, 2, 3, ...), read-only
    Float,
    Currency, // a float flagged as money
    Bcd,      // fixed-point: `size` decimals of `precision` digits
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,
    FormattedMemo, // memo flagged as formatted text (may hold RTF)
    Blob,
};

bool IsIntegerType(FieldType type); // SmallInt, Integer, Word, LargeInt, AutoInc
bool IsNumericType(FieldType type); // the integers, Float, Currency, Bcd
bool IsTextType(FieldType type);    // String, Memo, FormattedMemo

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;      // String: most characters; Bcd: decimals
    int precision = 0; // Bcd: all digits
    bool required = false;
    bool calculated = false; // computed by DataSet::onCalcFields, never stored

    FieldDef() = default;
    FieldDef(QString fieldName, FieldType fieldType, int fieldSize = 0)
        : name(std::move(fieldName)), type(fieldType), size(fieldSize) {}
    static FieldDef Calculated(QString fieldName, FieldType fieldType, int fieldSize = 0) {
        FieldDef def(std::move(fieldName), fieldType, fieldSize);
        def.calculated = true;
        return def;
    }
    bool operator==(const FieldDef&) const = default;
};

using FieldDefs = QList<FieldDef>;

// Raised by DataSet operations that fail (a missing field, a value that does not fit its
// field, an operation in the wrong state, a damaged file). The message is meant for the user.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString& message, bool aborted = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_aborted(aborted) {}
    const QString& message() const { return m_message; }
    // True when a post-error handler chose to abort the post.
    bool aborted() const { return m_aborted; }

private:
    QString m_message;
    bool m_aborted;
};

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// What onPostError decides: raise the error, abort the post silently (the record stays in
// edit or insert state), or try the post again.
enum class PostErrorAction { Fail, Abort, Retry };

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text fields match when they begin with the value
};

struct FilterOptions {
    bool caseInsensitive = false;
    bool noPartialCompare = false; // without it, "Name = 'Ab*'" matches names beginning "Ab"
};

// A position that survives reordering, filtering and other rows' inserts and deletes.
struct Bookmark {
    int slot = -1;
    quint32 generation = 0;
    bool isNull() const { return slot < 0; }
    bool operator==(const Bookmark&) const = default;
};

// What views are told; rows are 0-based positions among the visible records.
struct DataSetEvent {
    enum Kind {
        Structure,    // opened, closed or the fields changed
        Reset,        // rows reordered, filtered, reloaded or changed in bulk
        RowInserted,  // row = its position
        RowRemoved,   // row = its former position
        RowChanged,   // row = its position
        Scrolled,     // the current record changed; row = its position (-1 none)
        StateChanged, // browse, edit, insert
        FieldChanged, // a field of the record being edited; field = its index
        // Told before the change, only to listeners that ask for them (models whose views
        // need begin/end pairs). Each is followed by its change before any other change.
        AboutToReset,     // a Reset or Structure follows
        AboutToInsertRow, // row = the position RowInserted will name
        AboutToRemoveRow, // row = the position RowRemoved will name
    };
    Kind kind;
    int row = -1;
    int field = -1;

    bool isAboutTo() const { return kind >= AboutToReset; }
};

// What a listener hears: the changes, or the changes and the "about to" events before them.
enum class DataSetListen { Changes, WithAboutTo };
