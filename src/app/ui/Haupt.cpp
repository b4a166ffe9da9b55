/*
 * Builds the main window around a ProgramCore. The constructor first points the core's context at
 * this window's message pump, prompt and error memo, then runs the create step, registers one
 * handler per action name and builds the side bar from those handlers. The first show queues
 * showStep, which runs the core's show step and then starts either the config update timer or one
 * of the start switch timers. Menus, shortcuts, side bar clicks and key presses all reach the
 * handlers through execute, which refuses most actions while m_running is set. closeEvent
 * postpones closing through m_closePending until no run, wait or busy count is left.
 */
#include "app/ui/Haupt.h"

#include "app/HeadlessRun.h"
#include "app/SideBar.h"
#include "app/UnattendedRun.h"
#include "app/UnattendedSession.h"
#include "app/ui/WaWiCFGWindow.h"
#include "app/ui/WaWiShopWindow.h"
#include "app/ui/WebHTTP.h"
#include "app/ui/WindowState.h"
#include "core/TextEncoding.h"
#include "ftp/ui/TFM_FTP.h"
#include "shopdb/OrderPickup.h"
#include "shopdb/ui/TFM_Config.h"
#include "shopdb/ui/TFM_SQLServer.h"

#include "ui_Haupt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>

#include <QToolBox>
#include <numeric>

namespace {

const QString kLogSource = QStringLiteral("Hauptfenster");
// The WebPanel's full height; collapsed it stays a strip so the gateway view keeps working.
constexpr int kWebPanelHeight = 150;
constexpr int kWebPanelStrip = 5;
// Item data role under which each side bar entry keeps its action name; sideBarClicked reads it
// back. Using UserRole + 1 keeps it apart from plain UserRole.
constexpr int kActionRole = Qt::UserRole + 1;

// Actions that act while a run or a wait is under way: they neither start a run nor change
// its inputs.
bool actsDuringRun(const QString& name) {
    // Checked by execute and setRunning: while m_running is set, only these three names still run,
    // and the QActions of every other registered action are disabled.
    return name == QLatin1String("Action_Ende") || name == QLatin1String("Action_Debug_On") ||
           name == QLatin1String("Action_Debug_Off");
}

// Draws the picture behind the empty MDI area on a 360 by 220 transparent pixmap: a rounded square
// with two circles and a white polyline, above two centred lines of text. The constructor calls it
// once.
QPixmap backgroundPicture() {
    QPixmap picture(360, 220);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x6d, 0xa4));
    p.drawRoundedRect(QRectF(130, 10, 100, 100), 18, 18);
    p.setBrush(QColor(0xf5, 0xa6, 0x23));
    p.drawEllipse(QRectF(150, 78, 22, 22));
    p.drawEllipse(QRectF(188, 78, 22, 22));
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{142, 30}, {158, 30}, {168, 66}, {212, 66}, {220, 42}, {162, 42}}));
    QFont font = p.font();
    font.setPointSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x2e, 0x6d, 0xa4));
    p.drawText(QRectF(0, 120, 360, 40), Qt::AlignCenter, QStringLiteral("ShopMod"));
    font.setPointSize(11);
    font.setBold(false);
    p.setFont(font);
    p.setPen(Qt::darkGray);
    p.drawText(QRectF(0, 165, 360, 30), Qt::AlignCenter,
               QStringLiteral("Warenwirtschaft und Onlineshop"));
    return picture;
}

} // namespace

