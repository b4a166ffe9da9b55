/*
 * Drives one transfer run from the transfer window. start resets the shared AppContext state and
 * runs the installed schema check. Only when that check passes does runSteps walk RunStepTable in
 * order, calling the registered function of each ticked step and then copying the collected
 * pictures. Steps are kept in an array indexed by RunStep, all of them share one TransferContext,
 * and their counts go into m_summary. StopRequested in AppContext is the stop signal read between
 * steps and pictures. A run ends with the closing boxes, the summary lines in the log and a
 * disconnect of the shop connection.
 */
#include "transfer/WaWiShopRun.h"

#include "core/AppContext.h"
#include "core/TextUtils.h"
#include "transfer/ValueConversion.h"
#include "transfer/addresses/AddressTransfer.h"
#include "transfer/catalogue/ArticleTransfer.h"
#include "transfer/catalogue/GroupTransfer.h"
#include "transfer/catalogue/PaymentTypeTransfer.h"
#include "transfer/catalogue/PictureFiles.h"
#include "transfer/catalogue/SideDataTransfer.h"
#include "transfer/catalogue/SpecialPriceTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <exception>
#include <memory>

namespace RunMessages {
QString noShopConnection() {
    // The message texts separate their lines with \r.
    return QStringLiteral("Keine Verbindung zum Shopserver!\rPrüfen Sie die SQL-Einstellungen, "
                          "diese sind nicht korrekt!\rGeben Sie diese bitte erneut ein!");
}
QString pictureReminder() {
    return QStringLiteral("Damit die Bilder auch Online zu sehen sind\rmüssen Sie diese via FTP "
                          "auch übertragen.\rBenutzen Sie dazu die Funktion "
                          "\"FTP-Bildübertragung\".");
}
QString done() {
    return QStringLiteral("fertig");
}
} // namespace RunMessages

namespace {

const QString kLogSource = QStringLiteral("Transfer");

// The text of an error raised by a step.
QString errorText(const std::exception_ptr& error) {
    // Rethrowing the stored exception is how its type is recovered. DataSetError is caught first
    // so that its message() is the text used; anything else falls through to the general text
    // below.
    try {
        std::rethrow_exception(error);
    } catch (const DataSetError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Anything else carries no text: the caller gets the general one below.
    }
    return QStringLiteral("unbekannter Fehler");
}

} // namespace

const QList<RunStepRow>& RunStepTable() {
    // Built once on the first call, and the order of the rows is the order runSteps works them in.
    // Customers, suppliers and prospects share the routine name Adressen_Transfer but keep their
    // own option, caption and kind.
    static const QList<RunStepRow> kTable = {
        {RunStep::Countries, &TransferOptions::countries, QStringLiteral("Land_Transfer"),
         QStringLiteral("Länder"), TransferKind::Countries},
        {RunStep::AddressChanges, &TransferOptions::addressChanges,
         QStringLiteral("Hole_Adressen_Ab"), QStringLiteral("Adressänderungen aus dem Shop holen"),
         TransferKind::AddressChanges},
        {RunStep::Customers, &TransferOptions::customers, QStringLiteral("Adressen_Transfer"),
         QStringLiteral("Kunden"), TransferKind::Customers},
        {RunStep::Suppliers, &TransferOptions::suppliers, QStringLiteral("Adressen_Transfer"),
         QStringLiteral("Lieferanten"), TransferKind::Suppliers},
        {RunStep::Prospects, &TransferOptions::prospects, QStringLiteral("Adressen_Transfer"),
         QStringLiteral("Interessenten"), TransferKind::Prospects},
        {RunStep::PaymentTypes, &TransferOptions::paymentTypes,
         QStringLiteral("Zahlarten_Transfer"), QStringLiteral("Zahlungsarten"),
         TransferKind::PaymentTypes},
        {RunStep::Shipping, &TransferOptions::shipping, QStringLiteral("Versandarten"),
         QStringLiteral("Versandarten"), TransferKind::ShippingMethods},
        {RunStep::ProductGroups, &TransferOptions::productGroups, QStringLiteral("Waren_Transfer"),
         QStringLiteral("Warengruppen"), TransferKind::ProductGroups},
        {RunStep::Articles, &TransferOptions::articles, QStringLiteral("Artikel_Transfer"),
         QStringLiteral("Artikel"), TransferKind::Articles},
        {RunStep::SpecialPrices, &TransferOptions::specialPrices,
         QStringLiteral("Sonderpreise_Transfer"), QStringLiteral("Sonderpreise"),
         TransferKind::SpecialPrices},
        {RunStep::News, &TransferOptions::news, QStringLiteral("News_Transfer"),
         QStringLiteral("News"), TransferKind::News},
        {RunStep::Faq, &TransferOptions::faq, QStringLiteral("FAQ_Transfer"), QStringLiteral("FAQ"),
         TransferKind::FaqGroups},
        {RunStep::Newsletter, &TransferOptions::newsletter, QStringLiteral("NewsLetter_Transfer"),
         QStringLiteral("Newsletteradressen"), TransferKind::NewsletterRecipients},
    };
    return kTable;
}

