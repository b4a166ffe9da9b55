#pragma once

#include "wawi/QVTDataSet.h"

#include <QString>

// Writes a failure that a table or query of the merchandise-management database survives to
// the log of its connection's application, as a warning from "Warenwirtschaft" reading
// "<Name>: <what>: <message>". A set without a connection has no log to reach and stays
// silent.
void LogSurvivedFailure(const QVTDataSet& set, const QString& what, const QString& message);