TFM_Haupt::TFM_Haupt(const CommandLine& commandLine, const QString& programFile, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TFM_Haupt), m_programFile(programFile), m_prompt(this) {
    // The context gets the pump, prompt and error memo hooks before createStep runs, so the create
    // step already runs with them in place.
    ui->setupUi(this);
    m_core = std::make_unique<ProgramCore>(this);
    m_core->commandLine = commandLine;
    AppContext& ctx = m_core->ctx;
    ctx.pump = &m_pump;
    ctx.setPrompt(&m_prompt);
    // Every line appended to the core's error list also lands in Memo1. Both hooks capture this,
    // so the destructor clears them.
    ctx.errorList.onAppend = [this](const QString& line) { ui->Memo1->appendPlainText(line); };
    ctx.errorList.onClear = [this] { ui->Memo1->clear(); };

    // Create step.
    m_core->createStep(programFile);
    setWindowTitle(QStringLiteral("QVT-Velkor DuvodOdudevi"));
    // A non-empty shopXxl list replaces the memo text, one entry per line.
    if (!m_core->shopXxl.isEmpty())
        ui->Memo1->setPlainText(m_core->shopXxl.join(u'\n'));

    // The label is a child of the MDI viewport and lets mouse events through, so the area
    // underneath stays usable; backgroundTick sizes it and shows it only while no subwindow is
    // open.
    PA_Hintergrund = new QLabel(ui->MDIClient->viewport());
    PA_Hintergrund->setObjectName(QStringLiteral("PA_Hintergrund"));
    PA_Hintergrund->setAlignment(Qt::AlignCenter);
    PA_Hintergrund->setPixmap(backgroundPicture());
    PA_Hintergrund->setAttribute(Qt::WA_TransparentForMouseEvents);

    // One table for the four timers: each gets its object name, its interval in milliseconds, this
    // window as parent and its timeout slot. TI_AUTO and TI_ORDER share switchTick. Only
    // TI_Hintergrund starts here; showStep starts the others.
    const struct {
        QTimer* timer;
        const char* name;
        int interval;
        void (TFM_Haupt::*slot)();
    } timers[] = {
        {&TI_Hintergrund, "TI_Hintergrund", 500, &TFM_Haupt::backgroundTick},
        {&Timer_Config_Up, "Timer_Config_Up", 2000, &TFM_Haupt::configUpdateTick},
        {&TI_AUTO, "TI_AUTO", 500, &TFM_Haupt::switchTick},
        {&TI_ORDER, "TI_ORDER", 500, &TFM_Haupt::switchTick},
    };
    for (const auto& t : timers) {
        t.timer->setObjectName(QString::fromLatin1(t.name));
        t.timer->setInterval(t.interval);
        t.timer->setParent(this);
        connect(t.timer, &QTimer::timeout, this, t.slot);
    }
    TI_Hintergrund.start();

    registerActions();
    buildSideBar();
    // A run that finds no shop offers its settings, as the side bar does.
    m_core->run.setSettingsAction(
        [this] { m_handlers.value(QStringLiteral("Action_SQLServerCFG"))(true); });
    KeepWindowGeometry(ctx, this);
    // Places the background label once before the first show, instead of waiting for the first
    // tick.
    backgroundTick();
}

// m_core is destroyed only after this body, and m_pump and m_prompt are destroyed before it, so
// the hooks that capture ui and the pointers to those members are cleared first.
TFM_Haupt::~TFM_Haupt() {
    AppContext& ctx = m_core->ctx;
    ctx.errorList.onAppend = nullptr;
    ctx.errorList.onClear = nullptr;
    ctx.pump = nullptr;
    ctx.setPrompt(nullptr);
    ctx.PictureList.clear();
    delete ui;
}

