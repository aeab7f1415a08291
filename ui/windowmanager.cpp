#include "ui/windowmanager.h"

#ifdef QUORLITH_X11
#include "ui/x11properties.h"
#endif

#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ui {
namespace {

// How long a request to activate a window may take before the window is
// shown anew, in milliseconds: window managers answer within a few frames.
constexpr int activationWaitMs = 400;

bool onX11()
{
#ifdef QUORLITH_X11
    return x11::isActive();
#else
    return false;
#endif
}

bool onXwayland()
{
#ifdef QUORLITH_X11
    static const bool xwayland = x11::isXwayland();
    return xwayland;
#else
    return false;
#endif
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Runs an action on a window each time it is about to be shown: window
// managers drop their facts when a window is withdrawn, and the toolkit
// rewrites its own hints at every show.
class OnShow : public QObject
{
public:
    OnShow(QWidget *window, std::function<void(QWidget *)> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_action(static_cast<QWidget *>(watched));
        return false;
    }

private:
    std::function<void(QWidget *)> m_action;
};

#ifdef QUORLITH_X11
// What the toolkit misses of window's position, in pixels; tells the
// toolkit the real position when it differs.
QPoint syncPosition(QWidget *window)
{
    // Positions are compared in X's pixels, which are the toolkit's own
    // unless it scales its windows.
    const std::optional<QPoint> real = x11::rootPosition(window);
    if (!real || window->devicePixelRatio() != 1.0)
        return {};
    const QPoint missed = *real - window->mapToGlobal(QPoint(0, 0));
    if (!missed.isNull())
        x11::announcePosition(window, *real);
    return missed;
}

class PlacementTracker : public QObject
{
public:
    explicit PlacementTracker(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
        for (QMenu *menu : window->findChildren<QMenu *>())
            menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            syncPosition(m_window);
        } else if (watched != m_window && event->type() == QEvent::Show) {
            // The menu was placed from the stale position and is not mapped
            // yet: moving it now puts it under its title.
            auto *menu = static_cast<QWidget *>(watched);
            const QPoint missed = syncPosition(m_window);
            if (!missed.isNull())
                menu->move(menu->pos() + missed);
        }
        return false;
    }

private:
    QWidget *m_window;
};
#endif

} // namespace

void keepOutOfTaskbar(QWidget *window)
{
#ifdef QUORLITH_X11
    if (onX11()) {
        new OnShow(window, [](QWidget *w) {
            x11::addNetWmStates(w, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        });
        return;
    }
#endif
    // A tool window stays out of the taskbar where the toolkit maps the flag
    // to the system's own notion (Windows, macOS). Wayland has no taskbar
    // protocol, and there the flag would only change the window's role.
    if (!onWayland())
        window->setWindowFlag(Qt::Tool, true);
}

void keepFixedDialogFrame(QWidget *window)
{
#ifdef QUORLITH_X11
    if (onX11())
        new OnShow(window, &x11::setFixedDialogMotifHints);
#else
    Q_UNUSED(window);
#endif
}

void activate(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
#ifdef QUORLITH_X11
    x11::focusOwnWindow(window);
#endif
    window->raise();
    window->activateWindow();
}

void trackPlacement(QWidget *window)
{
#ifdef QUORLITH_X11
    if (onX11())
        new PlacementTracker(window);
#else
    Q_UNUSED(window);
#endif
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    // The window that had the keyboard when the user asked for this one
    // (the canvas, clicked); none when another program had it.
    const QPointer<QWidget> asking = QApplication::activeWindow();
    window->show();
    activate(window);
    if (!asking || asking == window)
        return;
    QTimer::singleShot(activationWaitMs, window, [window = QPointer<QWidget>(window), asking] {
        // Refused or overtaken: the keyboard is still where it was when the
        // user asked (anywhere else, the request took effect, or the user
        // went on to another window or program). X11 window managers honour
        // a program's request for its own window, but a busy one may have
        // handled the user's click after it: ask again. Wayland compositors,
        // and weston's window manager for XWayland, may ignore the request;
        // a window mapped anew is put in front by every system.
        if (!window || !window->isVisible() || !asking || QApplication::activeWindow() != asking)
            return;
        if (!onX11() || onXwayland()) {
            window->hide();
            window->show();
        }
        activate(window);
    });
}

} // namespace ui
