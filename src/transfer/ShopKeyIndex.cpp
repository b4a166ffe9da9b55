/*
 * Mirrors the key columns of one shop table so that a WHERE column = literal can be answered
 * without a query, and keeps the mirror in step with the statements sent. load reads the columns'
 * collations and then every row, page by page. match and matchKey return the row numbers a literal
 * would hit, or nullopt wherever the shop might compare otherwise. inserted, updated and removed
 * replay writes through storedValue; a value it cannot predict becomes unknown and is read back
 * before the next match in a keyed index, or drops a non-keyed one. Anything the mirror cannot
 * follow calls drop, which leaves it inactive until the next load.
 */
#include "transfer/ShopKeyIndex.h"

#include "core/DataSet.h"
#include "transfer/StatementBuilder.h"
#include "transfer/TransferContext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace {

// Beyond this many values the shop might compare in a way of its own, look-ups go to the shop.
constexpr int kMostDoubtful = 64;
// Unquoted numbers against a text column are compared by a scan up to this many rows.
constexpr int kMostNumericScan = 2000;
// Fewer look-ups than this are always sent one by one.
constexpr int kFewestLookUps = 4;
// Keys per read-back query.
constexpr int kReadBackBatch = 500;

// The limit of 15 digits keeps toLongLong from overflowing. Leading zeros are accepted, as in
// "-007", which fold turns into "-7".
const QRegularExpression& integerText() {
    static const QRegularExpression re(QStringLiteral("^-?\\d{1,15}$"));
    return re;
}

// These are the unquoted number forms LiteralValue accepts, such as "12", "+1.", ".5" and "-3e2".
const QRegularExpression& numberText() {
    static const QRegularExpression re(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re;
}

// Printable ASCII compares the same way in every collation of its kind; anything else (and a
// "?", which may stand for a character the answer could not carry) might not.
bool isPlain(const QString& text) {
    // An empty text has no character to reject and counts as plain.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == u'?')
            return false;
    }
    return true;
}

