#pragma once

#include <QString>

// A statement's text as the shop receives it, whichever way it travels: "´" becomes
// "&acute;". The address of a gateway request has always carried it so; the direct path and
// the gateway's form send the same text, so every path stores the same.
QString ShopStatementText(const QString& sql);
