#pragma once

#include "shopdata/LocalDataSets.h"
#include "transfer/RunSummary.h"

#include <QString>

class DataSet;
class Field;
class TransferContext;
class WaWiShopRun;

// A field's value as the shop wants it: dates and times in ISO form (the locale's text would
// not be read by the server), flags as 1/0 or TRUE/FALSE, everything else as its text.
QString ShopFieldText(const Field& field, bool numericColumn);
// Date, date-time and time columns, which take no blank text.
bool IsDateColumn(FieldType type);

// How DataSetTransfer decides between insert and update.
enum class MatchRule {
    ByColumn,     // look the row up by the match column (unless the table was empty)
    AlwaysInsert, // every row is new (the old rows were removed before)
};

// Copies the open data set into the shop table of the same column names: the shop's own
// first column is left out unless it is the match column; the picture field (empty: none)
// becomes a picture reference; every value goes by the shop literal rules. Emptied first on a
// complete transfer. Raises DataSetError when the shop's columns cannot be read or a row lacks
// the match field.
void DataSetTransfer(TransferContext& ctx, DataSet& data, const QString& table,
                     const QString& pictureField, const QString& matchColumn, TransferKind kind,
                     MatchRule rule = MatchRule::ByColumn);

// Opens a local set file of ProgramDir into ctx.ClientDataSet_XML; false (set closed) when the
// file does not exist. A damaged file raises.
bool OpenLocalSet(TransferContext& ctx, LocalFile file);
// Closes the local set without saving it, filter and index removed.
void CloseLocalSet(TransferContext& ctx);

// The side-data steps of the run.
void Land_Transfer(TransferContext& ctx);
void Versandarten(TransferContext& ctx);
void Versandkosten(TransferContext& ctx);
void News_Transfer(TransferContext& ctx);
void FAQ_Transfer(TransferContext& ctx);
void NewsLetter_Transfer(TransferContext& ctx);

// Gives the run its side-data steps (countries, shipping, news, FAQ, newsletter).
void RegisterSideDataSteps(WaWiShopRun& run);
