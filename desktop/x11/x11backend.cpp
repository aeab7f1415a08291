// X11 window managers: window properties and client messages as EWMH and
// ICCCM describe them. Also the backend of XWayland, whose window manager is
// the Wayland compositor's.

#include "desktop/backend.h"
#include "desktop/x11/x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace desktop {
namespace {

// Runs an action on a window each time it is about to be shown or has been
// hidden: window managers drop their facts when a window is withdrawn, and
// the toolkit rewrites its own hints at every show.
class OnEvent : public QObject
{
public:
    OnEvent(QWidget *window, QEvent::Type type, std::function<void(QWidget *)> action)
        : QObject(window)
        , m_type(type)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type)
            m_action(static_cast<QWidget *>(watched));
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QWidget *)> m_action;
};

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

// Some window managers (weston's for XWayland) place a window without
// telling the program where: the position is read from the X server
// whenever the window is activated or one of its menus opens, and the menu
// is moved by what was missed.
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

// Remembers where the X server has a window while it is shown (read when
// the window manager says it moved it), and asks for that position when the
// window is shown again. Read while shown: once hidden, a window manager
// may already have put the window back at its frame's corner.
//
// Window managers read the position a hidden window asks for differently:
// the toolkit writes it under static gravity, which most place as the
// inside's corner and some (metacity) one frame edge off. So when the
// window is active again, shown where the window manager put it, an error
// is put right once with a request to move; checked once per showing, so
// that a place the user drags the window to afterwards stands.
class PlacementKeeper : public QObject
{
public:
    explicit PlacementKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const bool shown = m_window->isVisible();
        if (event->type() == QEvent::WindowActivate && shown && m_check && m_last) {
            m_check = false;
            const std::optional<QPoint> real = x11::rootPosition(m_window);
            if (real && *real != *m_last)
                x11::moveInside(m_window, *m_last);
        } else if ((event->type() == QEvent::Move || event->type() == QEvent::WindowActivate) && shown && !m_check) {
            if (const std::optional<QPoint> real = x11::rootPosition(m_window))
                m_last = *real;
        } else if (event->type() == QEvent::Hide && m_last && m_window->devicePixelRatio() == 1.0) {
            // Set on the native window, the toolkit writes it into the
            // window's size hints as the program's own (USPosition).
            if (QWindow *handle = m_window->windowHandle())
                handle->setPosition(*m_last);
            m_check = true;
        }
        return false;
    }

private:
    QWidget *m_window;
    std::optional<QPoint> m_last;
    bool m_check = false;
};

// Raises a window once, when it next becomes active.
class OnceActive : public QObject
{
public:
    explicit OnceActive(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            watched->removeEventFilter(this);
            static_cast<QWidget *>(watched)->raise();
            deleteLater();
        } else if (event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// Runs an action once if the window manager marks a window as demanding
// attention (_NET_WM_STATE_DEMANDS_ATTENTION) before the window is first
// activated: what window managers that prevent focus stealing do with a
// window they will not activate as it maps. Watches until the window is
// activated or hidden.
class RefusedActivation : public QObject, public QAbstractNativeEventFilter
{
public:
    RefusedActivation(QWidget *window, std::function<void()> action)
        : QObject(window)
        , m_window(window)
        , m_action(std::move(action))
        , m_netWmState(x11::atom("_NET_WM_STATE"))
    {
        window->installEventFilter(this);
        qApp->installNativeEventFilter(this);
    }
    ~RefusedActivation() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_done || eventType != "xcb_generic_event_t" || x11::changedProperty(message, m_window) != m_netWmState
            || !x11::hasNetWmState(m_window, "_NET_WM_STATE_DEMANDS_ATTENTION"))
            return false;
        // Run from the event loop, not inside the toolkit's handling of an
        // X event.
        QMetaObject::invokeMethod(m_window, m_action, Qt::QueuedConnection);
        stop();
        return false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Hide)
            stop();
        return false;
    }

private:
    void stop()
    {
        m_done = true;
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget *m_window;
    std::function<void()> m_action;
    const std::uint32_t m_netWmState;
    bool m_done = false;
};

// Asks for the full-screen state anew when the window manager moves a
// window in that state elsewhere than over its screen: a window manager may
// size a new window to its screen for the state and then place it by its
// ordinary rules (awesome's default rules move every new window into the
// work area, below its bar); the state asked for again by EWMH's message, on
// the mapped window, it applies as such. Asked at most once per showing, so
// that the program never argues with a window manager that keeps it there.
class FullScreenKeeper : public QObject
{
public:
    explicit FullScreenKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            m_asked = false;
        } else if (event->type() == QEvent::Move && !m_asked && m_window->isVisible() && misplaced()) {
            m_asked = true;
            x11::renewNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN");
        }
        return false;
    }