WaWiShopRun::WaWiShopRun(AppContext& app, ShopSqlExecutor& shop, TQVTConnection& wawi)
    : m_app(app), m_shop(shop), m_wawi(wawi) {
    // Side-data and address steps register through the same registerStep. The group and article
    // steps get lambdas so that both receive the same m_groupTree, which groupTree() exposes after
    // the run.
    RegisterSideDataSteps(*this);
    RegisterAddressSteps(*this);
    registerStep(RunStep::PaymentTypes, Zahlarten_Transfer);
    registerStep(RunStep::SpecialPrices, Sonderpreise_Transfer);
    registerStep(RunStep::ProductGroups,
                 [this](TransferContext& ctx) { Waren_Transfer(ctx, m_groupTree); });
    registerStep(RunStep::Articles,
                 [this](TransferContext& ctx) { Artikel_Transfer(ctx, m_groupTree); });
}

void WaWiShopRun::setObserver(TransferObserver* observer) {
    // A null observer falls back to the silent member, so m_observer is never null and start can
    // dereference it.
    m_observer = observer ? observer : &m_silent;
}

void WaWiShopRun::registerStep(RunStep step, StepFunction function) {
    // The RunStep value is the array index, and RunStepCount sizes the array as the last
    // enumerator plus one, so every step has a slot. An empty function leaves the step to be
    // skipped and logged by runSteps.
    m_steps[size_t(step)] = std::move(function);
}

bool WaWiShopRun::hasStep(RunStep step) const {
    return bool(m_steps[size_t(step)]);
}

void WaWiShopRun::requestStop() {
    m_app.StopRequested = true;
}

bool WaWiShopRun::requestClose() {
    // The stop flag is set in both cases. While a run is under way the close is remembered, so
    // start closes the window itself once the run returns, and the caller is told to wait.
    m_app.StopRequested = true;
    if (m_running)
        m_closeRequested = true;
    return !m_running;
}

