// The main window offscreen: its side bar, the WebPanel, the error list and the unattended
// start with a display.
#include "WindowTestSupport.h"

#include "app/SideBar.h"
#include "app/UnattendedRun.h"
#include "app/ui/Haupt.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBox>

namespace {

// Fixture that builds a TFM_Haupt for each test; files the tests read or write, such as
// ShopMod.log and shop/config/config.up, go through folder, and every message box text lands in
// prompt.messages.
class MainWindowTest : public ::testing::Test {
protected:
    // A main window started with arguments, its show step done, messages kept silent.
    std::unique_ptr<TFM_Haupt> startWindow(const QStringList& arguments = {}) {
        auto window = std::make_unique<TFM_Haupt>(ParseCommandLine(arguments));
        window->core().ctx.setPrompt(&prompt);
        // The spy has to exist before show(), because a started signal emitted during show() would
        // otherwise go unrecorded and the wait would run its full 5000 ms.
        QSignalSpy started(window.get(), &TFM_Haupt::started);
        window->show();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; a timeout fails the test but still hands the window back.
        EXPECT_TRUE(started.wait(5000));
        return window;
    }

    // Flattens the items of every QListWidget child into one list; the caption test compares it
    // position by position with SideBarItems(), so it relies on findChildren yielding the lists in
    // side-bar order.
    QList<QListWidgetItem*> items(TFM_Haupt& w) {
        QList<QListWidgetItem*> all;
        for (QListWidget* list : w.findChildren<QListWidget*>()) {
            for (int i = 0; i < list->count(); ++i)
                all.append(list->item(i));
        }
        return all;
    }

    ProgramFolder folder;
    SilentPrompt prompt;
};

} // namespace

// Index 3 below means the fourth of the five panels is the one open at start.
TEST_F(MainWindowTest, CaptionSideBarAndActions) {
    auto w = startWindow();
    EXPECT_EQ(w->windowTitle(), "QVT-Velkor DuvodOdudevi X5 SQL-Connector");
    auto* bar = w->findChild<QToolBox*>("InspectorBar1");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bar->itemText(i), SideBarPanels()[i]);
    EXPECT_EQ(bar->currentIndex(), 3);
    // An item is shown exactly when its action has a window; "Bestellungen abholen" is hidden
    // at start.
    const QList<QListWidgetItem*> all = items(*w);
    ASSERT_EQ(all.size(), SideBarItems().size());
    for (int i = 0; i < all.size(); ++i) {
        const SideBarItem& entry = SideBarItems()[i];
        EXPECT_EQ(all[i]->text(), entry.caption);
        // Hidden is the OR of both conditions, so an action without a window hides its item even
        // when hiddenAtStart is false.
        EXPECT_EQ(all[i]->isHidden(), !w->available(entry.action) || entry.hiddenAtStart)
            << entry.action.toStdString();
    }
    // These four actions must have a window in every start.
    for (const char* name : {"Action_WaWiShop", "Action_WaWiCFG", "Action_Debug_On", "Action_Ende"})
        EXPECT_TRUE(w->available(name)) << name;
    auto* debugOn = w->findChild<QAction*>("Action_Debug_On");
    EXPECT_EQ(debugOn->shortcut(), QKeySequence("Ctrl+Alt+D"));
    EXPECT_EQ(w->findChild<QAction*>("Action_Debug_Off")->shortcut(), QKeySequence("Ctrl+D"));
    EXPECT_EQ(w->findChild<QAction*>("Action_Ende")->text(), "&Ende");
    EXPECT_EQ(w->findChild<QAction*>("Action_Ende")->toolTip(), "Programm beenden");
}

