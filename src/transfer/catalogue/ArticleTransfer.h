#pragma once

#include <QString>

class GroupTree;
class TransferContext;

// The article step: the active client's articles into the shop table `artikel`, their columns
// driven by the shop table's own column list; offline articles removed by number in batches;
// after every written article its group links, quantity prices and variants; at the end the
// article counts of the groups.
void Artikel_Transfer(TransferContext& ctx, GroupTree& tree);

// The removal statements of offline articles are sent before their list would pass this many
// characters.
inline constexpr int kRemovalListLimit = 1200;

// The value of the shop column "grundanzeige": the base-price unit, with the price per unit
// when a factor is given ("100 g = 0.25").
QString BasePriceText(const QString& unit, double factor, double price);

// The accessory list of the shop column "empfehlung" made from an already resolved list:
// "|" (with or without a following line break) becomes ",", line breaks go, a final ","
// too.
QString AccessoryListText(const QString& resolved);
