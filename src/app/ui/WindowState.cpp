#include "app/ui/WindowState.h"

#include "core/AppContext.h"
#include "core/IniFile.h"
#include "core/Settings.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

const QString kSection = QStringLiteral("Fenster");

// The widget whose geometry counts: a child window's frame, or the window itself.
QWidget* frameOf(QWidget* window) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        return sub;
    return window;
}

const QWidget* frameOf(const QWidget* window) {
    return frameOf(const_cast<QWidget*>(window));
}

// Child windows keep "x,y,width,height" within the main window's area; windows of their own
// keep Qt's geometry (screen, maximised state) as base64.
QString stateText(const QWidget* frame) {
    if (qobject_cast<const QMdiSubWindow*>(frame)) {
        const QRect r = frame->geometry();
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return QString::fromLatin1(frame->saveGeometry().toBase64());
}

bool applyState(QWidget* frame, const QString& text) {
    if (text.trimmed().isEmpty())
        return false;
    if (qobject_cast<QMdiSubWindow*>(frame)) {
        const QStringList parts = text.split(u',');
        if (parts.size() != 4)
            return false;
        int v[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            v[i] = parts[i].trimmed().toInt(&ok);
            if (!ok)
                return false;
        }
        if (v[2] <= 0 || v[3] <= 0)
            return false;
        frame->setGeometry(v[0], v[1], v[2], v[3]);
        return true;
    }
    const QByteArray state = QByteArray::fromBase64(text.toLatin1());
    return !state.isEmpty() && frame->restoreGeometry(state);
}

QString storedState(const QString& settingsFile, const QString& name) {
    IniFile ini;
    if (!ini.load(settingsFile))
        return QString();
    return ini.value(kSection, name);
}

void saveState(const QString& settingsFile, const QWidget* window) {
    if (window->objectName().isEmpty())
        return;
    IniFile ini;
    if (!ini.load(settingsFile))
        return;
    ini.setValue(kSection, window->objectName(), stateText(frameOf(window)));
    ini.save(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Where a window may grow: the main window's child area for a child window, else most of
// the screen.
QSize sizeLimit(QWidget* frame) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (QMdiArea* area = sub->mdiArea())
            return area->viewport()->size();
    }
    QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize();
    return screen->availableGeometry().size() * 0.9;
}

class GeometryKeeper : public QObject {
public:
    // Keeps the settings file's name, not the context: a window may be hidden while its owner,
    // context and all, is already gone.
    GeometryKeeper(const QString& settingsFile, QWidget* window)
        : QObject(window), m_settingsFile(settingsFile), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show && !m_placed) {
            m_placed = true;
            if (!applyState(frameOf(m_window),
                            storedState(m_settingsFile, m_window->objectName()))) {
                // After the window's own show step, which may fill its tables.
                QMetaObject::invokeMethod(this, &GeometryKeeper::fit, Qt::QueuedConnection);
            }
        } else if ((event->type() == QEvent::Hide || event->type() == QEvent::Close) && m_placed) {
            saveState(m_settingsFile, m_window);
        }
        return false;
    }

private:
    void fit() {
        if (!m_window->isVisible())
            return;
        QWidget* frame = frameOf(m_window);
        const QSize limit = sizeLimit(frame);
        // Never smaller than the window was made.
        frame->resize(ContentSize(frame, limit).expandedTo(frame->size()));
    }

    const QString m_settingsFile;
    QWidget* m_window;
    bool m_placed = false;
};

} // namespace

void RestoreWindowState(const AppContext& ctx, QWidget* window) {
    applyState(frameOf(window), storedState(SettingsFilePath(ctx), window->objectName()));
}

void SaveWindowState(const AppContext& ctx, const QWidget* window) {
    saveState(SettingsFilePath(ctx), window);
}

void KeepWindowGeometry(const AppContext& ctx, QWidget* window) {
    window->installEventFilter(new GeometryKeeper(SettingsFilePath(ctx), window));
}

QSize ContentSize(QWidget* window, const QSize& limit) {
    // Item views wish for Qt's small default size; for this one question they wish for all
    // their columns and rows, then go back to following the window.
    const QList<QAbstractItemView*> views = window->findChildren<QAbstractItemView*>();
    QList<QAbstractScrollArea::SizeAdjustPolicy> policies;
    for (QAbstractItemView* view : views) {
        policies.append(view->sizeAdjustPolicy());
        view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    }
    if (QLayout* layout = window->layout())
        layout->activate();
    QSize size = window->sizeHint().expandedTo(window->minimumSizeHint());
    for (int i = 0; i < views.size(); ++i)
        views[i]->setSizeAdjustPolicy(policies[i]);
    if (limit.isValid() && !limit.isEmpty()) {
        // Rows cut off by the height bring a scroll bar, which must not hide the last column.
        if (!views.isEmpty() && size.height() > limit.height())
            size.rwidth() += window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        size = size.boundedTo(limit);
    }
    return size;
}
