// Takes the README's pictures of the windows a merchant uses, offscreen, on the program folder
// and registry the environment names (scripts/screenshots uses the demo's): the main window, the
// transfer window after a run and its report tab, "Shopkonfiguration" and the FTP window.
//   screenshots OUTPUT_FOLDER

#include "app/ui/Haupt.h"
#include "app/ui/WindowState.h"
#include "core/ProgramLocale.h"
#include "ftp/ui/TFM_FTP.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

namespace {

bool save(QWidget& widget, const QDir& out, const char* name) {
    QTest::qWait(100);
    const QString path = out.filePath(QString::fromLatin1(name));
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "written:" : "NOT written:", qPrintable(path));
    return ok;
}

// The configuration holds the shop's database password: never in a picture.
void hidePassword(QWidget& config) {
    auto* grid = config.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    if (!grid)
        return;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* key = grid->item(row, 0);
        QTableWidgetItem* value = grid->item(row, 1);
        if (key && value && key->text().contains(QLatin1String("pass"), Qt::CaseInsensitive))
            value->setText(QStringLiteral("********"));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UseProgramLocale();
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    SilentPrompt prompt;
    TFM_Haupt window{CommandLine{}};
    QSignalSpy started(&window, &TFM_Haupt::started);
    window.show();
    window.core().ctx.setPrompt(&prompt);
    started.wait(20000);
    // The same size for every picture, whatever size the demo's window was left at.
    window.resize(1100, 700);
    bool ok = save(window, out, "main-window.png");

    {
        // A short run by hand on the demo's data: countries, payment types and product groups.
        TFM_WaWiShop transfer(window.core(), &window);
        transfer.show();
        QTest::qWait(100);
        transfer.resize(760, 720);
        for (const char* name :
             {"CB_Adressen", "CB_Land", "CB_Zahlungsarten", "CB_Warengruppe", "CB_abDatum"}) {
            if (auto* box = transfer.findChild<QCheckBox*>(QString::fromLatin1(name)))
                box->setChecked(QByteArray(name) != "CB_Adressen" &&
                                QByteArray(name) != "CB_abDatum");
        }
        // All data, not only the changes since today, so the run has something to show.
        if (auto* all = transfer.findChild<QCheckBox*>(QStringLiteral("CB_alleDaten")))
            all->setChecked(true);
        transfer.start();
        auto* tabs = transfer.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        if (tabs)
            tabs->setCurrentIndex(0);
        ok = save(transfer, out, "transfer-window.png") && ok;
        if (tabs) {
            tabs->setCurrentWidget(tabs->findChild<QWidget*>(QStringLiteral("TS_Bericht")));
            ok = save(transfer, out, "transfer-report.png") && ok;
        }
        transfer.close();
    }

    window.execute(QStringLiteral("Action_CFG_Config"));
    QTest::qWait(200);
    if (auto* area = window.findChild<QMdiArea*>(QStringLiteral("MDIClient"))) {
        if (QMdiSubWindow* child = area->activeSubWindow()) {
            // Its content's size, whatever size the demo's window was left at.
            child->resize(ContentSize(child, area->viewport()->size()));
            hidePassword(*child->widget());
        }
        ok = save(window, out, "shop-configuration.png") && ok;
        area->closeAllSubWindows();
    }

    {
        TFM_FTP ftp(window.core().ctx, FtpEntry::Pictures, &window);
        ftp.show();
        ok = save(ftp, out, "ftp-window.png") && ok;
        ftp.close();
    }
    window.core().ctx.setPrompt(nullptr);
    return ok ? 0 : 1;
}