// Fills m_handlers, which decides what this build offers: available() checks it, and a named
// QAction without a handler is hidden and disabled. Each handler takes withSender, which is true
// for a menu, shortcut or side bar trigger and false when the program calls execute itself.
void TFM_Haupt::registerActions() {
    m_handlers.insert(QStringLiteral("Action_Ende"), [this](bool) { close(); });
    // With a sender, the modal transfer window opens; without one, the unattended transfer runs
    // with its own session.
    m_handlers.insert(QStringLiteral("Action_WaWiShop"), [this](bool withSender) {
        if (withSender)
            openTransferWindow();
        else
            unattendedTransfer(nullptr);
    });
    m_handlers.insert(QStringLiteral("Action_WaWiCFG"), [this](bool) {
        TFM_WaWiCFG window(m_core->ctx, m_core->selection, this);
        // The close is queued instead of being called from inside the dialog's signal.
        connect(&window, &TFM_WaWiCFG::endProgram, this,
                [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
        window.exec();
    });
    m_handlers.insert(QStringLiteral("Action_SQLServerCFG"), [this](bool) {
        TFM_SQLServer window(m_core->ctx, m_core->gateway, m_core->executor, this);
        window.exec();
    });
    // Non-modal MDI child. The widget and its subwindow both delete on close, and the subwindow
    // closes when the widget is destroyed, so no empty frame stays. backgroundTick then hides the
    // background picture.
    m_handlers.insert(QStringLiteral("Action_CFG_Config"), [this](bool) {
        auto* window = new TFM_Config(m_core->ctx);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow* child = ui->MDIClient->addSubWindow(window);
        child->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &QObject::destroyed, child, &QWidget::close);
        window->show();
        backgroundTick();
    });
    m_handlers.insert(QStringLiteral("Action_GetOrders"), [this](bool withSender) {
        Action_GetOrdersExecute(m_core->ctx, m_core->gateway, withSender);
    });
    // Makes one handler per FTP entry; each opens a modal FTP window that writes its status to the
    // log while the web panel is visible.
    const auto ftpWindow = [this](FtpEntry entry) {
        return [this, entry](bool) {
            TFM_FTP window(m_core->ctx, entry, this);
            window.setStatusToLog(webPanelVisible());
            window.exec();
        };
    };
    m_handlers.insert(QStringLiteral("Action_FTP"), ftpWindow(FtpEntry::Shop));
    m_handlers.insert(QStringLiteral("Action_FTPBilder"), ftpWindow(FtpEntry::Pictures));
    m_handlers.insert(QStringLiteral("Action_FTP_Config"), ftpWindow(FtpEntry::Config));
    m_handlers.insert(QStringLiteral("Action_Debug_On"),
                      [this](bool withSender) { debugOn(withSender); });
    m_handlers.insert(QStringLiteral("Action_Debug_Off"), [this](bool) { debugOff(); });

    // Walks every QAction of the window. A nameless action is left as it is. One without a handler
    // is hidden and disabled. The rest are added to the main window, so their shortcuts work from
    // any child, and are routed through execute with a sender.
    for (QAction* action : findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (name.isEmpty())
            continue;
        if (!available(name)) {
            action->setVisible(false);
            action->setEnabled(false);
            continue;
        }
        addAction(action); // shortcuts act anywhere in the window
        connect(action, &QAction::triggered, this, [this, name] { execute(name, true); });
    }
}

bool TFM_Haupt::available(const QString& actionName) const {
    return m_handlers.contains(actionName);
}

// Returns false for an unknown name or for an action refused during a run, and true once the
// handler has run. Example: with m_running set, Action_FTP returns false, while Action_Ende still
// closes.
bool TFM_Haupt::execute(const QString& actionName, bool withSender) {
    const auto handler = m_handlers.constFind(actionName);
    if (handler == m_handlers.cend())
        return false;
    if (m_running && !actsDuringRun(actionName))
        return false;
    (*handler)(withSender);
    return true;
}

// Adds one list page per entry of SideBarPanels and fills it with that panel's SideBarItems. Each
// item takes the tooltip of the QAction of the same name, if one exists. Items without a handler,
// or marked hiddenAtStart, are hidden, and a panel with no shown item is disabled.
void TFM_Haupt::buildSideBar() {
    QToolBox* bar = ui->InspectorBar1;
    for (int panel = 0; panel < SideBarPanels().size(); ++panel) {
        auto* list = new QListWidget(bar);
        list->setObjectName(QStringLiteral("InspectorPanel%1").arg(panel + 1));
        list->setIconSize(QSize(32, 32));
        list->setSpacing(2);
        bool any = false;
        for (const SideBarItem& entry : SideBarItems()) {
            if (entry.panel != panel)
                continue;
            auto* item = new QListWidgetItem(entry.caption, list);
            item->setData(kActionRole, entry.action);
            if (const QAction* action = findChild<QAction*>(entry.action))
                item->setToolTip(action->toolTip());
            const bool shown = available(entry.action) && !entry.hiddenAtStart;
            item->setHidden(!shown);
            any = any || shown;
        }
        connect(list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { sideBarClicked(item); });
        // The filter lets Return, Enter and Space trigger the current item; see eventFilter.
        list->installEventFilter(this);
        bar->addItem(list, SideBarPanels()[panel]);
        bar->setItemEnabled(panel, any);
    }
    // Start panel; showStep may later select the saved one.
    bar->setCurrentIndex(kSideBarStartPanel);
}

void TFM_Haupt::sideBarClicked(const QListWidgetItem* item) {
    // A null or hidden item does nothing, so a key press on an empty list or on a hidden entry
    // runs no action.
    if (!item || item->isHidden())
        return;
    const QString name = item->data(kActionRole).toString();
    // The debug item toggles: its handler runs as without a sender.
    execute(name, name != QLatin1String("Action_Debug_On"));
}

// Only those key presses on a side bar list are consumed; any other object, event or key goes on
// to the base class.
bool TFM_Haupt::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* list = qobject_cast<QListWidget*>(watched);
        if (list && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                     key->key() == Qt::Key_Space)) {
            sideBarClicked(list->currentItem());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFM_Haupt::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show queues showStep, so the window is on screen before the show step's
    // messages and timers start.
    if (m_shown)
        return;
    m_shown = true;
    QMetaObject::invokeMethod(this, &TFM_Haupt::showStep, Qt::QueuedConnection);
}

