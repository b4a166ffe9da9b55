#pragma once

#include "app/CommandLine.h"
#include "core/AppContext.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopSchema.h"
#include "shopdb/ShopSqlExecutor.h"
#include "shopdb/StatementLog.h"
#include "transfer/WaWiShopRun.h"
#include "wawi/ClientSelection.h"
#include "wawi/QVTConnection.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the main window owns without being a window: the program context, the shop gateway
// and executor, the merchandise-management connection with its client selection, the
// transfer engine, and the start-up and closing steps. The main window and the headless run
// both drive it.
class ProgramCore {
public:
    explicit ProgramCore(ShopDbObserver* shopObserver = nullptr,
                         const QString& registryPath = Registry::defaultPath());
    // Removes the scratch folder this process made for itself, if any.
    ~ProgramCore();
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    AppContext ctx;
    ShopGateway gateway;
    ShopSqlExecutor executor;
    TQVTConnection QVTConnection1;
    ClientSelection selection;
    WaWiShopRun run;
    // The statement log of the executor, when the command line or the settings ask for one.
    StatementLog statementLog;

    CommandLine commandLine;
    // The lines of "SHOP.XXL" when the file exists.
    QStringList shopXxl;
    // StartDateText: the day the first transfer window of this program run was made.
    QString StartDateText;
    // Memo_ArEig: default names of the article variant properties, at least five lines.
    QStringList Memo_ArEig;

    // Shows what the schema check before each run does (the transfer window); none when unset.
    VersionTestObserver* versionObserver = nullptr;

    // The FTP picture upload of the unattended run: true when it went through or had nothing
    // to do.
    std::function<bool()> uploadPictures;
    // The pending configuration update ("config.up") merged into the shop's configuration.
    std::function<void()> applyConfigUpdate;
    // The order pickup of "-ORDER" without a window; returns the exit status.
    std::function<int()> pickupOrders;

    // The create step: folders and defaults, the edition number, "Lager.mod", "SHOP.XXL".
    // programFile names the executable whose folder is ProgramDir unless $SHOPMOD_HOME says
    // otherwise.
    void createStep(const QString& programFile = QString());

    struct ShowOutcome {
        QStringList messages; // to be shown (or logged) in this order
        bool merchandiseManagementFound = true;
        bool endProgram = false; // the client table could not be read
    };
    // The show step without its windows: edition and client, "ShopMod.ini",
    // "artikelvarianten.cfg", PictureDir, PictureList.
    ShowOutcome showStep();

    // ProgramDir + ShopFolderName + "/config/config.up".
    QString configUpdatePath() const;
    bool configUpdatePending() const;
    // The switch the start honours.
    StartSwitch startSwitch() const;

    // Closing the main window: stop what runs, save "ShopMod.ini", remove the scratch folder
    // made for this process alone.
    bool close(QString* error = nullptr);
};

// Names of files beside the program.
namespace ProgramFiles {
inline const QString ShopXxl = QStringLiteral("SHOP.XXL");
inline const QString LagerMod = QStringLiteral("Lager.mod");
inline const QString ArticleVariants = QStringLiteral("artikelvarianten.cfg");
inline const QString Log = QStringLiteral("ShopMod.log");
inline const QString Lock = QStringLiteral("ShopMod.lock");
} // namespace ProgramFiles
