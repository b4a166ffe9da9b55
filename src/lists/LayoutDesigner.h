#pragma once

#include "lists/GridLayout.h"

#include <QStringList>

// What the layout designer does to a list's grid, without the window: the window shows
// available() and columns(), calls these operations and shows the result on the grid at once.
// "Abbruch" restores the columns, colours and main font as they were when it opened.
class LayoutDesigner {
public:
    static constexpr int kAddedWidth = 80;

    // fields: the data set's fields in their order; columns and colours: what the grid shows.
    LayoutDesigner(QStringList fields, GridColumns columns, GridColours colours, QString layoutPath,
                   bool autosave);

    const QStringList& available() const { return m_fields; }
    const GridColumns& columns() const { return m_columns; }
    // The grid's colours and main font (the main font changes at once, the rest on "OK").
    const GridColours& gridColours() const { return m_grid; }
    // The colour area's settings: zebra, both swatches and the sample text colour.
    GridColours& colourArea() { return m_area; }

    int selected() const { return m_selected; }
    void select(int column);
    const GridColumn* selectedColumn() const;

    void addField(const QString& field);
    void addAllFields(int defaultWidth);
    void removeSelected();
    void removeAll();
    void moveUp();
    void moveDown();
    void setAlignment(int alignment);
    void setTitleAlignment(int alignment);
    void setFont(const FontSpec& font);
    void setTitleFont(const FontSpec& font);
    // The title when not empty, the width when it is a whole number above 0; else unchanged.
    void saveFieldSettings(const QString& title, const QString& widthText);
    void setMainFont(const FontSpec& font) { m_grid.font = font; }

    // Index in available() of the next (or previous) field after `from` whose name contains
    // text, letter case ignored; -1 when there is none or the text is blank.
    int findField(int from, const QString& text, bool forward) const;
    // Index of the next field after `from` that begins with the letter or has a "." followed
    // by it, letter case ignored; -1 when there is none.
    int findByLetter(int from, QChar letter) const;

    // "OK": the colour area's settings become the grid's, and with Autosave the layout and
    // colour files are written. False with the reason when they could not be.
    bool accept(QString* error = nullptr);
    // "Abbruch".
    void cancel();

    // "Standard (Zurücksetzen)": deletes the list's layout files (letter case ignored) and
    // answers the names deleted; the open list keeps its columns.
    static QStringList resetFiles(const QString& layoutPath);
    static QString resetMessage();

private:
    QStringList m_fields;
    GridColumns m_columns;
    GridColumns m_backupColumns;
    GridColours m_grid;
    GridColours m_backupColours;
    GridColours m_area;
    QString m_path;
    bool m_autosave;
    int m_selected = -1;
};