WaWiShopRun::StartResult WaWiShopRun::start(const TransferOptions& options) {
    // A second start, for example one reached during processMessages, is refused before any state
    // is touched.
    if (m_running) {
        m_app.log.info(kLogSource, QStringLiteral("Übertragung läuft bereits; Start abgewiesen"));
        return StartResult::Busy;
    }
    m_running = true;
    // Whatever escapes, the engine never stays busy.
    const auto idle = qScopeGuard([this] { m_running = false; });
    // Summary, reconciliation result, error list and stop flag are all reset before the new run
    // begins.
    m_closeRequested = false;
    m_summary.clear();
    m_reconciliation = ReconciliationResult();
    m_summary.started = QDateTime::currentDateTime();
    TransferObserver& observer = *m_observer;
    // The run keeps its own copy: boxes changed while it works apply to the next run.
    const TransferOptions runOptions = options;
    TransferContext ctx(m_app, m_shop, m_wawi, runOptions, observer, m_summary);
    std::unique_ptr<RunReconciliation> check;
    // Reconciliation is set up only when it is switched on and the executor is not in a dry run.
    if (m_reconcile && !m_shop.dryRun())
        check = std::make_unique<RunReconciliation>(m_app, m_shop, m_wawi, runOptions, observer);

    m_app.errorList.clear();
    m_app.StopRequested = false;
    observer.runStarted();
    observer.status(QStringLiteral("starte"));
    m_app.processMessages();
    EnsurePictureDir(m_app);
    // The picture list is emptied only when pictures are part of this run; otherwise it keeps what
    // an earlier run collected.
    if (runOptions.pictures)
        m_app.PictureList.clear();

    bool schemaOk = false;
    // Without a schema check schemaOk stays false, so no step runs and the no-connection message
    // follows.
    if (!m_schemaCheck) {
        m_app.log.error(kLogSource,
                        QStringLiteral("Keine Prüfung der Shop-Datenbank eingerichtet"));
    } else {
        KindTimer timer(m_summary, TransferKind::Schema);
        // schemaOk becomes true only if the check ran and returned true.
        ctx.guarded(TransferKind::Schema, [&] { schemaOk = m_schemaCheck(); });
    }
    if (schemaOk) {
        m_summary.schemaChecked = true;
        if (check) {
            check->prepare();
            // Each shop statement is handed to the reconciliation through ctx.watch. The lambda
            // holds check by reference, and check lives until start returns.
            ctx.watch = [&check](const QString& sql) { check->record(sql); };
        }
        runSteps(ctx);
        if (check)
            m_reconciliation = check->finish(m_summary);
    }
    // The run's own work ends here; the boxes below wait for a person and are not part of it.
    m_summary.finished = QDateTime::currentDateTime();
    if (!schemaOk) {
        m_app.prompt().showMessage(RunMessages::noShopConnection());
        // The settings window waits for a person, which an unattended run never does.
        if (m_settingsAction && !runOptions.unattended())
            m_settingsAction();
    }

    observer.errorListVisible(!m_app.errorList.isEmpty());
    // The FTP reminder appears only for an attended run that was neither aborted nor stopped, had
    // pictures ticked and collected at least one picture.
    if (!m_summary.aborted && !m_app.StopRequested && runOptions.pictures &&
        !m_app.PictureList.isEmpty() && !runOptions.unattended())
        m_app.prompt().showMessage(RunMessages::pictureReminder());
    observer.errorListVisible(!m_app.errorList.isEmpty());
    m_summary.stopped = m_app.StopRequested;
    // Animation and STOP go before "fertig" is shown: the run is over while the box waits.
    observer.runFinished();
    // An aborted run gets no fertig box, because runSteps has already shown its error.
    if (runOptions.unattended() || m_closeRequested)
        observer.closeWindow();
    else if (!m_summary.aborted)
        m_app.prompt().showMessage(RunMessages::done());
    // The stop flag is cleared only after summary.stopped has recorded it.
    m_app.StopRequested = false;
    // The scratch lines are kept so that scratch() still returns them after ctx is gone.
    m_scratch = ctx.scratch;
    // An unattended run logs its whole report afterwards, these counts among it.
    if (!runOptions.unattended()) {
        for (const QString& line : m_summary.reportLines())
            m_app.log.info(kLogSource, line);
    }
    // The next run starts on a fresh connection, even if this one was lost on the way.
    m_shop.SQLConnection1.disconnect();
    return StartResult::Finished;
}

