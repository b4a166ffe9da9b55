// Windows open at the size their content needs and reopen at the size they were left at.
#include "WindowTestSupport.h"

#include "app/ProgramCore.h"
#include "app/ui/WaWiShopWindow.h"
#include "shopdb/ui/TFM_Config.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>

namespace {

class WindowGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("shop/config/config.php",
                     "<?php\n$shopname = \"Mein Shop\"; // Titel\n$mail = \"info@example.com\";\n"
                     "?>\n");
        core.createStep();
        core.ctx.setPrompt(&prompt);
        area.resize(1200, 800);
        area.show();
    }

    // The configuration editor as the main window opens it: a child window of the area.
    QMdiSubWindow* openConfig() {
        auto* window = new TFM_Config(core.ctx);
        QMdiSubWindow* child = area.addSubWindow(window);
        QObject::connect(window, &QObject::destroyed, child, &QObject::deleteLater);
        window->show();
        QTest::qWait(50);
        return child;
    }

    ProgramFolder folder;
    ProgramCore core;
    SilentPrompt prompt;
    QMdiArea area;
};

} // namespace

TEST_F(WindowGeometryTest, ChildWindowShowsEveryColumnAndReopensAtItsSavedSize) {
    QMdiSubWindow* child = openConfig();
    auto* grid = child->findChild<QTableWidget*>("StringGrid1");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columnCount(), 3);
    // Key, value and remark are all in view, the value column not cut off.
    EXPECT_GE(grid->viewport()->width(), grid->horizontalHeader()->length());
    EXPECT_GE(grid->viewport()->height(), grid->verticalHeader()->length());

    child->setGeometry(30, 20, 900, 500);
    child->widget()->close();
    QTest::qWait(20);
    child = openConfig();
    EXPECT_EQ(child->geometry(), QRect(30, 20, 900, 500));
    child->widget()->close();
}

TEST_F(WindowGeometryTest, DialogReopensAtItsSavedSize) {
    QSize target;
    {
        TFM_WaWiShop w(core);
        w.show();
        QTest::qWait(50);
        // Within the offscreen screen (800 × 600), and other than the size it opened at.
        target = (w.minimumSizeHint() + QSize(30, 20)).boundedTo(QSize(795, 590));
        ASSERT_NE(w.size(), target);
        w.resize(target);
        w.close();
    }
    TFM_WaWiShop again(core);
    again.show();
    QTest::qWait(50);
    EXPECT_EQ(again.size(), target);
}
