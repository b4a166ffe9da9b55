// The transfer window's report tab and the deletion guard of runs by hand, offscreen against the
// servers' shop.
#include "WindowTestSupport.h"

#include "app/ProgramCore.h"
#include "app/ui/WaWiShopWindow.h"
#include "support/TestServers.h"
#include "transfer/trust/RunSafety.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Fixture against the test servers: a fresh shop database holding ten articles, and an Articles
// step scripted to remove eight of them and send one statement the shop refuses.
class ReportWindowTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // When the base fixture has skipped the test, the rest, which needs the servers, is left
        // out.
        if (IsSkipped())
            return;
        core.createStep();
        core.ctx.setPrompt(&prompt);
        core.ctx.locale = LocaleSettings::german();
        core.run.setSchemaCheck([] { return true; });
        // The steps are scripted: there is nothing a reconciliation could check.
        core.run.setReconciliation(false);
        // The settings point at the test database server and a database created fresh for this
        // fixture.
        ShopSettings& s = core.ctx.settings;
        s.SQL_Server = "MySQL";
        s.SQL_Host = servers().dbHostPort();
        s.SQL_User = servers().dbUser;
        s.SQL_Pass = servers().dbPassword;
        s.SQL_Data = freshShopDatabase("window");
        // Rows zaehler 1 to 10 with article numbers A1 to A10; the DELETE below leaves only 9 and
        // 10.
        for (int i = 1; i <= 10; ++i)
            shop().exec(QStringLiteral("INSERT INTO artikel (zaehler, artikelnummer) VALUES "
                                       "(%1, 'A%1')")
                            .arg(i));
        // The article step removes eight of the ten articles and sends one statement the shop
        // refuses.
        core.run.registerStep(RunStep::Articles, [](TransferContext& ctx) {
            // Ten rows read and eight to remove are the figures behind the guard's "8 von 10"
            // line, that is 80 %.
            ctx.countRead(TransferKind::Articles, 10);
            ctx.exec(TransferKind::Articles, Statement::Remove,
                     "DELETE FROM artikel WHERE zaehler<=8", 8);
            ctx.exec(TransferKind::Articles, Statement::Insert,
                     "INSERT INTO keine_tabelle VALUES (1)");
        });
    }

    // Each call opens a new connection to the same fresh database.
    TestConnection shop() { return servers().connect(core.ctx.settings.SQL_Data); }

    // Sets the guard of runs by hand in the window's spin box.
    void setGuard(QWidget& w, int percent) {
        auto* box = w.findChild<QSpinBox*>("SE_Loeschschutz");
        ASSERT_NE(box, nullptr);
        box->setValue(percent);
        // setValue alone does not emit editingFinished, and the window saves the value on that
        // signal; the settings read back prove it was stored.
        emit box->editingFinished();
        EXPECT_EQ(ReadRunSafetySettings(core.ctx).guardByHand, percent);
    }

    // A missing or unparsable file yields an empty object, so the lookups in the tests then read
    // false or 0.
    QJsonObject reportFile() {
        QFile file(folder.path("bericht.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ProgramFolder folder;
    ProgramCore core;
    SilentPrompt prompt;
};

} // namespace

TEST_F(ReportWindowTest, GuardStopsARunByHandAndTheReportTabShowsWhatARunDid) {
    TFM_WaWiShop w(core);
    w.show();
    auto* file = w.findChild<QLineEdit*>("ED_Bericht");
    ASSERT_NE(file, nullptr);
    file->setText("bericht.json");
    // The name is saved on editingFinished; the report is later read from folder.path of the same
    // relative name.
    emit file->editingFinished();
    EXPECT_EQ(ReadRunSafetySettings(core.ctx).reportFile, "bericht.json");
    w.findChild<QCheckBox*>("CB_Adressen")->setChecked(false);
    w.findChild<QCheckBox*>("CB_Artikel")->setChecked(true);
    auto* tabs = w.findChild<QTabWidget*>("PageControl1");
    auto* headline = w.findChild<QLabel*>("LB_Bericht");
    auto* counts = w.findChild<QTableWidget*>("TW_Bericht");
    auto* lines = w.findChild<QPlainTextEdit*>("Memo_Bericht");
    ASSERT_TRUE(tabs && headline && counts && lines);

    // 80 % of the articles would go: the guard set to 50 % stops before the first removal.
    setGuard(w, 50);
    w.findChild<QPushButton*>("Button1")->click();
    // All ten articles are still there, so the guard stopped the run before the DELETE.
    EXPECT_EQ(shop().value("SELECT COUNT(*) FROM artikel").toInt(), 10);
    ASSERT_FALSE(prompt.messages.isEmpty());
    EXPECT_TRUE(prompt.messages.last().startsWith("Löschschutz"))
        << prompt.messages.last().toStdString();
    // A tripped guard closes with its own message and never with "fertig".
    EXPECT_FALSE(prompt.messages.contains("fertig"));
    EXPECT_EQ(tabs->currentWidget()->objectName(), "TS_Bericht");
    EXPECT_TRUE(headline->text().contains("Löschschutz")) << headline->text().toStdString();
    EXPECT_TRUE(lines->toPlainText().contains("artikel: 8 von 10 Zeilen würden entfernt"))
        << lines->toPlainText().toStdString();
    EXPECT_TRUE(reportFile()["deletion_guard"].toObject()["tripped"].toBool());
    // After the stopped run the start button is usable again.
    EXPECT_TRUE(w.findChild<QPushButton*>("Button1")->isEnabled());

    // Off (0), the run goes through; the tab shows its counts and the refused statement.
    setGuard(w, 0);
    prompt.messages.clear();
    w.findChild<QPushButton*>("Button1")->click();
    // Only zaehler 9 and 10 remain after the DELETE.
    EXPECT_EQ(shop().value("SELECT COUNT(*) FROM artikel").toInt(), 2);
    EXPECT_EQ(prompt.messages, QStringList{"fertig"});
    // Status 1 comes from the statement the shop refused, although the run ends with "fertig".
    EXPECT_TRUE(headline->text().contains(", Status 1, Dauer ")) << headline->text().toStdString();
    ASSERT_EQ(counts->rowCount(), 1);
    QStringList row;
    for (int c = 0; c < counts->columnCount(); ++c)
        row.append(counts->item(0, c)->text());
    // 10 is the step's countRead and the 8 in the fifth column is the DELETE's count, under the
    // "gelöscht" header; columns past the seventh are not compared.
    EXPECT_EQ(row.mid(0, 7), QStringList({"Artikel", "10", "0", "0", "8", "0", "1"}));
    EXPECT_EQ(counts->horizontalHeaderItem(4)->text(), "gelöscht");
    EXPECT_TRUE(lines->toPlainText().contains("keine_tabelle"))
        << lines->toPlainText().toStdString();
    const QJsonObject report = reportFile();
    EXPECT_EQ(report["exit_status"].toInt(), 1);
    // With the guard off the report carries no deletion_guard entry at all.
    EXPECT_FALSE(report.contains("deletion_guard"));
}
