#pragma once

#include "wawi/SqlDialect.h"

#include <QHash>
#include <QString>
#include <QStringList>

class AppContext;
class DataSet;
class TQVTConnection;
class TQVTTable;
class TransferContext;

// The widths in characters of the text fields of a merchandise-management table, by lower-case
// field name, as the server's catalogue gives them (falling back to the fields' own sizes).
class TextWidths {
public:
    static TextWidths read(TQVTConnection& connection, ServerType serverType, const QString& table);
    // 0 when unknown or unlimited.
    int of(const QString& field) const { return m_widths.value(field.toLower()); }
    void set(const QString& field, int width) { m_widths.insert(field.toLower(), width); }

private:
    QHash<QString, int> m_widths;
};

// What ImportShopAddress did with one shop row.
struct ImportResult {
    bool written = false;  // the address was posted
    bool created = false;  // a new prospect
    qint64 key = 0;        // the merchandise-management key of the address
    QStringList cutFields; // "field: length > width" for each value that did not fit
};

// Writes one shop address (the current row of shopRow) into the merchandise-management
// address table: into the address of the active client with the same number (customers,
// suppliers, prospects in turn) or, with an index "mail", the same e-mail; otherwise into a new
// prospect with the client's currency. Blank shop values never overwrite; values are bound,
// never SQL text, and a text longer than its field is cut to the field's width (a password
// that does not fit is left out instead, since a cut one would lock the customer out). Leaves
// the table on the written address. Raises DataSetError when the record cannot be posted.
ImportResult ImportShopAddress(AppContext& app, DataSet& shopRow, TQVTTable& table,
                               const TextWidths& widths);

// Hole_Adressen_Ab: brings the addresses changed or created in the shop (marks 9999, negative
// keys) into the merchandise-management address table and gives shop-created ones their
// merchandise-management key, with everything in the shop that refers to them.
void Hole_Adressen_Ab(TransferContext& ctx);
