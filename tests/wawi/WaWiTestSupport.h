#pragma once

#include "core/AppContext.h"
#include "wawi/QVTQuery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A clock that only moves when the layer sleeps, so waits and retries run at once.
class FakeClock : public WaitClock {
public:
    qint64 tickCount() override { return tick; }
    void sleep(int milliseconds) override {
        tick += milliseconds;
        slept += milliseconds;
        current = current.addMSecs(milliseconds);
    }
    QDateTime now() override { return current; }
    void advance(int milliseconds) {
        tick += milliseconds;
        current = current.addMSecs(milliseconds);
    }

    qint64 tick = 0;
    qint64 slept = 0;
    QDateTime current{QDate(2016, 3, 5), QTime(10, 0)};
};

// An application context of its own: program folder and registry in a temporary folder,
// German locale.
struct TestContext {
    QTemporaryDir dir;
    AppContext ctx{dir.path() + QStringLiteral("/registry.ini")};

    TestContext() {
        ctx.folders.ProgramDir = dir.path() + u'/';
        ctx.locale = LocaleSettings::german();
    }

    // Lines of the SQL error log of the clock's day, empty when there is none.
    QStringList errorLog(const QDateTime& now) const {
        QFile file(QDir(dir.path())
                       .filePath(QStringLiteral("SQLERROR_") +
                                 now.toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral(".LOG")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

// The address groups ("AdrArtVer.DB", index "Adresse") of the open address table master, linked
// by "Adresse".
inline void LinkAddressGroups(TQVTTable& detail, TQVTTable& master) {
    detail.SetTableName(QStringLiteral("AdrArtVer.DB"));
    detail.SetIndexName(QStringLiteral("Adresse"));
    detail.MasterFields = QStringLiteral("Adresse");
    detail.SetMasterSource(&master);
}

inline void OpenAddresses(TQVTTable& master) {
    master.SetTableName(QStringLiteral("Adressen.DB"));
    master.Open();
}
