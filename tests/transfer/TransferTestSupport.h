#pragma once

// What the transfer tests share: an observer that notes what a run shows, the run engine on a
// program context of its own, and (against the servers) a fresh shop database with dumps of
// its tables.

#include "core/Settings.h"
#include "shopdata/LocalDataSets.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopSqlExecutor.h"
#include "support/ShopDbTest.h"
#include "transfer/TransferObserver.h"
#include "transfer/WaWiShopRun.h"
#include "wawi/QVTConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>

// Writes a local set file of the program folder with the given rows (field name -> value).
inline void WriteLocalSet(const QString& programDir, LocalFile file,
                          const QList<QVariantMap>& rows) {
    DataSet set(LocaleSettings::german());
    CreateLocalDataSet(set, file);
    for (const QVariantMap& row : rows) {
        set.append();
        for (auto it = row.begin(); it != row.end(); ++it)
            set.fieldByName(it.key()).setValue(it.value());
        set.post();
    }
    set.saveToFile(LocalFilePath(programDir, file));
}

class RecordingObserver : public TransferObserver {
public:
    void status(const QString& text) override { statuses.append(text); }
    void progress(int percent) override {
        lastProgress = percent;
        if (onProgress)
            onProgress(percent);
    }
    void scratchLine(const QString& line) override { scratch.append(line); }
    void stepStarted(const QString& routine, const QString&) override { steps.append(routine); }
    void runStarted() override { ++started; }
    void runFinished() override { ++finished; }
    void errorListVisible(bool visible) override { errorListShown = visible; }
    void closeWindow() override { ++closed; }

    QStringList statuses;
    QStringList scratch;
    QStringList steps;
    int lastProgress = -1;
    int started = 0;
    int finished = 0;
    int closed = 0;
    bool errorListShown = false;
    std::function<void(int)> onProgress;
};

// The run engine with a silent prompt and a recording observer on a context of its own.
// Without servers: the shop is never asked unless a step asks it.
struct RunHarness {
    QTemporaryDir home;
    AppContext ctx{home.filePath(QStringLiteral("registry.ini"))};
    ShopGateway gateway{ctx};
    ShopSqlExecutor executor{ctx, gateway};
    TQVTConnection wawi{ctx};
    WaWiShopRun run{ctx, executor, wawi};
    RecordingObserver observer;
    SilentPrompt prompt;

    RunHarness() {
        ctx.folders.ProgramDir = home.path() + u'/';
        ctx.folders.ShopDir = ctx.folders.ProgramDir + QStringLiteral("shop/");
        ctx.folders.PictureWebDir = QStringLiteral("abilder/");
        ctx.folders.TempDir = ctx.folders.ProgramDir + QStringLiteral("tmp/");
        ctx.folders.LimitKeyword = QStringLiteral("LIMIT");
        ctx.folders.PageSize = 30;
        ctx.locale = LocaleSettings::german();
        ctx.setPrompt(&prompt);
        run.setObserver(&observer);
        run.setSchemaCheck([] { return true; });
    }
};

// The engine on the servers' shop: a fresh shop database (schema applied), reached through the
// gateway unless useDirect() is called.
class TransferServerTest : public ShopDbTest {
protected:
    void SetUp() override {
        ShopDbTest::SetUp();
        if (IsSkipped())
            return;
        ctx->locale = LocaleSettings::german();
        ctx->settings.SQL_Data = freshShopDatabase(QStringLiteral("transfer"));
        ctx->setPrompt(&prompt);
        wawi = std::make_unique<TQVTConnection>(*ctx);
        run = std::make_unique<WaWiShopRun>(*ctx, *executor, *wawi);
        run->setObserver(&observer);
        run->setSchemaCheck([] { return true; });
    }

    // Kills the run's direct shop connection from a second connection, as a lost server would.
    void killShopConnection() {
        // Its id without a query: a request of queued statements may be under way on it.
        const qint64 id = executor->SQLConnection1.serverThreadId();
        ASSERT_GT(id, 0);
        servers().connect().exec("KILL " + QString::number(id));
    }

    // Kills the shop connection once the article step has read 20 articles; killed says
    // whether that happened.
    void killShopConnectionDuringArticles(bool& killed) {
        killed = false;
        observer.onProgress = [this, &killed](int) {
            if (killed || run->summary()[TransferKind::Articles].read < 20)
                return;
            killed = true;
            killShopConnection();
        };
    }

    // Points the run at another fresh shop database.
    QString switchShopDatabase(const QString& tag) {
        executor->SQLConnection1.disconnect();
        ctx->settings.SQL_Data = freshShopDatabase(tag);
        return ctx->settings.SQL_Data;
    }

    // Every row of a table as "a|b|c" in the given order, leaving out the named columns; from
    // the shop database unless another is named.
    QStringList dump(const QString& table, const QString& order, const QStringList& without = {},
                     const QString& database = {}) {
        TestConnection db =
            servers().connect(database.isEmpty() ? ctx->settings.SQL_Data : database);
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM ") + table +
                              QStringLiteral(" ORDER BY ") + order);
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i) {
                if (without.contains(record.fieldName(i)))
                    continue;
                cells.append(q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            }
            rows.append(cells.join(u'|'));
        }
        return rows;
    }

    SilentPrompt prompt;
    RecordingObserver observer;
    std::unique_ptr<TQVTConnection> wawi;
    std::unique_ptr<WaWiShopRun> run;
};