private:
    bool misplaced() const
    {
        const QScreen *screen = m_window->screen();
        if (!screen || !m_window->isFullScreen() || m_window->devicePixelRatio() != 1.0
            || !x11::hasNetWmState(m_window, "_NET_WM_STATE_FULLSCREEN"))
            return false;
        const std::optional<QPoint> position = x11::rootPosition(m_window);
        return position && *position != screen->geometry().topLeft();
    }

    QWidget *m_window;
    bool m_asked = false;
};

// True when window is a dialog of a shown full-screen window, directly or
// through dialogs of it.
bool belongsToFullScreenWindow(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    for (const QWindow *owner = handle ? handle->transientParent() : nullptr; owner; owner = owner->transientParent()) {
        if (owner->isVisible() && (owner->windowStates() & Qt::WindowFullScreen))
            return true;
    }
    return false;
}

// bspwm stacks by layers alone: every floating window (a dialog) lies below
// a full-screen window of its layer, and a full-screen window above the one
// that takes the focus leaves full screen. No standard hint keeps a dialog
// above the window it belongs to there (ICCCM's WM_TRANSIENT_FOR and EWMH's
// stacking order, which the other window managers follow): on bspwm each
// window that belongs to a full-screen window asks for the above layer
// (_NET_WM_STATE_ABOVE) as it maps. bspwm puts a new floating window in the
// layer of the window with the focus, so a box over such a dialog is there
// too.
class AboveFullScreenWindows : public QObject
{
public:
    explicit AboveFullScreenWindows(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && belongsToFullScreenWindow(window))
                x11::addNetWmStates(window, {"_NET_WM_STATE_ABOVE"});
        }
        return false;
    }
};

// How long, in milliseconds, a compositor may take to show the first frame
// of a new full-screen X window through Xwayland, with the machine busy: the
// bounded wait of afterFrameAfterMap, several times what it takes.
constexpr int firstFrameWaitMs = 400;

class X11Backend : public Backend
{
public:
    X11Backend()
        : m_activeWindowMessage(x11::supports("_NET_ACTIVE_WINDOW"))
        , m_xwayland(x11::isXWayland())
    {
        if (x11::windowManagerName() == "bspwm")
            new AboveFullScreenWindows(qApp);
    }

