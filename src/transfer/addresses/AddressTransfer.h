#pragma once

#include "transfer/RunSummary.h"

#include <QString>

#include <functional>

class DataSet;
class TQVTTable;
class TransferContext;
class WaWiShopRun;

// Adressen_Transfer: the addresses of one kind (0 customers, 1 suppliers, 2 prospects) of the
// active client into the shop table "adressen", with the shop's own column list. Rows the shop
// created (negative key) take the merchandise-management key together with everything that
// refers to them; addresses marked "Onlinenot" are removed by number; customers also send
// their address groups. Raises DataSetError when the shop's columns cannot be read.
void Adressen_Transfer(TransferContext& ctx, int kind);

// The kind of data an address kind is counted under.
TransferKind AddressKind(int kind);

// Points every shop row that refers to the address key from at the key to: orders,
// favourites, product ratings and visitor counters.
void RepointShopReferences(TransferContext& ctx, TransferKind kind, qint64 from, qint64 to);

// Runs the query sql in pages of PageSize + 1 rows into QVTSQL2 for the offsets below count
// and calls each for every row, until a page fails or comes back empty, or a stop is asked.
void ForEachShopRowInPages(TransferContext& ctx, TransferKind kind, const QString& sql,
                           qint64 count, const std::function<void(DataSet&)>& each);

// Points the shop addresses at shop payment types: a negative merchandise-management
// condition at the payment type carrying it, and addresses without a payment type at the
// first payment type marked for new customers.
void MapAddressPaymentTypes(TransferContext& ctx, TransferKind kind);

// Filter off, filter text and extra SQL condition cleared.
void ClearTableConditions(TQVTTable& table);

// Gives the run its address steps: the changes from the shop, customers, suppliers, prospects.
void RegisterAddressSteps(WaWiShopRun& run);