QString withoutTrailingSpaces(const QString& text) {
    qsizetype end = text.size();
    // Only U+0020 is stripped, not tabs: "ab  " gives "ab", while "ab" followed by a tab stays as
    // it is. The collations KeyCompareOf accepts ignore trailing spaces, so neither side keeps
    // them.
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

// Whether a value the shop might compare otherwise could equal the plain text: each of its
// other characters may stand for anything up to the longest expansion a collation knows.
bool mayEqual(const QString& plain, const QString& doubtful, bool caseInsensitive) {
    // For example, doubtful "Grü" gives the pattern ^Gr.{0,18}$. "Gruen" matches it, so the two
    // may be equal, while "Hallo" does not. Plain characters are escaped, so a "." in the shop
    // value stays literal.
    QString pattern = QStringLiteral("^");
    for (QChar c : withoutTrailingSpaces(doubtful)) {
        if (isPlain(QString(c)))
            pattern += QRegularExpression::escape(QString(c));
        else
            pattern += QStringLiteral(".{0,18}");
    }
    pattern += u'$';
    const QRegularExpression re(pattern, caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                         : QRegularExpression::NoPatternOption);
    return re.match(withoutTrailingSpaces(plain)).hasMatch();
}

// A text as the shop reads it as a number: leading spaces, then the longest number at its
// start, 0 when there is none; nullopt where that is not certain.
std::optional<double> numberOf(const QString& text) {
    // Examples: " 12abc" gives 12, "abc" and "" give 0, and "1.5e3" gives nullopt. A tab after the
    // leading spaces also gives nullopt.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i < text.size() && text[i].isSpace())
        return std::nullopt;
    static const QRegularExpression prefix(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch m = prefix.match(text.mid(i));
    if (!m.hasMatch())
        return 0.0;
    const qsizetype end = i + m.capturedLength();
    // An exponent may or may not be read with it.
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E'))
        return std::nullopt;
    // Only the matched prefix is converted, so strtod never sees what follows the digits.
    return std::strtod(m.captured().toLatin1().constData(), nullptr);
}

} // namespace

// The name is trimmed and lowered first, so "Latin1_Bin" is Binary and "utf8mb4_general_ci" is
// CaseInsensitive. A name containing "0900" or "nopad" is Unknown even when it ends in "_ci", as
// is any other ending such as "_cs". For an integer column, only "binary" gives Integer.
KeyCompare KeyCompareOf(const QString& collation, bool integerColumn) {
    const QString name = collation.trimmed().toLower();
    if (integerColumn)
        return name == QLatin1String("binary") ? KeyCompare::Integer : KeyCompare::Unknown;
    // Collations that count trailing spaces are not followed.
    if (name.contains(QLatin1String("nopad")) || name.contains(QLatin1String("0900")))
        return KeyCompare::Unknown;
    if (name.endsWith(QLatin1String("_ci")))
        return KeyCompare::CaseInsensitive;
    if (name.endsWith(QLatin1String("_bin")))
        return KeyCompare::Binary;
    return KeyCompare::Unknown;
}

// For NULL in any case the result is nullopt with *ok true. A quoted literal gives its unescaped
// text, and an unquoted number gives the text itself. Anything else gives nullopt with *ok false.
// Example: 'O''Brien' gives O'Brien, while 'a'b' and a lone quote fail.
std::optional<QString> LiteralValue(const QString& literal, BackslashMode mode, bool* ok) {
    *ok = true;
    const QString text = literal.trimmed();
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\'')) {
        QString out;
        const QString body = text.mid(1, text.size() - 2);
        for (qsizetype i = 0; i < body.size(); ++i) {
            const QChar c = body[i];
            if (c == u'\'') {
                // Inside the literal a quote only comes doubled.
                if (i + 1 >= body.size() || body[i + 1] != u'\'') {
                    *ok = false;
                    return std::nullopt;
                }
                out += c;
                ++i;
            } else if (c == u'\\' && mode == BackslashMode::Escapes) {
                if (i + 1 >= body.size()) {
                    *ok = false;
                    return std::nullopt;
                }
                const QChar e = body[++i];
                switch (e.unicode()) {
                case u'0':
                    out += QChar(0);
                    break;
                case u'n':
                    out += u'\n';
                    break;
                case u'r':
                    out += u'\r';
                    break;
                case u't':
                    out += u'\t';
                    break;
                case u'b':
                    out += u'\b';
                    break;
                case u'Z':
                    out += QChar(26);
                    break;
                // \% and \_ keep their backslash. Any other escaped character without a case above
                // stands for itself, so two backslashes give one and a backslash before a quote
                // gives the quote.
                case u'%':
                case u'_':
                    out += u'\\';
                    out += e;
                    break;
                default:
                    out += e;
                }
            } else {
                out += c;
            }
        }
        return out;
    }
    if (numberText().match(text).hasMatch())
        return text;
    *ok = false;
    return std::nullopt;
}

