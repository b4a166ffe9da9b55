#pragma once

#include "app/CommandLine.h"
#include "app/ProgramCore.h"
#include "app/ui/Frage.h"
#include "app/ui/QtMessagePump.h"
#include "app/ui/WaWiShopWindow.h"
#include "app/ui/WebHTTP.h"
#include "shopdb/ShopDbObserver.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QListWidgetItem;
class UnattendedSession;
namespace Ui {
class TFM_Haupt;
}

// The MDI main window: the side bar, actions, menu and timers, the ErrorList, the WebPanel
// with its status memo and the last answer page. It owns the program core and shows what the
// shop access does; every action opens a window or runs a core operation.
class TFM_Haupt : public QMainWindow, public ShopDbObserver {
    Q_OBJECT
public:
    // Runs the create step; the show step follows when the window is first shown.
    explicit TFM_Haupt(const CommandLine& commandLine, const QString& programFile = QString(),
                       QWidget* parent = nullptr);
    ~TFM_Haupt() override;

    ProgramCore& core() { return *m_core; }
    // The exit status of an unattended start (0 otherwise).
    int exitStatus() const { return m_exitStatus; }

    // Executes an action as the side bar or a menu does (with a sender), or as the program
    // does (without one). False when the action has nothing behind it.
    bool execute(const QString& actionName, bool withSender = true);
    // The side bar's click handler: executes the action named by the item.
    void sideBarClicked(const QListWidgetItem* item);
    // True when an action has a window or handler in this build.
    bool available(const QString& actionName) const;

    // The transfer window currently open, if any.
    TFM_WaWiShop* transferWindow() const { return m_transfer; }
    bool running() const { return m_running; }

    // ShopDbObserver.
    void setBusyCursor(bool busy) override;
    bool webPanelVisible() const override;
    void showWebPanelMinimal() override;
    void showWebStatus(const QString& text) override;
    void showNavigator(bool shown) override;

signals:
    // The show step has run (the switches are armed).
    void started();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerActions();
    void buildSideBar();
    void showStep();
    void setRunning(bool running);
    void debugOn(bool withSender);
    void debugOff();
    void openTransferWindow();
    // Action_WaWiShop without a sender: the unattended transfer in a transfer window shown
    // without blocking; returns the exit status.
    int unattendedTransfer(UnattendedSession* session);
    // TI_AUTO and TI_ORDER: the switch's run, then the program closes.
    void switchTick();
    void backgroundTick();
    void configUpdateTick();

    Ui::TFM_Haupt* ui;
    std::unique_ptr<ProgramCore> m_core;
    QString m_programFile;
    QtMessagePump m_pump;
    DialogPrompt m_prompt;
    std::unique_ptr<UnattendedSession> m_session;
    QHash<QString, std::function<void(bool)>> m_handlers;
    QLabel* PA_Hintergrund = nullptr;
    QPointer<TFM_WaWiShop> m_transfer;
    QPointer<TFM_WebHTTP> m_navigator;
    QTimer TI_Hintergrund;
    QTimer Timer_Config_Up;
    QTimer TI_AUTO;
    QTimer TI_ORDER;
    bool m_shown = false;
    bool m_running = false;
    bool m_closePending = false;
    int m_busy = 0;
    int m_exitStatus = 0;
};
