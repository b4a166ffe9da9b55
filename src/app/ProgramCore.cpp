/*
 * Holds the program state that is not a window, together with its start and closing steps. The
 * constructor wires the members in dependency order and installs the schema check, reconciliation
 * and the three std::function hooks. createStep sets up folders and file-driven settings; showStep
 * then chooses edition and client, loads the settings and opens the statement log; close stops
 * work, saves the settings and removes the scratch folder. RunHeadless calls createStep before
 * showStep and close last.
 */
#include "app/ProgramCore.h"

#include "app/UnattendedChecks.h"
#include "core/Settings.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "ftp/FtpUpload.h"
#include "shopdb/ConfigPhp.h"
#include "shopdb/OrderPickup.h"
#include "shopdb/ShopSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kStartLogSource = QStringLiteral("Start");

// Lines of a text file beside the program; empty when it cannot be read.
QStringList fileLines(const QString& path) {
    // CRLF, CR and LF all end a line, and one trailing empty line is dropped: "a\r\nb\n" gives "a"
    // and "b".
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = TextEncoding::decodeText(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines without "=", or starting with "=", are skipped. Only the first "=" splits, so "a=b=c"
// gives "a" and "b=c", and duplicate names are all kept in order.
IniFile::KeyValues nameValues(const QStringList& lines) {
    IniFile::KeyValues values;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.append({line.left(eq), line.mid(eq + 1)});
    }
    return values;
}

} // namespace

ProgramCore::ProgramCore(ShopDbObserver* shopObserver, const QString& registryPath)
    : ctx(registryPath), gateway(ctx, shopObserver), executor(ctx, gateway, shopObserver),
      QVTConnection1(ctx), selection(ctx, QVTConnection1), run(ctx, executor, QVTConnection1) {
    // These lambdas capture this, so they are valid only while this core lives.
    run.setSchemaCheck([this] { return Versions_Test(ctx, executor, versionObserver); });
    run.setReconciliation(true);
    pickupOrders = [this] { return RunOrderPickup(ctx, gateway); };
    applyConfigUpdate = [this] { ApplyPendingConfigUpdate(ctx); };
    uploadPictures = [this] {
        const FtpUploadResult result = RunPictureUpload(ctx);
        if (!result.message.isEmpty())
            ctx.log.info(QStringLiteral("FTP"), result.message);
        ctx.log.info(QStringLiteral("FTP"),
                     QStringLiteral("Bilder: %1 gesendet, %2 unverändert, %3 fehlgeschlagen")
                         .arg(result.filesSent)
                         .arg(result.filesUnchanged)
                         .arg(result.filesFailed));
        // The upload succeeds only if it completed and no file failed; unchanged files do not
        // count against it.
        return result.complete && result.filesFailed == 0;
    };
    // Two named defaults are followed by empty entries; showStep replaces the list from the
    // variants file when that file exists and pads it to at least five.
    Memo_ArEig = {QStringLiteral("Größe"),
                  QStringLiteral("Farbe"),
                  QString(),
                  QString(),
                  QString(),
                  QString(),
                  QString()};
}

ProgramCore::~ProgramCore() {
    RemovePrivateTempDir(ctx.folders.TempDir, QDir::tempPath(), ctx.log);
}

void ProgramCore::createStep(const QString& programFile) {
    selection.InstanceName = commandLine.param;
    gateway.FirstView = false;
    gateway.GatewayTransport = ShopGateway::Transport::BuiltInClient;
    ctx.RegistryBase = QStringLiteral("Software\\QVT-Software\\Dozavezadid");
    InitFolders(ctx, programFile);
    ReadStartProgramNumber(ctx);
    const QString dir = ctx.folders.ProgramDir;
    // Warehouse selection applies only when Lager.mod exists, and the number is -1 when the
    // setting is absent.
    if (QFileInfo::exists(dir + ProgramFiles::LagerMod)) {
        ctx.client.WarehouseSelection = true;
        ctx.client.WarehouseNumber =
            int(TextToInt(ReadSettingDefault(ctx, "Programm", "Lager", "-1")));
    }
    if (QFileInfo::exists(dir + ProgramFiles::ShopXxl)) {
        shopXxl = fileLines(dir + ProgramFiles::ShopXxl);
        // Only Shop_Type is taken from SHOP.XXL's name=value lines here, while the whole file is
        // kept in shopXxl.
        ReadIniNumber(nameValues(shopXxl), QStringLiteral("Shop_Type"), ctx.settings.ShopType);
    }
}

ProgramCore::ShowOutcome ProgramCore::showStep() {
    ShowOutcome outcome;
    const ClientSelection::Result chosen = selection.ProgrammChange(1, ctx.settings.ProgramNumber);
    // A selection that is not ready records its message; only EndProgram stops here, and other
    // outcomes go on to load the settings.
    if (chosen.outcome != ClientSelection::Outcome::Ready) {
        outcome.messages.append(chosen.message);
        outcome.merchandiseManagementFound = false;
        outcome.endProgram = chosen.outcome == ClientSelection::Outcome::EndProgram;
        if (outcome.endProgram)
            return outcome;
    }
    // The client is remembered before LoadSettings so that a different saved client can be
    // detected.
    const int clientBefore = ctx.settings.ActiveClient;
    QString error;
    if (!LoadSettings(ctx, &error))
        ctx.log.warning(kStartLogSource, QStringLiteral("ShopMod.ini nicht lesbar: ") + error);
    // The edition was chosen before the settings named the saved client; activate that
    // client now so its price settings, not the first client's, go with its number.
    if (selection.ClientListVisible && ctx.settings.ActiveClient != clientBefore) {
        // A client that cannot be activated is logged as a warning, and the start goes on.
        try {
            selection.MandantChange(ctx.settings.ActiveClient);
        } catch (const DataSetError& e) {
            ctx.log.warning(kStartLogSource, e.message());
        }
    }

    const QString variants = ctx.folders.ProgramDir + ProgramFiles::ArticleVariants;
    if (QFileInfo::exists(variants))
        Memo_ArEig = fileLines(variants);
    // A file with fewer than five lines is padded with empty names, so two lines become five.
    while (Memo_ArEig.size() < 5)
        Memo_ArEig.append(QString());

    // An empty or blank picture folder defaults to "abilder/" under the shop folder.
    if (ctx.folders.PictureDir.trimmed().isEmpty())
        ctx.folders.PictureDir = ctx.folders.ShopDir + QStringLiteral("abilder/");
    ctx.PictureList.clear();
    OpenStatementLog(*this);
    return outcome;
}

QString ProgramCore::configUpdatePath() const {
    return ctx.folders.ProgramDir + ctx.folders.ShopFolderName +
           QStringLiteral("/config/config.up");
}

bool ProgramCore::configUpdatePending() const {
    return QFileInfo::exists(configUpdatePath());
}

StartSwitch ProgramCore::startSwitch() const {
    return EffectiveSwitch(commandLine, configUpdatePending());
}

bool ProgramCore::close(QString* error) {
    // The stop flag is set before the settings are saved; the scratch folder is removed here and
    // again in the destructor.
    ctx.StopRequested = true;
    const bool saved = SaveSettings(ctx, error);
    RemovePrivateTempDir(ctx.folders.TempDir, QDir::tempPath(), ctx.log);
    return saved;
}
