#include "app/startup.h"

#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "dialog/form2.h"

#include <QEvent>

#include <utility>

namespace {

// Runs actions once the canvas has handed its first two frames to the
// system. Compositors stack a full-screen window when its frames arrive: a
// dialog mapped before the canvas's first frame could end up under it (KWin
// for XWayland), and weston 10's shell raises a full-screen window once more
// at its second frame, the first at which it knows the window's size. The
// canvas paints a second time at once, which costs one display refresh; the
// dialog's requests then follow both frames on the same connection. Where
// the X server hands the frames on (XWayland), the first action waits
// until the compositor has a frame of the canvas's from after it mapped it
// (desktop::afterFrameAfterMap).
class AfterFirstFrames : public QObject
{
public:
    explicit AfterFirstFrames(QWidget &canvas)
        : QObject(&canvas)
        , m_canvas(canvas)
    {
        canvas.installEventFilter(this);
    }

    // Runs action now, or once the frames are out; of actions asked for
    // before then, the latest.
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
            QMetaObject::invokeMethod(this, [this] { m_canvas.update(); }, Qt::QueuedConnection);
            return false;
        }
        m_canvas.removeEventFilter(this);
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
    // The frames are out and an action is due.
    void settle()
    {
        if (m_settling)
            return;
        m_settling = true;
        desktop::afterFrameAfterMap(&m_canvas, [this] {
            m_ready = true;
            if (m_pending)
                std::exchange(m_pending, nullptr)();
        });
    }

    QWidget &m_canvas;
    int m_paints = 0;
    bool m_framed = false;
    bool m_settling = false;
    bool m_ready = false;
    std::function<void()> m_pending;
};

// While the dialog is open, the canvas becoming active (the system gave it
// the keyboard: a click on it, or a compositor that hands the keyboard to
// the window below one that closed) brings the dialog in front again.
class DialogStaysInFront : public QObject
{
public:
    explicit DialogStaysInFront(QWidget &canvas)
        : QObject(&canvas)
    {
        canvas.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            if (Form2 *form = existingForm2(); form && form->isVisible())
                desktop::bringToFront(form);
        }
        return false;
    }
};

} // namespace

bool startCanvas(Form1 &canvas, const std::function<void()> &splash)
{
    canvas.setSplashSequence(splash);
    canvas.Form_Load();
    // The splash has ended. When the user has gone to another program
    // meanwhile, or the system gave the splash no keyboard, the canvas shows
    // without taking it from there; the user finds it when coming back.
    const bool programHasKeyboard = desktop::programHasKeyboard();
    if (programHasKeyboard) {
        canvas.show();
        desktop::giveKeyboard(&canvas);
    } else {
        desktop::showQuietly(&canvas);
    }
    return programHasKeyboard;
}

void startUp(Form1 &canvas, const std::function<void()> &splash)
{
    auto *firstFrame = new AfterFirstFrames(canvas);
    canvas.setShowDialog([&canvas, firstFrame] { firstFrame->run([&canvas] { showForm2(canvas); }); });
    new DialogStaysInFront(canvas);
    // The dialog opens at the canvas's first activation (Form_Activate). The
    // user went elsewhere, or the system gave the splash no keyboard: no
    // activation will come, and it opens once the canvas shows.
    if (!startCanvas(canvas, splash)) {
        canvas.firstTime = true;
        firstFrame->run([&canvas] { showForm2Quietly(canvas); });
    }
}
