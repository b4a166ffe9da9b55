/*
 * Edits a copy of a grid's columns and colours for the layout designer window, keeping backups
 * from construction and from each accept so that cancel can restore them. Every per-column
 * operation targets the selection index, which is -1 for none; each operation that changes the
 * list sets it again to a valid index or -1. Colours are held twice: m_grid, whose main font
 * changes at once, and m_area, which accept copies into m_grid before saving through
 * SaveGridLayout.
 */
#include "lists/LayoutDesigner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Declaration order puts m_columns before m_backupColumns, so the backup copies the moved-in
// columns.
LayoutDesigner::LayoutDesigner(QStringList fields, GridColumns columns, GridColours colours,
                               QString layoutPath, bool autosave)
    : m_fields(std::move(fields)), m_columns(std::move(columns)), m_backupColumns(m_columns),
      m_grid(colours), m_backupColours(colours), m_area(colours), m_path(std::move(layoutPath)),
      m_autosave(autosave) {
    select(m_columns.isEmpty() ? -1 : 0);
}

void LayoutDesigner::select(int column) {
    // Any index outside the list, such as 3 on a three-column list, gives -1.
    m_selected = column >= 0 && column < m_columns.size() ? column : -1;
}

const GridColumn* LayoutDesigner::selectedColumn() const {
    // The pointer points into m_columns and is valid only until the next call that adds, removes
    // or reorders columns.
    return m_selected >= 0 ? &m_columns[m_selected] : nullptr;
}

void LayoutDesigner::addField(const QString& field) {
    // Only fields of the data set are accepted; the same field may be added more than once.
    if (!m_fields.contains(field))
        return;
    GridColumn column;
    column.field = field;
    column.width = kAddedWidth;
    m_columns.append(column);
    m_selected = int(m_columns.size()) - 1;
}

void LayoutDesigner::addAllFields(int defaultWidth) {
    m_columns.clear();
    for (const QString& field : m_fields) {
        GridColumn column;
        column.field = field;
        column.width = defaultWidth;
        m_columns.append(column);
    }
    select(m_columns.isEmpty() ? -1 : 0);
}

void LayoutDesigner::removeSelected() {
    if (m_selected < 0)
        return;
    m_columns.removeAt(m_selected);
    // Example: removing index 2 of three columns selects the new last column, index 1; removing
    // the only column selects -1.
    select(qMin(m_selected, int(m_columns.size()) - 1));
}

void LayoutDesigner::removeAll() {
    m_columns.clear();
    m_selected = -1;
}

namespace {

// What moving a column exchanges: everything but visibility and read-only.
void exchange(GridColumn& a, GridColumn& b) {
    // Visibility and read-only are not swapped, so they stay with the position while the rest of
    // the column moves.
    std::swap(a.field, b.field);
    std::swap(a.width, b.width);
    std::swap(a.alignment, b.alignment);
    std::swap(a.font, b.font);
    std::swap(a.titleAlignment, b.titleAlignment);
    std::swap(a.title, b.title);
    std::swap(a.titleFont, b.titleFont);
}

} // namespace

void LayoutDesigner::moveUp() {
    if (m_selected <= 0)
        return;
    exchange(m_columns[m_selected], m_columns[m_selected - 1]);
    --m_selected;
}

void LayoutDesigner::moveDown() {
    if (m_selected < 0 || m_selected + 1 >= m_columns.size())
        return;
    exchange(m_columns[m_selected], m_columns[m_selected + 1]);
    ++m_selected;
}

void LayoutDesigner::setAlignment(int alignment) {
    if (m_selected >= 0)
        m_columns[m_selected].alignment = qBound(0, alignment, 2);
}

void LayoutDesigner::setTitleAlignment(int alignment) {
    if (m_selected >= 0)
        m_columns[m_selected].titleAlignment = qBound(0, alignment, 2);
}

void LayoutDesigner::setFont(const FontSpec& font) {
    if (m_selected >= 0)
        m_columns[m_selected].font = font;
}

