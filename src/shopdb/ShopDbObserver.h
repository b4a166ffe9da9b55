#pragma once

#include <QString>

// What the shop database access shows a person; the main window implements it, tests and
// the unattended run use the silent default.
class ShopDbObserver {
public:
    virtual ~ShopDbObserver() = default;
    // Calls nest: every true is followed by one false.
    virtual void setBusyCursor(bool busy) { (void)busy; }
    virtual bool webPanelVisible() const { return false; }
    // The web panel as a strip without caption, status memo hidden.
    virtual void showWebPanelMinimal() {}
    // Request addresses for the web status display (password already masked).
    virtual void showWebStatus(const QString& text) { (void)text; }
    // The "Navigator" window with its abort button, shown while that transport waits.
    virtual void showNavigator(bool shown) { (void)shown; }
};

// Sets the busy cursor for one scope.
class BusyScope {
public:
    explicit BusyScope(ShopDbObserver* observer) : m_observer(observer) {
        if (m_observer)
            m_observer->setBusyCursor(true);
    }
    ~BusyScope() {
        if (m_observer)
            m_observer->setBusyCursor(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ShopDbObserver* m_observer;
};