void TFM_Haupt::showStep() {
    AppContext& ctx = m_core->ctx;
    // A start with a switch never waits for a person, from the first message on.
    if (m_core->startSwitch() != StartSwitch::None)
        m_session = std::make_unique<UnattendedSession>(ctx, UnattendedSession::Output());
    // Messages the show step collected are shown one by one through the context's prompt before an
    // end of program is acted on.
    const ProgramCore::ShowOutcome outcome = m_core->showStep();
    for (const QString& message : outcome.messages)
        ctx.prompt().showMessage(message);
    if (outcome.endProgram) {
        // An ended show step closes with exit status 2, the same status a failed session lock
        // gives.
        m_exitStatus = 2;
        close();
        return;
    }
    const int panel = ctx.settings.InspectorBar1;
    // The saved panel is restored only when it is in range and enabled; otherwise the start panel
    // stays.
    if (panel >= 0 && panel < ui->InspectorBar1->count() && ui->InspectorBar1->isItemEnabled(panel))
        ui->InspectorBar1->setCurrentIndex(panel);
    setWindowTitle(windowTitle() + QStringLiteral(" X5") + QStringLiteral(" SQL-Connector"));
    backgroundTick();
    // A pending config update takes precedence: the switch timers are then not started at all, so
    // this start runs neither the auto nor the order switch.
    if (m_core->configUpdatePending()) {
        Timer_Config_Up.start();
    } else {
        switch (m_core->startSwitch()) {
        case StartSwitch::Auto:
            TI_AUTO.start();
            break;
        case StartSwitch::Order:
            TI_ORDER.start();
            break;
        case StartSwitch::None:
            break;
        }
    }
    // Emitted after the timers are started.
    emit started();
}

// Modal transfer window. Its runningChanged drives setRunning, and errorListShown shows or hides
// Memo1. m_transfer is a QPointer, so it becomes null once the window deletes itself on close.
void TFM_Haupt::openTransferWindow() {
    auto* window = new TFM_WaWiShop(*m_core, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &TFM_WaWiShop::runningChanged, this, &TFM_Haupt::setRunning);
    connect(window, &TFM_WaWiShop::errorListShown, ui->Memo1, &QWidget::setVisible);
    m_transfer = window;
    window->exec();
}

