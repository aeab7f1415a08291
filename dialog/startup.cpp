#include "dialog/startup.h"

#include "canvas/form1.h"
#include "dialog/form2.h"

#include "ui/windowmanager.h"

#include <QEvent>
#include <QTimer>

#include <functional>

namespace {
// How long the system may take to activate the new canvas, in milliseconds.
constexpr int firstActivationWaitMs = 1500;
// How long after the canvas is shown start-up may still move the keyboard
// (a compositor's fade-out of the splash), in milliseconds.
constexpr int startUpSettleMs = 4000;

// Runs an action each time a window becomes active.
class ActivationWatch : public QObject
{
public:
    ActivationWatch(QWidget &window, std::function<void()> action)
        : QObject(&window)
        , m_action(std::move(action))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, this, m_action);
        return false;
    }

private:
    std::function<void()> m_action;
};
} // namespace

void startUp(Form1 &canvas, const std::function<void()> &splash, bool withDialog)
{
    if (withDialog)
        canvas.setShowDialog([&canvas] { showForm2(canvas); });
    canvas.setSplashSequence(splash);
    canvas.Form_Load();
    canvas.show();
    canvas.activateWindow();
    // The dialog opens at the canvas's first activation. A system that does
    // not activate a new window by itself (weston, now and then) would leave
    // the user before an empty canvas: the dialog then opens a moment later
    // all the same.
    QTimer::singleShot(firstActivationWaitMs, &canvas, [&canvas] {
        if (!canvas.firstTime)
            canvas.Form_Activate();
    });
    // Some compositors (weston) give the keyboard back to the window below
    // the splash once they have faded the splash out, after the dialog has
    // opened, and so raise the full-screen canvas over it. While start-up
    // settles, the canvas becoming active brings a visible dialog forward.
    auto *settling = new ActivationWatch(canvas, [] {
        if (Form2 *form = existingForm2(); form && form->isVisible())
            ui::bringToFront(form);
    });
    QTimer::singleShot(startUpSettleMs, settling, &QObject::deleteLater);
}
