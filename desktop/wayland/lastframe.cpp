#include "desktop/wayland/lastframe.h"

#include "desktop/wayland/qtwayland.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QVersionNumber>
#include <QWindow>

#include <utility>

namespace desktop::wayland {
namespace {

// The property that marks a window already watched (its surface can be made
// anew, and each time it is announced again).
constexpr char watchedProperty[] = "quorlith_lastFrameWatched";
// The property that marks a window exposed since it was last shown: one
// whose frames the compositor may still owe an answer for. Not the window's
// exposure itself, which the toolkit takes back while an answer is late
// (100 ms): the very moment the answer can race the hide.
constexpr char framedProperty[] = "quorlith_lastFrameFramed";

// While it lives, takes the window's update requests for itself (the window
// is hiding and draws nothing more), notes the calls Qt's other threads post
// to the window's platform window (which lies at platformWindow), and ends
// loop at either.
class AnswerWatch : public QObject
{
public:
    AnswerWatch(QWindow *window, const void *platformWindow, QEventLoop *loop)
        : m_window(window)
        , m_platformWindow(platformWindow)
        , m_loop(loop)
    {
        window->installEventFilter(this);
        if (platformWindow)
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~AnswerWatch() override
    {
        m_window->removeEventFilter(this);
        if (m_platformWindow)
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool updated() const { return m_updated; }
    bool takePosted() { return std::exchange(m_posted, false); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_updated = true;
            m_loop->quit();
            return true;
        }
        if (event->type() == QEvent::MetaCall && dynamic_cast<const void *>(watched) == m_platformWindow) {
            // Handled once this returns, before the loop ends.
            m_posted = true;
            m_loop->quit();
        }
        return false;
    }

private:
    QWindow *m_window;
    const void *m_platformWindow;
    QEventLoop *m_loop;
    bool m_updated = false;
    bool m_posted = false;
};

// Qt delivers an update request only while no frame callback of the window
// waits for its answer (it looks under the window's frame lock). While one
// waits, the request is held; the answer's handler, on Qt's frame thread,
// destroys the callback and then posts a call to the platform window, after
// which the request is asked for again. (Qt would deliver the held request
// itself only to a window that still shows.)
void waitForLastFrame(QWindow *window)
{
    if (!window->handle() || !window->property(framedProperty).toBool())
        return;
    window->setProperty(framedProperty, false);
    QEventLoop loop;
    AnswerWatch watch(window, qtPlatformWindowAddress(window), &loop);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(frameAnswerLimitMs);
    window->requestUpdate();
    while (!watch.updated() && deadline.isActive()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (watch.takePosted() && !watch.updated())
            qtAskForUpdateAgain(window);
    }
}

void watch(QWindow *window)
{
    if (window->property(watchedProperty).toBool())
        return;
    window->setProperty(watchedProperty, true);
    // visibleChanged(false) comes before the toolkit hides the window's
    // surface and drops its frame callback.
    QObject::connect(
        window, &QWindow::visibleChanged, window,
        [window](bool visible) {
            if (!visible)
                waitForLastFrame(window);
        },
        Qt::DirectConnection);
}

// Watches every window whose surface is made from now on.
class SurfaceWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            if (auto *window = qobject_cast<QWindow *>(watched); window && window->isExposed())
                window->setProperty(framedProperty, true);
        } else if (event->type() == QEvent::PlatformSurface
                   && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                       == QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto *window = qobject_cast<QWindow *>(watched))
                watch(window);
        }
        return false;
    }
};

} // namespace

bool toolkitRacesFrameCallbacks()
{
    return QLibraryInfo::version() < QVersionNumber(6, 4, 3);
}

void answerLastFrameBeforeHiding()
{
    static SurfaceWatch *surfaces = [] {
        auto *filter = new SurfaceWatch;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(surfaces);
}

} // namespace desktop::wayland
