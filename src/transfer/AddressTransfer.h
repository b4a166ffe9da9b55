#pragma once

#include "transfer/RunSummary.h"

#include <QString>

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

// Points the shop addresses at shop payment types: a negative merchandise-management
// condition at the payment type carrying it, and addresses without a payment type at the
// first payment type marked for new customers.
void MapAddressPaymentTypes(TransferContext& ctx, TransferKind kind);

// Filter off, filter text and extra SQL condition cleared.
void ClearTableConditions(TQVTTable& table);

// Gives the run its address steps: customers, suppliers, prospects.
void RegisterAddressSteps(WaWiShopRun& run);
