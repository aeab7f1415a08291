#include "desktop/desktop.h"

#include "desktop/backend.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QInputEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace desktop {
namespace {

std::unique_ptr<Backend> &theBackend()
{
    static std::unique_ptr<Backend> backend;
    return backend;
}

Backend &backend()
{
    if (!theBackend())
        start();
    return *theBackend();
}

// Remembers the system's timestamp of the user's latest key press or mouse
// button in any of the program's windows: the event that a request for the
// keyboard answers.
class UserTime : public QObject
{
public:
    using QObject::QObject;
    quint64 latest = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            latest = std::max(latest, static_cast<QInputEvent *>(event)->timestamp());
            break;
        default: break;
        }
        return false;
    }
};

UserTime *userTime()
{
    static UserTime *time = [] {
        auto *filter = new UserTime(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    return time;
}

// Watches the native window, which the system sends the keys to, before
// the toolkit hands them to a (hidden) control of it. The native window is
// taken when window is first shown: made any earlier, it would be made
// before the window has its size, and a window manager may map it at the
// toolkit's default size, not the one asked for since (mutter 48 through
// XWayland).
class KeysWhileHidden : public QObject
{
public:
    KeysWhileHidden(QWidget *window, QWidget *next)
        : QObject(window)
        , m_window(window)
        , m_next(next)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Show && m_window->windowHandle()) {
                m_window->removeEventFilter(this);
                m_window->windowHandle()->installEventFilter(this);
            }
            return false;
        }
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || m_window->isVisible()
            || !m_next->isVisible())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()), key->device());
        copy.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(m_next, &copy);
        return true;
    }

private:
    QWidget *m_window;
    QWidget *m_next;
};

// Keeps the control that had the focus in window when it hid, and gives it
// the focus again when window shows.
class FocusWhileHidden : public QObject
{
public:
    explicit FocusWhileHidden(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            m_focus = m_window->focusWidget();
        } else if (event->type() == QEvent::Show && !event->spontaneous() && m_focus) {
            if (m_focus != m_window->focusWidget() && m_window->isAncestorOf(m_focus))
                m_focus->setFocus(Qt::OtherFocusReason);
            m_focus = nullptr;
        }
        return false;
    }

private:
    QWidget *m_window;
    QPointer<QWidget> m_focus;
};

// Holds the actions asked for until a window's first two frames are out.
// A compositor stacks a full-screen window when its frames arrive, so a
// window mapped before the first could end up under it; weston's shell
// stacks a full-screen window once more at its second frame, the first at
// which it knows the window's size. The window paints a second time at once
// (one display refresh), and the actions' requests follow both frames on
// the same connection. Where the system hands the frames on itself
// (XWayland), the backend then waits for the compositor to have one
// (Backend::afterFrameAfterMap).
class FirstFrames : public QObject
{
public:
    explicit FirstFrames(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    void run(std::function<void()> action)
    {
        if (m_ready) {
            action();
            return;
        }
        m_pending = std::move(action);
        if (m_framed)
            settle();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_framed)
            return false;
        // A frame goes to the system when the painting is done: after this
        // event, before the next one the loop takes.
        if (++m_paints < 2) {
            QMetaObject::invokeMethod(this, [this] { m_window->update(); }, Qt::QueuedConnection);
            return false;
        }
        m_window->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_framed = true;
                if (m_pending)
                    settle();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    void settle()
    {
        if (m_settling)
            return;
        m_settling = true;
        backend().afterFrameAfterMap(m_window, [this] {
            m_ready = true;
            if (m_pending)
                std::exchange(m_pending, nullptr)();
        });
    }

    QWidget *m_window;
    int m_paints = 0;
    bool m_framed = false;
    bool m_settling = false;
    bool m_ready = false;
    std::function<void()> m_pending;
};

// Sets a window's transient parent each time it is about to show, when the
// toolkit reads it.
class Owner : public QObject
{
public:
    Owner(QWidget *window, QWidget *owner)
        : QObject(window)
        , m_owner(owner)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (QWindow *handle = static_cast<QWidget *>(watched)->windowHandle())
                handle->setTransientParent(m_owner ? m_owner->window()->windowHandle() : nullptr);
        }
        return false;
    }

private:
    QPointer<QWidget> m_owner;
};

QHash<const QWidget *, QPointer<FirstFrames>> &watchedFrames()
{
    static QHash<const QWidget *, QPointer<FirstFrames>> watched;
    return watched;
}

} // namespace

void start()
{
    const QString platform = QGuiApplication::platformName();
#ifdef QUORLITH_X11_WAYLAND
    if (platform == QLatin1String("xcb"))
        theBackend() = makeX11Backend();
    else if (platform.startsWith(QLatin1String("wayland")))
        theBackend() = makeWaylandBackend();
    else
#endif
        theBackend() = makeOtherBackend();
    userTime();
}

void keepOutOfTaskbar(QWidget *window)
{
    backend().keepOutOfTaskbar(window);
}

void keepFixedDialogFrame(QWidget *window)
{
    backend().keepFixedDialogFrame(window);
}

void belongTo(QWidget *window, QWidget *owner)
{
    new Owner(window, owner);
}

void markSplash(QWidget *window)
{
    backend().markSplash(window);
}

void keepFullScreen(QWidget *window)
{
    backend().keepFullScreen(window);
}

void markModal(QWidget *window)
{
    backend().markModal(window);
}

void bringToFront(QWidget *window)
{
    if (window)
        backend().bringToFront(window, userTime()->latest);
}

void giveKeyboard(QWidget *window)
{
    if (window && window->isVisible())
        backend().giveKeyboard(window, userTime()->latest);
}

void showQuietly(QWidget *window)
{
    // The toolkit asks the system for no focus (on X11 a user time of 0,
    // which window managers read as "no user action asked for this"). It
    // copies the attribute to the native window only when it creates it:
    // a window made earlier (the canvas, sized at load) is told directly.
    const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    QWindow *handle = window->windowHandle();
    if (handle)
        handle->setProperty("_q_showWithoutActivating", true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (handle)
        handle->setProperty("_q_showWithoutActivating", quiet);
}

bool programHasKeyboard()
{
    // As the system last said: focus in and out on X11, keyboard enter and
    // leave on Wayland. The toolkit holds back a focus out for a moment (on
    // X11 100 ms, in case the focus comes back to another of its windows):
    // a user who went to another program in that moment is there already.
    return QGuiApplication::applicationState() == Qt::ApplicationActive && !backend().keyboardInAnotherProgram();
}

void whenActivationRefused(QWidget *window, std::function<void()> action)
{
    backend().whenActivationRefused(window, std::move(action));
}

void passKeysWhileHidden(QWidget *window, QWidget *next)
{
    new KeysWhileHidden(window, next);
    new FocusWhileHidden(window);
}

void keepPlacement(QWidget *window)
{
    backend().keepPlacement(window);
}

void trackPlacement(QWidget *window)
{
    backend().trackPlacement(window);
}

void watchFirstFrames(QWidget *window)
{
    watchedFrames().insert(window, new FirstFrames(window));
}

void afterFirstFrames(QWidget *window, std::function<void()> action)
{
    if (FirstFrames *frames = watchedFrames().value(window))
        frames->run(std::move(action));
    else
        action();
}

void coverScreen(QWidget *window, const QRect &area)
{
    // A full-screen window that the system keeps over its screen is left to
    // the system: sizing it from here would end its full-screen state.
    if (window->isFullScreen() && backend().fullScreenFollowsScreen())
        return;
    window->setGeometry(area);
}

} // namespace desktop
