/*
 * Gives SqlBackend a default openCursor: the statement runs through select(), which fills a
 * BufferedCursor with the fields and every row. The cursor then hands those rows out one at a time
 * from memory.
 */
#include "wawi/SqlBackend.h"

namespace {

// A result read whole, handed out a row at a time.
class BufferedCursor : public SqlCursor {
public:
    const FieldDefs& fields() const override { return m_fields; }
    int size() const override { return int(m_rows.size()); }
    bool fetch(QVariantList* row, QString*) override {
        // At the end the buffer is released, so a finished cursor holds no rows, and every later
        // call keeps returning false.
        if (m_next >= m_rows.size()) {
            m_rows.clear();
            m_rows.shrink_to_fit();
            m_next = 0;
            return false;
        }
        *row = std::move(m_rows[m_next++]);
        return true;
    }

    FieldDefs m_fields;
    std::vector<QVariantList> m_rows;
    size_t m_next = 0;
};

} // namespace

std::unique_ptr<SqlCursor> SqlBackend::openCursor(const QString& sql, QString* error) {
    auto cursor = std::make_unique<BufferedCursor>();
    BufferedCursor* c = cursor.get();
    // The lambdas keep a raw pointer to the cursor; it stays valid because `cursor` owns the
    // object for the whole select() call.
    const RowReceiver receiver{[c](const FieldDefs& fields) { c->m_fields = fields; },
                               [c](const QVariantList& row) { c->m_rows.push_back(row); }};
    if (!select(sql, receiver, error))
        return nullptr;
    return cursor;
}