void LayoutDesigner::setTitleFont(const FontSpec& font) {
    if (m_selected >= 0)
        m_columns[m_selected].titleFont = font;
}

void LayoutDesigner::saveFieldSettings(const QString& title, const QString& widthText) {
    if (m_selected < 0)
        return;
    GridColumn& column = m_columns[m_selected];
    if (!title.isEmpty())
        column.title = title;
    bool ok = false;
    const int width = widthText.trimmed().toInt(&ok);
    if (ok && width > 0)
        column.width = width;
}

int LayoutDesigner::findField(int from, const QString& text, bool forward) const {
    if (text.trimmed().isEmpty())
        return -1;
    const int step = forward ? 1 : -1;
    // The search starts one step past from, so from = -1 searching forward begins at index 0, and
    // from = available().size() searching backward begins at the last field; it does not wrap.
    for (int i = from + step; i >= 0 && i < m_fields.size(); i += step) {
        if (m_fields[i].contains(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

int LayoutDesigner::findByLetter(int from, QChar letter) const {
    const QString dotted = QStringLiteral(".") + letter;
    // Example: letter 'n' matches "Name" through startsWith and "Artikel.Nr" through ".N", but not
    // "Menge".
    for (int i = qMax(from + 1, 0); i < m_fields.size(); ++i) {
        const QString& name = m_fields[i];
        if (name.startsWith(letter, Qt::CaseInsensitive) ||
            name.contains(dotted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

bool LayoutDesigner::accept(QString* error) {
    // Without a path, or with Autosave off, this returns true at once, so m_grid, m_area and the
    // backups stay as they are.
    if (m_path.trimmed().isEmpty() || !m_autosave)
        return true;
    // m_area's font is not taken over: the main font set through setMainFont survives the copy.
    const FontSpec mainFont = m_grid.font;
    m_grid = m_area;
    m_grid.font = mainFont;
    // The backups are refreshed before writing, so even after a failed save, cancel returns to
    // these accepted settings.
    m_backupColumns = m_columns;
    m_backupColours = m_grid;
    return SaveGridLayout(m_path, m_columns, m_grid, error);
}

void LayoutDesigner::cancel() {
    m_columns = m_backupColumns;
    m_grid = m_backupColours;
    m_area = m_backupColours;
    select(m_columns.isEmpty() ? -1 : 0);
}

QStringList LayoutDesigner::resetFiles(const QString& layoutPath) {
    if (layoutPath.size() < 3)
        return {};
    // Example: "x.abc" gives stem3 "x." and stem2 "x.a", so the names sought are "x.abc", "x.Tfi",
    // "x.acx", "x.TEc", "x.TEX", "x.TEI" and "x.cxf".
    const QString stem3 = layoutPath.left(layoutPath.size() - 3);
    const QString stem2 = layoutPath.left(layoutPath.size() - 2);
    const QStringList names = {layoutPath,    stem3 + "Tfi", stem2 + "cx", stem3 + "TEc",
                               stem3 + "TEX", stem3 + "TEI", stem3 + "cxf"};
    QStringList wanted;
    for (const QString& name : names)
        wanted.append(QFileInfo(name).fileName().toLower());
    const QDir dir = QFileInfo(layoutPath).absoluteDir();
    QStringList deleted;
    // Only file names are compared, against the entries of the layout file's own directory, hidden
    // files included; the result lists only the files actually removed.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (wanted.contains(entry.toLower()) && QFile::remove(dir.filePath(entry)))
            deleted.append(entry);
    }
    return deleted;
}

QString LayoutDesigner::resetMessage() {
    return QStringLiteral("Schließen Sie nun die Liste, damit die Defaulteinstellungen benutzt "
                          "werden!\nWenn Sie die aktuelle Listeneinstellung beibehalten "
                          "möchten\nöffen Sie den Spalteneditor erneut und wählen OK");
}
