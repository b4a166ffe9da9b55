#pragma once

#include "wawi/QVTQuery.h"

#include <array>
#include <memory>

// One main table with columns of up to nine linked tables as a single data set: a SELECT with
// LEFT OUTER JOINs, read through a server view when it grows long, with one table per link
// that follows the current main row and supplies lookup texts.
//
//   TMultiVirTable tbl(&connection, "Tbl_Bezug");
//   tbl.OwnerName = "FM_Lieferanten";
//   tbl.SetTableName("Artikel_Lieferrant.DB");
//   TMultiVirTable::Link& l = tbl.link(1);
//   l.TableName = "Adressen.DB";
//   l.TFieldNames = "L";                            // columns come as "LName", "LOrt"
//   l.xMasterField = "Lieferant=Adresse>>AND [L].[Art]=1";
//   tbl.SetXDisFields(1, {"Name", "Ort"});          // {"*"}: every column
//   tbl.Open();
class TMultiVirTable : public TQVTTable {
public:
    static constexpr int kLinks = 9;

    struct Link {
        QString TFieldNames;  // alias of the linked table, also the prefix of its columns
        QString TableName;    // the linked table, "Adressen.DB"
        QStringList xFields;  // its columns to show; "*" as first entry: all of them
        QString Index;        // index used on the linked table
        QString xMasterField; // main column + "=" + linked column [+ ">>" + extra join text]

        std::unique_ptr<TQVTTable> Tabelle; // follows the main row while open
        int TFieldNumS = -1;                // link column in the main table
        int TFieldNumT = -1;                // link column in the linked table
        QString joinText;
        QString selectItems;
    };

    explicit TMultiVirTable(TQVTConnection* connection = nullptr, const QString& name = {});

    // Link i, 1 to 9.
    Link& link(int i);
    void SetXDisFields(int i, const QStringList& fields) { link(i).xFields = fields; }

    bool FieldsCreated = false;                 // the links have been set up once
    bool endlosschuz = false;                   // Open2 is running
    bool endlosschuz2 = false;                  // unterAfterScroll is running
    bool xUseView = false;                      // always read through the server view
    bool xUseNoView = false;                    // never use a view
    bool ViewCreate = false;                    // the view was created in this run
    bool IsView = false;                        // reading from the view right now
    std::function<void(DataSet&)> xAfterScroll; // the caller's handler, kept by Open2
    QString View;                               // the whole join statement
    QString ViewName;
    QString OwnFieldSQL; // further select items of the main table
    // Where statements are shown for debugging (the owner's "xdebug"), when set.
    std::function<void(const QString&)> xdebug;

    void Open() override;
    void Close() override;
    void SetActive(bool active) override;
    // Builds the statement (and the view) and opens; with active false closes the links too.
    void Open2(bool active);
    // Positions the linked tables on the rows of the current main row.
    void unterAfterScroll(DataSet& dataSet);
    // Lookup text: the column of linked table i named by the field's display label, for the
    // row the main table's link column points at.
    QString GetText(int i, const Field& field);

protected:
    bool IsMultiTable() const override { return true; }

private:
    // Opens the main table for its fields even when it opens by range only.
    bool openProbe();
    void createLinkedTables();
    void buildLink(Link& l);
    QString viewName() const;
    void openThroughView();
    void openJoined();

    std::array<Link, kLinks> m_links;
    bool m_scrollKept = false;
};