// Each visible item is dispatched on the action name stored under Qt::UserRole + 1; a branch per
// known action checks its effect, and an unknown action fails the test, so a new side-bar item
// cannot pass unchecked.
TEST_F(MainWindowTest, SideBarItemsExecuteTheirActions) {
    auto w = startWindow();
    const QHash<QString, QString> windows = {
        {"Action_WaWiShop", "TFM_WaWiShop"},      {"Action_WaWiCFG", "TFM_WaWiCFG"},
        {"Action_SQLServerCFG", "TFM_SQLServer"}, {"Action_FTP", "TFM_FTP"},
        {"Action_FTPBilder", "TFM_FTP"},          {"Action_FTP_Config", "TFM_FTP"}};
    for (QListWidgetItem* item : items(*w)) {
        if (item->isHidden())
            continue;
        const QString action = item->data(Qt::UserRole + 1).toString();
        if (windows.contains(action)) {
            QString opened;
            // The three FTP actions all open TFM_FTP; the modal is only recorded, and its name is
            // compared after sideBarClicked returns.
            OnNextModal([&](QWidget* modal) { opened = modal->objectName(); });
            w->sideBarClicked(item);
            EXPECT_EQ(opened, windows[action]);
        } else if (action == "Action_CFG_Config") {
            auto* area = w->findChild<QMdiArea*>("MDIClient");
            w->sideBarClicked(item);
            ASSERT_EQ(area->subWindowList().size(), 1);
            EXPECT_EQ(area->subWindowList().first()->widget()->objectName(), "TFM_Config");
            // The background shows only while no child window is open.
            QTest::qWait(600);
            EXPECT_TRUE(w->findChild<QLabel*>("PA_Hintergrund")->isHidden());
            // Closing the child again leaves no subwindow open for the remaining items, so the
            // size check of 1 holds.
            area->closeAllSubWindows();
        } else if (action == "Action_Debug_On") {
            auto* panel = w->findChild<QWidget*>("PA_WEB");
            auto* status = w->findChild<QWidget*>("PA_Web_Status");
            w->sideBarClicked(item);
            EXPECT_FALSE(panel->isHidden());
            EXPECT_FALSE(status->isHidden());
            EXPECT_TRUE(w->core().gateway.webStatusVisible);
            // The item toggles: a second click collapses the panel to its strip.
            w->sideBarClicked(item);
            EXPECT_FALSE(panel->isHidden());
            EXPECT_TRUE(status->isHidden());
            // Collapsed means still shown but at most 5 pixels high, with the status part hidden.
            EXPECT_LE(panel->maximumHeight(), 5);
            EXPECT_FALSE(w->core().gateway.webStatusVisible);
        } else {
            ADD_FAILURE() << "side-bar item without a check: " << action.toStdString();
        }
    }
}

TEST_F(MainWindowTest, ErrorListShownExactlyWhenItHoldsLines) {
    auto w = startWindow();
    ProgramCore& core = w->core();
    // The schema check is stubbed to pass, so only the registered Countries step decides the
    // outcome.
    core.run.setSchemaCheck([] { return true; });
    bool fail = true;
    // The step captures fail by reference, so the loop below switches between a failing and a
    // clean run without registering again.
    core.run.registerStep(RunStep::Countries, [&](TransferContext& ctx) {
        if (fail)
            ctx.app.errorList.append("Fehlernr: 1146 INSERT INTO laender");
    });
    auto* memo = w->findChild<QPlainTextEdit*>("Memo1");
    for (const bool failing : {true, false}) {
        fail = failing;
        // Answers the transfer dialog: only the countries box ticked, then Button1 starts the run.
        OnNextModal([](QWidget* modal) {
            modal->findChild<QCheckBox*>("CB_Adressen")->setChecked(false);
            modal->findChild<QCheckBox*>("CB_Land")->setChecked(true);
            modal->findChild<QPushButton*>("Button1")->click();
        });
        w->execute("Action_WaWiShop");
        // On the second, clean pass the memo filled by the first pass must be emptied and hidden
        // again.
        EXPECT_EQ(memo->isHidden(), !failing);
        EXPECT_EQ(memo->toPlainText().isEmpty(), !failing);
        // Both runs end with "fertig"; a line in the error list does not change the closing
        // message.
        EXPECT_EQ(prompt.messages.last(), "fertig");
    }
}

TEST_F(MainWindowTest, UnattendedStartWithADisplayRunsAndCloses) {
    // Built directly rather than through startWindow, because with -AUTO the window closes itself
    // and no prompt is installed.
    auto window = std::make_unique<TFM_Haupt>(ParseCommandLine({"-AUTO"}));
    ProgramCore& core = window->core();
    core.run.setSchemaCheck([] { return true; });
    // Scripted steps write nothing a reconciliation with the shop could check.
    core.run.setReconciliation(false);
    QStringList steps;
    for (const RunStepRow& row : RunStepTable())
        core.run.registerStep(row.step, [&, row](TransferContext&) { steps.append(row.routine); });
    window->show();
    // Polls for at most 200 × 25 ms = 5 s until the window has closed.
    for (int i = 0; i < 200 && window->isVisible(); ++i)
        QTest::qWait(25);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->exitStatus(), 0);
    // The deletion guard's dry run goes through every step before the run.
    EXPECT_EQ(steps.size(), 2 * RunStepTable().size());
    EXPECT_TRUE(ReadAutoWatermark(core.ctx).isValid());
    QFile log(folder.path("ShopMod.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Automatik"));
}

TEST_F(MainWindowTest, PendingConfigurationUpdateSuppressesTheSwitch) {
    // The file is written before the window starts, so it is already there when the start decides
    // on the unattended switch.
    folder.write("shop/config/config.up", "<?php\n");
    auto w = startWindow({"-AUTO"});
    QTest::qWait(700);
    EXPECT_TRUE(w->isVisible());
    // After 700 ms the window is still up and its TI_AUTO timer was never left running.
    EXPECT_FALSE(w->findChild<QTimer*>("TI_AUTO")->isActive());
}