    void keepOutOfTaskbar(QWidget *window) override
    {
        new OnEvent(window, QEvent::Show, [](QWidget *w) {
            x11::addNetWmStates(w, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        });
    }

    void keepFixedDialogFrame(QWidget *window) override
    {
        new OnEvent(window, QEvent::Show, &x11::setFixedDialogMotifHints);
    }

    void markSplash(QWidget *window) override
    {
        // The toolkit makes a window of the splash type transient for the
        // program's leader window and writes no Motif hints on it; window
        // managers that take any transient window for a dialog decorate it
        // as one (awesome's default rules give every dialog a title bar).
        // To the toolkit the splash is a plain frameless window: it writes
        // Motif hints for no decoration and no WM_TRANSIENT_FOR; the splash
        // type is written at each show, before the window maps.
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        new OnEvent(window, QEvent::Show, [](QWidget *w) { x11::setWindowType(w, "_NET_WM_WINDOW_TYPE_SPLASH"); });
    }

    void keepFullScreen(QWidget *window) override { new FullScreenKeeper(window); }

    void markModal(QWidget *window) override
    {
        // Not modal to the toolkit, which asks the window manager to
        // activate a modal window once it is mapped: a window manager gives
        // a new box of the program that has the keyboard the keyboard by its
        // own rules, and one asked to activate a window that is not the
        // full-screen one may end the canvas's full screen (EWMH keeps a
        // full-screen window on top only while it has the focus; i3 ends
        // it). The window manager reads the modal state of EWMH instead.
        window->setWindowModality(Qt::NonModal);
        new OnEvent(window, QEvent::Show, [](QWidget *w) { x11::addNetWmStates(w, {"_NET_WM_STATE_MODAL"}); });
    }

    void bringToFront(QWidget *window, quint64 userTime) override
    {
        // A window shown anew is given the focus by the window manager's own
        // rules (the toolkit sets its user time); one already shown is asked
        // for, unless it belongs to a full-screen window: EWMH keeps a
        // full-screen window above others only while it has the focus, and a
        // window manager asked to activate another window may take it out of
        // full screen (i3 ends it at once). A new window that belongs to the
        // full-screen one, though, every window manager shows over it with the
        // keyboard: such a window is shown anew.
        bool shown = window->isVisible();
        if (shown && belongsToFullScreenWindow(window)) {
            window->hide();
            shown = false;
        }
        window->show();
        window->raise();
        if (shown) {
            activate(window, userTime);
            return;
        }
        // With no window manager nobody gives a new window the keyboard:
        // the program moves it there itself, as it may while it has it
        // (the toolkit sets the focus once the window is mapped).
        if (!x11::windowManagerRunning()) {
            if (x11::programHasFocus())
                window->activateWindow();
            return;
        }
        // A window manager may activate a window it has just mapped before it
        // knows the window's output, and then keep an active full-screen
        // window of the program above it (KWin for XWayland): once the window
        // is active, it asks again to be on top.
        new OnceActive(window);
    }

    void giveKeyboard(QWidget *window, quint64 userTime) override
    {
        // A window that belongs to a full-screen window is not asked for
        // (bringToFront); it gets the keyboard back from the window manager
        // as the box over it closes.
        if (window->isVisible() && belongsToFullScreenWindow(window))
            return;
        // The focus may move between the program's own windows at once, with
        // the time of the user's event that asks for it: the window
        // manager's activation comes a moment later, and a key typed in
        // between would be lost. Not on XWayland: there the compositor gives
        // the keyboard, and takes a focus it did not move as the focus
        // leaving the program (mutter 48 then gives the X focus to no window
        // until it sees where it went, and a key typed meanwhile is lost);
        // its activation comes before the hidden window's unmap, in the
        // order the program asked.
        if (userTime != 0 && !m_xwayland && x11::programHasFocus())
            x11::setFocus(window, std::uint32_t(userTime));
        window->raise();
        activate(window, userTime);
    }

    bool keyboardInAnotherProgram() const override { return x11::anotherProgramHasFocus(); }

    void whenActivationRefused(QWidget *window, std::function<void()> action) override
    {
        new RefusedActivation(window, std::move(action));
    }

    void keepPlacement(QWidget *window) override
    {
        // A window shown again without a position of the program's own is
        // placed by the window manager's rules (openbox: top left). Where
        // the user left it becomes the position the program asks for.
        new PlacementKeeper(window);
    }

    void trackPlacement(QWidget *window) override { new PlacementTracker(window); }

    bool fullScreenFollowsScreen() const override
    {
        // A window manager that announces the full-screen state resizes
        // full-screen windows with their monitor, and takes a client's own
        // configure request on one (a move or resize) as the end of the
        // state (openbox). Without one, nobody but the program sizes it.
        return x11::supports("_NET_WM_STATE_FULLSCREEN");
    }

    void afterFrameAfterMap(QWidget *window, std::function<void()> action) override
    {
        if (!m_xwayland) {
            action();
            return;
        }
        // Through XWayland the X server commits an X window's frames to the
        // compositor, the next one only when the compositor is done with
        // the last, and tells no X client when that is: neither X nor the
        // compositor's window manager sends an event for it, so the window
        // waits a bounded time for the compositor's first frame of it. Then
        // it paints, and once the X server has answered a request made after
        // the paint, Xwayland has committed it (it commits what changed
        // before it flushes its replies), ahead of anything the action asks
        // for. weston's shell stacks a full-screen window once more at its
        // second commit: a window the action shows then stays above it.
        QTimer::singleShot(firstFrameWaitMs, window, [window, action = std::move(action)] {
            window->repaint();
            x11::sync();
            action();
        });
    }

private:
    void activate(QWidget *window, quint64 userTime)
    {
        // Where the keyboard is in another program, the request carries the
        // time of the user's event in this one, so that a window manager
        // that prevents focus stealing weighs it against what the user did
        // there since.
        if (m_activeWindowMessage && userTime != 0 && !x11::programHasFocus())
            x11::requestActivation(window, std::uint32_t(userTime));
        else
            // The keyboard moves between the program's own windows, there is
            // no user event yet (the dialog opening at start-up), or the
            // window manager has no _NET_ACTIVE_WINDOW: the toolkit's
            // request, with the latest time the X server told it. A window
            // manager ignores a request older than the latest user time it
            // has heard of (mutter), and the toolkit itself asks with a
            // later time than the click's when a click lands in a window of
            // the program that has not the keyboard yet (the canvas, which
            // the window manager activated for that click).
            window->activateWindow();
    }

    const bool m_activeWindowMessage;
    const bool m_xwayland;
};

} // namespace

std::unique_ptr<Backend> makeX11Backend()
{
    return std::make_unique<X11Backend>();
}

} // namespace desktop