// Shows the transfer window non-modally with the options from UnattendedOptions. With a caller's
// session, RunSwitch runs under that session. Without one, a local session must lock first, else
// the result is 2, and then RunUnattended runs.
int TFM_Haupt::unattendedTransfer(UnattendedSession* session) {
    auto* window = new TFM_WaWiShop(*m_core, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    connect(window, &TFM_WaWiShop::runningChanged, this, &TFM_Haupt::setRunning);
    connect(window, &TFM_WaWiShop::errorListShown, ui->Memo1, &QWidget::setVisible);
    m_transfer = window;
    window->showOptions(UnattendedOptions(m_core->ctx));
    window->show();
    if (session)
        return RunSwitch(*m_core, *session, window);
    UnattendedSession own(m_core->ctx, UnattendedSession::Output());
    if (!own.lock())
        return 2;
    return RunUnattended(*m_core, window);
}

void TFM_Haupt::switchTick() {
    // Both switch timers stop first, so the run happens once. Afterwards the window closes with
    // m_exitStatus, whatever the run's result.
    TI_AUTO.stop();
    TI_ORDER.stop();
    // Reuses the session made in showStep; one is created here only if none exists. A failed lock
    // gives status 2.
    if (!m_session)
        m_session = std::make_unique<UnattendedSession>(m_core->ctx, UnattendedSession::Output());
    if (!m_session->lock())
        m_exitStatus = 2;
    else if (m_core->startSwitch() == StartSwitch::Auto)
        m_exitStatus = unattendedTransfer(m_session.get());
    else
        m_exitStatus = RunSwitch(*m_core, *m_session, nullptr);
    close();
}

void TFM_Haupt::configUpdateTick() {
    // Fires once: the timer is stopped, then the update is applied only if it is still pending and
    // a callback is set.
    Timer_Config_Up.stop();
    if (!m_core->configUpdatePending() || !m_core->applyConfigUpdate)
        return;
    try {
        m_core->applyConfigUpdate();
    } catch (const std::exception& e) {
        // Ignored like every failure of the pending update; the log keeps it.
        m_core->ctx.log.warning(kLogSource, QString::fromLocal8Bit(e.what()));
    }
}

// Runs every 500 ms and after an MDI child opens: it follows viewport resizes and shows the
// picture only while no subwindow exists.
void TFM_Haupt::backgroundTick() {
    PA_Hintergrund->setGeometry(ui->MDIClient->viewport()->rect());
    PA_Hintergrund->setVisible(ui->MDIClient->subWindowList().isEmpty());
}

// While running, disables every registered action except the three that act during a run, and the
// whole side bar. When closeEvent postponed a close, the end of the run queues it again.
void TFM_Haupt::setRunning(bool running) {
    m_running = running;
    for (QAction* action : findChildren<QAction*>()) {
        if (available(action->objectName()) && !actsDuringRun(action->objectName()))
            action->setEnabled(!running);
    }
    ui->InspectorBar1->setEnabled(!running);
    if (!running && m_closePending)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFM_Haupt::debugOn(bool withSender) {
    // Without a sender, and with both the panel and its status memo shown, the call turns the
    // panel off instead.
    if (!withSender && !ui->PA_WEB->isHidden() && !ui->PA_Web_Status->isHidden()) {
        debugOff();
        return;
    }
    ui->LB_WebCaption->show();
    ui->WebBrowser1->show();
    ui->PA_WEB->setMaximumHeight(QWIDGETSIZE_MAX);
    ui->PA_WEB->show();
    // Needs at least three splitter panes. The third gets kWebPanelHeight and the first gives up
    // the difference. Example: sizes 600, 40, 5 give a total of 645; the third becomes 150 and the
    // first 645 - 40 - 150 = 455.
    QList<int> sizes = ui->Splitter1->sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    sizes[2] = kWebPanelHeight;
    sizes[0] = std::max(0, total - sizes[1] - kWebPanelHeight);
    ui->Splitter1->setSizes(sizes);
    m_core->ctx.processMessages();
    ui->PA_Web_Status->show();
    m_core->gateway.webStatusVisible = true;
}

// Only a shown panel is collapsed. It stays visible as a kWebPanelStrip-pixel strip with its
// caption, browser and status hidden, so webPanelVisible still returns true afterwards.
void TFM_Haupt::debugOff() {
    if (ui->PA_WEB->isHidden())
        return;
    ui->PA_Web_Status->hide();
    ui->LB_WebCaption->hide();
    ui->WebBrowser1->hide();
    ui->PA_WEB->setMaximumHeight(kWebPanelStrip);
    m_core->gateway.webStatusVisible = false;
}

// Counts nested calls: the wait cursor is set on the first true and restored only when the count
// returns to zero, and a false at zero is ignored. Example: true, true, false keeps the cursor
// busy; the next false restores it.
void TFM_Haupt::setBusyCursor(bool busy) {
    if (busy) {
        if (m_busy++ == 0)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    if (m_busy == 0 || --m_busy > 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    // The last answer page, while the panel is open wide enough to read it.
    if (!ui->WebBrowser1->isHidden()) {
        QFile page(m_core->gateway.answerFilePath());
        // A file that cannot be opened leaves the old page in the browser.
        if (page.open(QIODevice::ReadOnly))
            ui->WebBrowser1->setHtml(TextEncoding::decodeText(page.readAll()));
    }
    // A close postponed while busy is tried again now, queued.
    if (m_closePending)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TFM_Haupt::webPanelVisible() const {
    return !ui->PA_WEB->isHidden();
}

// Opening and then collapsing leaves the panel as the visible strip, with the splitter sizes
// debugOn set.
void TFM_Haupt::showWebPanelMinimal() {
    debugOn(true);
    debugOff();
}

void TFM_Haupt::showWebStatus(const QString& text) {
    ui->PA_Web_Status->appendPlainText(text);
}

// The navigator is created on first use and deletes itself on close, which nulls the QPointer, so
// a later show creates a new one. Every show reloads the address from the settings.
void TFM_Haupt::showNavigator(bool shown) {
    if (shown) {
        if (!m_navigator) {
            m_navigator = new TFM_WebHTTP(m_core->ctx, this);
            m_navigator->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_navigator->setAddress(m_core->ctx.settings.SQL_HTTP);
        m_navigator->show();
    } else if (m_navigator) {
        m_navigator->close();
    }
}

void TFM_Haupt::closeEvent(QCloseEvent* event) {
    AppContext& ctx = m_core->ctx;
    // Set on every close attempt, including one that is postponed.
    ctx.StopRequested = true;
    // A run or a wait still on the stack returns first; the window closes after it.
    if (m_running || m_busy > 0 || m_core->run.running()) {
        m_closePending = true;
        if (m_transfer)
            m_core->run.requestClose();
        event->ignore();
        return;
    }
    // Saves the current side bar panel for showStep to restore.
    ctx.settings.InspectorBar1 = ui->InspectorBar1->currentIndex();
    QString error;
    // A failed core close is only logged; the window still closes.
    if (!m_core->close(&error))
        ctx.log.error(kLogSource, QStringLiteral("ShopMod.ini nicht gespeichert: ") + error);
    SaveWindowState(ctx, this);
    m_session.reset();
    event->accept();
}