bool ShopKeyIndex::load(TransferContext& ctx, TransferKind kind, const QString& table,
                        const QStringList& columns, const ShopColumns& shop, int lookUps,
                        bool keyed) {
    m_ctx = &ctx;
    m_kind = kind;
    m_table = table;
    m_keyed = keyed;
    m_mode = ctx.backslashMode();
    m_active = false;
    m_columns.clear();
    m_rows.clear();
    m_byKey.clear();
    m_unknown.clear();
    m_alive = 0;
    QStringList collations;
    for (const QString& name : columns) {
        const int index = shop.indexOf(name);
        if (index < 0)
            return false;
        const FieldType type = shop.columns[index].type;
        // Floating-point keys compare in ways not followed here.
        if (!IsIntegerType(type) && !IsTextType(type))
            return false;
        Column column;
        column.name = shop.columns[index].name;
        column.size = shop.columns[index].type == FieldType::String ? shop.columns[index].size : 0;
        column.integer = IsIntegerType(type);
        if (column.integer)
            column.compare = KeyCompare::Integer;
        else
            collations.append(QStringLiteral("COLLATION(") + column.name + u')');
        m_columns.append(column);
    }
    if (m_columns.isEmpty() || (lookUps >= 0 && lookUps < kFewestLookUps))
        return false;
    const int page = std::max(1, pageRows);
    if (lookUps >= 0) {
        // Reading ahead must save queries: the count, the collations and the pages.
        if (ctx.query(kind, QStringLiteral("SELECT COUNT(*) FROM ") + table, bundle()) != 0 ||
            m_buffer->isEmpty())
            return false;
        m_buffer->first();
        const qint64 rows = m_buffer->field(0).asInteger();
        // The estimate counts the COUNT query, the collation query and every page, including the
        // last short or empty one. For example, 1200 rows at 500 per page give 2 + 2 + 1 = 5
        // queries, so loading goes on only when more than 5 look-ups are expected.
        if (2 + rows / page + 1 >= lookUps)
            return false;
    }
    // How the shop compares each text column, from its collation.
    if (!collations.isEmpty()) {
        // The collations are read from the table's first row, so a table with text columns but no
        // rows cannot be loaded.
        if (ctx.query(kind,
                      QStringLiteral("SELECT ") + collations.join(u',') + QStringLiteral(" FROM ") +
                          table + u' ' + ctx.limitText(0, 1),
                      bundle()) != 0)
            return false;
        DataSet& answer = *m_buffer;
        if (!answer.isActive() || answer.isEmpty() || answer.fieldCount() != collations.size())
            return false;
        answer.first();
        int f = 0;
        for (Column& column : m_columns) {
            if (!column.integer)
                column.compare = KeyCompareOf(answer.field(f++).asString(), false);
        }
    }
    // A keyed index finds rows by the integer value of the first column, which a text column
    // cannot give.
    if (m_keyed && m_columns.first().compare != KeyCompare::Integer)
        return false;

    QStringList names;
    for (const Column& column : std::as_const(m_columns))
        names.append(column.name);
    const QString select = QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") +
                           table + QStringLiteral(" ORDER BY ") + names.join(u',') + u' ';
    // Pages are read until one comes back short; 1000 rows at 500 per page take three queries, the
    // last returning none. A duplicate or unreadable key in a keyed index fails readPage and drops
    // everything read so far.
    for (int first = 0;; first += page) {
        int read = 0;
        if (!readPage(select + ctx.limitText(first, page), &read, nullptr)) {
            drop();
            return false;
        }
        if (read < page)
            break;
    }
    m_active = true;
    return true;
}

// The DataSet is created on first use and reused for every query, so each answer replaces the one
// before. An answer must be read in full before the next query.
TQVTSQL& ShopKeyIndex::bundle() {
    if (!m_buffer)
        m_buffer = std::make_unique<DataSet>(m_ctx->app.locale);
    m_bundle = TQVTSQL{&m_ctx->shop.SQLConnection1, m_buffer.get()};
    return m_bundle;
}

// With seen null the rows are new and are appended. With seen given the query is a read-back: only
// rows already indexed under their key are updated and listed in seen. rows counts every row of
// the answer in both cases.
bool ShopKeyIndex::readPage(const QString& sql, int* rows, QList<int>* seen) {
    if (m_ctx->query(m_kind, sql, bundle()) != 0)
        return false;
    DataSet& answer = *m_buffer;
    if (!answer.isActive() || answer.fieldCount() != m_columns.size())
        return false;
    for (answer.first(); !answer.eof(); answer.next()) {
        QList<Value> values;
        for (int c = 0; c < m_columns.size(); ++c) {
            const Field& field = answer.field(c);
            Value value;
            if (!field.isNull()) {
                value.state = Value::Text;
                // Integer fields become decimal text so they meet the normalised form fold gives.
                value.text = IsIntegerType(field.type()) ? QString::number(field.asInteger())
                                                         : field.asString();
            }
            values.append(value);
        }
        ++*rows;
        if (!seen) {
            if (m_keyed) {
                bool ok = false;
                const qint64 key = values.first().text.toLongLong(&ok);
                if (!ok || m_byKey.contains(key))
                    return false;
            }
            addRow(values);
            continue;
        }
        // A read-back: the row of that key gets what the shop holds.
        const qint64 key = values.first().text.toLongLong();
        const auto it = m_byKey.constFind(key);
        if (it == m_byKey.constEnd())
            continue;
        seen->append(*it);
        // The key column is left as it is, so m_byKey stays valid. Columns 1 onward take the
        // shop's values through setValue, so their index entries move with them.
        for (int c = 1; c < m_columns.size(); ++c)
            setValue(*it, c, values[c]);
    }
    return true;
}

