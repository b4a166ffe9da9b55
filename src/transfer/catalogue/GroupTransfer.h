#pragma once

#include "shopdb/BackslashMode.h"

#include <QHash>
#include <QString>

#include <memory>

class GroupTree;
class TQVTTable;
class TransferContext;

// Tbl_Waren: the product-group table "Warengruppe.DB" on the run's merchandise-management
// connection.
std::unique_ptr<TQVTTable> OpenGroupTable(TransferContext& ctx);

// The group tree of the active client into tree, as the group and article steps build it.
void BuildClientGroupTree(TransferContext& ctx, GroupTree& tree, TQVTTable& groups);

// Fills the blank internal path names ("Bezeichnung_Intern") of the active client's shop
// groups in the merchandise-management table: the parent's path + "_" + the name. Returns the
// names it stored, by group number.
QHash<int, QString> FillInternalNames(TransferContext& ctx, GroupTree& tree, TQVTTable& groups);

// The product-group step: tree, internal names, the groups into `wgruppen`, the further
// assignments of "warengruppen.xml" into `waverbindung`, and the article counts unless the
// articles follow in this run.
void Waren_Transfer(TransferContext& ctx, GroupTree& tree);

// The article count of every group (its own articles, those of the groups whose internal name
// begins with its internal name, and its further assignments) into `wgruppen.anzahl`; only
// the groups of idList ("1,2,3") unless that is empty, longer than 3000 characters or the
// transfer is complete. One statement that counts in the shop; a failure leaves the counts.
void CountGroupArticles(TransferContext& ctx, const QString& idList);

// That statement, for the groups of idList or, when it is empty, for all.
QString GroupCountStatement(BackslashMode mode, const QString& idList);

// The registry setting that switches the article counts on ("1", the default) or off.
bool GroupCountsWanted(TransferContext& ctx);
