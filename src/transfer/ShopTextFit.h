#pragma once

#include "core/AppContext.h"
#include "shopdb/BackslashMode.h"
#include "shopdb/ShopSchema.h"
#include "transfer/RunSummary.h"

#include <QString>

#include <functional>
#include <optional>

// Keeps the texts a run writes within the widths of their shop columns, as the program's own
// schema scripts create them: a server in strict mode refuses a whole row whose text is too
// long, and the conversions ("\"" becomes two apostrophes, "´" becomes "&acute;") can make a
// text longer than the merchandise-management field it came from.
class ShopTextFit {
public:
    // The statement with its texts cut (FitTextsToWidths). Each value cut is counted in kind's
    // `cut` and written to the log as a warning. mode is asked only for a statement on a table
    // with text widths. The widths are read from app's ProgramDir at the first call.
    QString fit(const QString& sql, AppContext& app, KindSummary& kind,
                const std::function<BackslashMode()>& mode);

private:
    std::optional<ShopTextWidths> m_widths;
};