// The rows and their index entries are forgotten, but the column definitions and comparisons stay;
// match returns nullopt until load succeeds again.
void ShopKeyIndex::drop() {
    m_active = false;
    m_rows.clear();
    m_byKey.clear();
    m_unknown.clear();
    for (Column& column : m_columns) {
        column.plain.clear();
        column.doubtful.clear();
    }
    m_alive = 0;
}

// Only live rows are counted; m_rows keeps removed rows so that row numbers stay stable.
int ShopKeyIndex::size() const {
    return m_alive;
}

// The result is the normalised form a value is compared under, or nullopt when it cannot be judged
// here. Examples: Integer "007" gives "7", CaseInsensitive "AbC  " gives "abc", and Binary keeps
// case. A non-plain text such as "Müller", and every Unknown column, give nullopt.
std::optional<QString> ShopKeyIndex::fold(const Column& column, const Value& value) const {
    if (value.state != Value::Text)
        return std::nullopt;
    switch (column.compare) {
    case KeyCompare::Integer: {
        if (!integerText().match(value.text).hasMatch())
            return std::nullopt;
        return QString::number(value.text.toLongLong());
    }
    case KeyCompare::CaseInsensitive:
        if (!isPlain(value.text))
            return std::nullopt;
        return withoutTrailingSpaces(value.text).toLower();
    case KeyCompare::Binary:
        if (!isPlain(value.text))
            return std::nullopt;
        return withoutTrailingSpaces(value.text);
    case KeyCompare::Unknown:
        break;
    }
    return std::nullopt;
}

// A NULL is not indexed, since it equals nothing. An unknown value is listed for read-back, a
// value that folds goes to plain, and the rest go to doubtful. In a keyed index the key column is
// also entered in m_byKey.
void ShopKeyIndex::indexValue(int c, int row) {
    Column& column = m_columns[c];
    const Value& value = m_rows[size_t(row)].values[c];
    if (value.state == Value::Null)
        return; // equal to nothing
    if (value.state == Value::Unknown) {
        m_unknown.append(row);
        return;
    }
    if (c == 0 && m_keyed)
        m_byKey.insert(value.text.toLongLong(), row);
    if (const std::optional<QString> key = fold(column, value))
        column.plain.insert(*key, row);
    else
        column.doubtful.append(row);
}

// This must run while the old value is still stored, because the entries to remove are found by
// that value; setValue keeps that order. NULL values have no entries.
void ShopKeyIndex::unindexValue(int c, int row) {
    Column& column = m_columns[c];
    const Value& value = m_rows[size_t(row)].values[c];
    if (value.state == Value::Unknown) {
        m_unknown.removeAll(row);
        return;
    }
    if (value.state != Value::Text)
        return;
    if (c == 0 && m_keyed)
        m_byKey.remove(value.text.toLongLong());
    if (const std::optional<QString> key = fold(column, value))
        column.plain.remove(*key, row);
    else
        column.doubtful.removeOne(row);
}

// A row's number is its position in m_rows. Only load and drop clear m_rows, so numbers handed out
// stay valid in between.
void ShopKeyIndex::addRow(const QList<Value>& values) {
    Row row;
    row.values = values;
    m_rows.push_back(row);
    const int index = int(m_rows.size()) - 1;
    for (int c = 0; c < m_columns.size(); ++c)
        indexValue(c, index);
    ++m_alive;
}

void ShopKeyIndex::setValue(int row, int column, const Value& value) {
    unindexValue(column, row);
    m_rows[size_t(row)].values[column] = value;
    indexValue(column, row);
}

// In a keyed index the key column always holds known text, because load, inserted and updated
// otherwise fail or drop, so every unknown row can be asked for by key. Rows are de-duplicated,
// then asked for in batches of 500. A row the answer brings takes the shop's values, and a row it
// lacks is removed.
bool ShopKeyIndex::resolveUnknown() {
    if (!m_keyed)
        return false;
    QList<int> rows = m_unknown;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList names;
    for (const Column& column : std::as_const(m_columns))
        names.append(column.name);
    for (qsizetype from = 0; from < rows.size(); from += kReadBackBatch) {
        QStringList keys;
        QList<int> batch = rows.mid(from, kReadBackBatch);
        for (int row : std::as_const(batch))
            keys.append(m_rows[size_t(row)].values.first().text);
        QList<int> seen;
        int read = 0;
        if (!readPage(QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") +
                          m_table + QStringLiteral(" WHERE ") + names.first() +
                          QStringLiteral(" in (") + keys.join(u',') + u')',
                      &read, &seen))
            return false;
        // A row the shop does not have is gone.
        for (int row : std::as_const(batch)) {
            if (!seen.contains(row))
                removed(QList<int>{row});
        }
    }
    // The result is true only when no unknown value remains; on false, match drops the index.
    return m_unknown.isEmpty();
}

