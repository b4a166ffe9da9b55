#pragma once

#include "transfer/RunSummary.h"
#include "transfer/TransferContext.h"
#include "transfer/TransferObserver.h"
#include "transfer/TransferOptions.h"
#include "transfer/catalogue/GroupTree.h"
#include "transfer/trust/Reconciliation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class AppContext;
class ShopSqlExecutor;
class TQVTConnection;

// The steps of a transfer run, in the order they run.
enum class RunStep {
    Countries,
    AddressChanges,
    Customers,
    Suppliers,
    Prospects,
    PaymentTypes,
    Shipping,
    ProductGroups,
    Articles,
    SpecialPrices,
    News,
    Faq,
    Newsletter,
};
constexpr int RunStepCount = int(RunStep::Newsletter) + 1;

using StepFunction = std::function<void(TransferContext&)>;

// One row of the run's table: the step, the option that ticks it, the routine names it runs,
// the caption of its check box and the kind of data its failures are counted under.
struct RunStepRow {
    RunStep step;
    bool TransferOptions::*option;
    QString routine;
    QString caption;
    TransferKind kind;
};
const QList<RunStepRow>& RunStepTable();

// The transfer run of the transfer window: schema check, the ticked steps in their fixed order
// each inside a failure guard, picture copying into PictureDir and the closing messages. A
// step without a registered transfer is skipped and logged. One run at a time: a start during
// a run is refused.
class WaWiShopRun {
public:
    WaWiShopRun(AppContext& app, ShopSqlExecutor& shop, TQVTConnection& wawi);

    // Versions_Test of the shop schema: true when the shop answers and its schema is current.
    void setSchemaCheck(std::function<bool()> check) { m_schemaCheck = std::move(check); }
    // Action_SQLServerCFG: the shop connection settings, offered when the shop does not answer.
    void setSettingsAction(std::function<void()> action) { m_settingsAction = std::move(action); }
    void setObserver(TransferObserver* observer);
    // Gives a step its transfer; a null function removes it.
    void registerStep(RunStep step, StepFunction function);
    bool hasStep(RunStep step) const;

    enum class StartResult { Finished, Busy };
    // Action_Start. Busy when a run is already under way (nothing else happens then).
    StartResult start(const TransferOptions& options);
    bool running() const { return m_running; }

    // BitBtn1Click: STOP.
    void requestStop();
    // A close request: stops a run under way. True when the window may close now, false when
    // it must wait until the run has returned.
    bool requestClose();

    // Action_PicDelete: deletes the pictures of earlier runs from PictureDir. Refused (false)
    // during a run; an error is recorded in the scratch memo.
    bool deletePictures();

    // After every real run (not a dry run) the shop is reconciled with what should be in it.
    void setReconciliation(bool on) { m_reconcile = on; }
    const ReconciliationResult& reconciliation() const { return m_reconciliation; }

    const RunSummary& summary() const { return m_summary; }
    // TreeView1: the product-group tree the last group or article step built.
    const GroupTree& groupTree() const { return m_groupTree; }
    GroupTree& groupTree() { return m_groupTree; }
    // Memo1 of the last run.
    const QStringList& scratch() const { return m_scratch; }

private:
    void runSteps(TransferContext& ctx);
    void copyPictures(TransferContext& ctx);

    AppContext& m_app;
    ShopSqlExecutor& m_shop;
    TQVTConnection& m_wawi;
    std::function<bool()> m_schemaCheck;
    std::function<void()> m_settingsAction;
    TransferObserver m_silent;
    TransferObserver* m_observer = &m_silent;
    std::array<StepFunction, RunStepCount> m_steps{};
    bool m_running = false;
    bool m_closeRequested = false;
    RunSummary m_summary;
    bool m_reconcile = false;
    ReconciliationResult m_reconciliation;
    QStringList m_scratch;
    GroupTree m_groupTree;
};

// The closing messages of a run.
namespace RunMessages {
QString noShopConnection();
QString pictureReminder();
QString done();
} // namespace RunMessages
