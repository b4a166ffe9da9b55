#pragma once

#include "core/DataSetTypes.h"
#include "wawi/SqlDialect.h"

#include <QString>

// The column type CREATE TABLE writes for a field on a server type: SQL
// Server, MySQL or Access; empty for a server not yet determined.
QString SqlTypeName(const FieldDef& field, ServerType serverType);