// nullopt means the index cannot tell and the shop must be asked, while an empty list means no row
// matches. Unknown values are read back first so that none can hide a match.
ShopKeyIndex::Rows ShopKeyIndex::match(int c, const QString& literal) {
    if (!m_active || c < 0 || c >= m_columns.size())
        return std::nullopt;
    if (!m_unknown.isEmpty() && !resolveUnknown()) {
        drop();
        return std::nullopt;
    }
    const Column& column = m_columns[c];
    if (column.compare == KeyCompare::Unknown)
        return std::nullopt;
    const QString text = literal.trimmed();
    bool ok = false;
    const std::optional<QString> value = LiteralValue(text, m_mode, &ok);
    if (!ok)
        return std::nullopt;
    if (!value)
        return QList<int>{}; // "= NULL" is never true
    const bool quoted = text.startsWith(u'\'');
    // An integer column takes quoted and unquoted integer text alike, so '12' and 12 both look up
    // "12". Any doubtful value in the column, or a literal such as 1.5, gives nullopt.
    if (column.compare == KeyCompare::Integer) {
        if (!integerText().match(*value).hasMatch() || !column.doubtful.isEmpty())
            return std::nullopt;
        QList<int> rows = column.plain.values(QString::number(value->toLongLong()));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // A quoted literal is compared as text under the column's collation. An unquoted number is
    // compared as a number against each stored text, which numericMatch does by scanning.
    return quoted ? textMatch(c, *value) : numericMatch(c, *value);
}

ShopKeyIndex::Rows ShopKeyIndex::matchKey(qint64 key) {
    return match(0, QString::number(key));
}

// This also answers for a removed row, whose values stay in m_rows.
std::optional<qint64> ShopKeyIndex::keyOf(int row) const {
    if (!m_keyed || row < 0 || size_t(row) >= m_rows.size())
        return std::nullopt;
    const Value& value = m_rows[size_t(row)].values.first();
    if (value.state != Value::Text)
        return std::nullopt;
    return value.text.toLongLong();
}

// A probe that does not fold, or more than 64 doubtful values, gives nullopt. Each doubtful value
// is tried with mayEqual: with "Grün" stored and "Gruen" looked up, the answer is nullopt, not an
// empty list.
ShopKeyIndex::Rows ShopKeyIndex::textMatch(int c, const QString& text) const {
    const Column& column = m_columns[c];
    const Value probe{Value::Text, text};
    const std::optional<QString> key = fold(column, probe);
    if (!key || column.doubtful.size() > kMostDoubtful)
        return std::nullopt;
    const bool caseInsensitive = column.compare == KeyCompare::CaseInsensitive;
    for (int row : column.doubtful) {
        if (mayEqual(text, m_rows[size_t(row)].values[c].text, caseInsensitive))
            return std::nullopt;
    }
    QList<int> rows = column.plain.values(*key);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every live row is scanned, so the scan is limited to 2000 of them. An exponent in the literal,
// or right after a stored text's number, gives nullopt. Example: looking up 12 hits "12", "12.0"
// and " 12abc", and looking up 0 hits any text without a leading number, such as "abc".
ShopKeyIndex::Rows ShopKeyIndex::numericMatch(int c, const QString& number) const {
    if (m_alive > kMostNumericScan || number.contains(u'e') || number.contains(u'E'))
        return std::nullopt;
    const double wanted = std::strtod(number.toLatin1().constData(), nullptr);
    QList<int> rows;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (!row.alive || row.values[c].state != Value::Text)
            continue;
        const std::optional<double> stored = numberOf(row.values[c].text);
        if (!stored)
            return std::nullopt;
        if (*stored == wanted)
            rows.append(int(r));
    }
    return rows;
}

// The result predicts what the shop holds after the literal is written into column c; it is
// Unknown when that is not certain and the row must be read back. In an integer column, '0042' and
// 42 both become "42", and 1.5 is Unknown. In a text column an unquoted number is kept only as a
// plain integer like "42" or "-7", and a text longer than a String column's size is Unknown.
ShopKeyIndex::Value ShopKeyIndex::storedValue(int c, const QString& literal) const {
    const Column& column = m_columns[c];
    bool ok = false;
    const std::optional<QString> value = LiteralValue(literal, m_mode, &ok);
    Value unknown{Value::Unknown, QString()};
    // NULL into a column that may refuse it, or a literal not read here: read back later.
    if (!ok || !value)
        return unknown;
    const bool quoted = literal.trimmed().startsWith(u'\'');
    if (column.integer) {
        if (!integerText().match(*value).hasMatch())
            return unknown;
        return Value{Value::Text, QString::number(value->toLongLong())};
    }
    if (!quoted) {
        // A number into a text column is stored as the server writes it.
        static const QRegularExpression plainInteger(QStringLiteral("^(0|-?[1-9]\\d{0,14})$"));
        if (!plainInteger.match(*value).hasMatch())
            return unknown;
    }
    // A text longer than the column may be cut.
    if (column.size > 0 && value->size() > column.size)
        return unknown;
    return Value{Value::Text, *value};
}

// A column the insert has no literal for becomes Unknown. In a keyed index a key that is not known
// text, or one already present, drops the index.
void ShopKeyIndex::inserted(const StatementBuilder& row) {
    if (!m_active)
        return;
    QList<Value> values;
    for (int c = 0; c < m_columns.size(); ++c) {
        const std::optional<QString> literal = row.insertLiteral(m_columns[c].name);
        values.append(literal ? storedValue(c, *literal) : Value{Value::Unknown, QString()});
    }
    if (m_keyed) {
        const std::optional<qint64> key =
            values.first().state == Value::Text
                ? std::optional<qint64>(values.first().text.toLongLong())
                : std::nullopt;
        // A row without a known key, or one the shop would refuse, is not followed.
        if (!key || m_byKey.contains(*key)) {
            drop();
            return;
        }
    }
    addRow(values);
}

// rows is nullopt when the statement hit rows the index could not name; the mirror can no longer
// follow the table and is dropped.
bool ShopKeyIndex::follows(const Rows& rows) {
    if (m_active && !rows)
        drop();
    return m_active;
}

bool ShopKeyIndex::alive(int row) const {
    return row >= 0 && size_t(row) < m_rows.size() && m_rows[size_t(row)].alive;
}

// The update's literals are applied to each live row it hit, and columns it does not set keep
// their values. Giving a row a key that another row holds drops the index, for example key 7 to
// row 5 while row 3 has 7. So does giving it a key that cannot be predicted, while a row may keep
// its own key.
void ShopKeyIndex::updated(const Rows& rows, const StatementBuilder& row) {
    if (!follows(rows))
        return;
    for (int r : *rows) {
        if (!alive(r))
            continue;
        for (int c = 0; c < m_columns.size(); ++c) {
            const std::optional<QString> literal = row.updateLiteral(m_columns[c].name);
            if (!literal)
                continue;
            const Value value = storedValue(c, *literal);
            if (c == 0 && m_keyed) {
                if (value.state != Value::Text) {
                    drop();
                    return;
                }
                const auto other = m_byKey.constFind(value.text.toLongLong());
                if (other != m_byKey.constEnd() && *other != r) {
                    drop(); // the shop refuses a second row with that key
                    return;
                }
            }
            setValue(r, c, value);
        }
    }
}

// Rows are marked dead, not erased, so later row numbers keep their meaning. The alive check stops
// a row removed twice from being counted twice.
void ShopKeyIndex::removed(const Rows& rows) {
    if (!follows(rows))
        return;
    for (int r : *rows) {
        if (!alive(r))
            continue;
        for (int c = 0; c < m_columns.size(); ++c)
            unindexValue(c, r);
        m_rows[size_t(r)].alive = false;
        --m_alive;
    }
}