void WaWiShopRun::runSteps(TransferContext& ctx) {
    const TransferOptions& options = ctx.options;
    bool first = true;
    for (const RunStepRow& row : RunStepTable()) {
        // std::exchange makes isFirst true only for the table's first row, Countries, even when
        // that row is unticked. Every later row counts as not first.
        const bool isFirst = std::exchange(first, false);
        if (m_app.StopRequested || !(options.*row.option))
            continue;
        const StepFunction& function = m_steps[size_t(row.step)];
        // A ticked step with no registered function is recorded in skippedSteps and logged instead
        // of run.
        if (!function) {
            m_summary.skippedSteps.append(row.kind);
            m_app.log.warning(kLogSource, QStringLiteral("Schritt %1 übersprungen: keine "
                                                         "Übertragung vorhanden")
                                              .arg(row.caption));
            continue;
        }
        ctx.observer.stepStarted(row.routine, row.caption);
        QElapsedTimer timer;
        timer.start();
        m_summary.stepsRun.append({row.routine, 0});
        // The guard writes the elapsed time into the entry just appended, and it does so also when
        // the step leaves this iteration by an exception or the early return.
        const auto noteTime =
            qScopeGuard([&] { m_summary.stepsRun.last().durationMs = timer.elapsed(); });
        if (isFirst) {
            // An error in the first step ends the run; it is shown, never raised further.
            try {
                function(ctx);
            } catch (...) {
                // The error is counted, added to the summary, logged and shown. aborted makes
                // start skip the fertig box and the picture reminder, and the return also skips
                // the picture copying.
                const QString text = errorText(std::current_exception());
                ++m_summary[row.kind].stepErrors;
                m_summary.addError(row.kind, text);
                m_summary.aborted = true;
                m_app.log.error(kLogSource, row.caption + QStringLiteral(": ") + text);
                m_app.prompt().showMessage(text);
                return;
            }
            continue;
        }
        // Whatever ctx.guarded returns, the loop goes on with the next row; the result only
        // decides the article clean-up below.
        const bool ok = ctx.guarded(row.kind, [&] { function(ctx); });
        if (!ok && row.step == RunStep::Articles)
            ctx.ClientDataSet_XML.setIndexFieldNames(QString());
    }
    // Pictures are copied after all steps, and not at all once a stop was requested.
    if (!m_app.StopRequested && options.pictures)
        copyPictures(ctx);
}

void WaWiShopRun::copyPictures(TransferContext& ctx) {
    KindTimer timer(m_summary, TransferKind::Pictures);
    // A copy of the list is walked, with its size taken once.
    const QStringList pictures = m_app.PictureList;
    const int n = int(pictures.size());
    const QString folder = m_app.folders.PictureDir;
    QDir().mkpath(folder);
    for (int i = 0; i < n; ++i) {
        if (m_app.StopRequested)
            break;
        ctx.status(QStringLiteral("Bilder sammeln und bereitstellen"));
        ctx.progress(i, n);
        ctx.countRead(TransferKind::Pictures);
        // Only the source's file name is kept, passed through ShopPictureName, so pictures from
        // different folders with the same name map to one target.
        const QString target = folder + ShopPictureName(QFileInfo(pictures[i]).fileName());
        // A successful copy counts as inserted; a failed one is counted as skipped and logged with
        // its source path.
        if (CopyPictureFile(pictures[i], target))
            ++m_summary[TransferKind::Pictures].inserted;
        else {
            ctx.countSkipped(TransferKind::Pictures);
            m_app.log.info(kLogSource, QStringLiteral("Bild nicht kopiert: ") + pictures[i]);
        }
    }
}

bool WaWiShopRun::deletePictures() {
    // Deleting is refused while a run is under way, since copyPictures writes into the same
    // folder.
    if (m_running)
        return false;
    QString error;
    if (ActionPicDelete(m_app, &error))
        return true;
    // A failure is written to the scratch memo, passed to the observer and logged as a warning,
    // together with the error text that ActionPicDelete filled in.
    const QString line = QStringLiteral("Systemfehler: ") + error;
    m_scratch.append(line);
    m_observer->scratchLine(line);
    m_app.log.warning(kLogSource, line);
    return false;
}
