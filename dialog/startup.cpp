#include "dialog/startup.h"

#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "dialog/form2.h"

#include <QEvent>
#include <QWindow>

#include <utility>

namespace {

// Runs an action once, when a window first shows on the screen (the
// system's expose event).
class OnFirstExpose : public QObject
{
public:
    OnFirstExpose(QWindow *window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_action && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            std::exchange(m_action, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> m_action;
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

void startUp(Form1 &canvas, const std::function<void()> &splash, bool withDialog)
{
    if (withDialog) {
        canvas.setShowDialog([&canvas] { showForm2(canvas); });
        new DialogStaysInFront(canvas);
    }
    canvas.setSplashSequence(splash);
    canvas.Form_Load();
    // The splash has ended. While the program has the keyboard (the splash
    // had it), the canvas takes it over. When the user has gone to another
    // program meanwhile, or the system gave the splash no keyboard, the
    // canvas and the dialog show without taking it from there; the user
    // finds them when coming back.
    const bool programHasKeyboard = desktop::programHasKeyboard();
    if (programHasKeyboard) {
        canvas.show();
        desktop::giveKeyboard(&canvas);
    } else {
        desktop::showQuietly(&canvas);
    }
    if (!withDialog)
        return;
    // The dialog opens at the canvas's first activation (Form_Activate). The
    // user went elsewhere, or the system gave the splash no keyboard: no
    // activation will come, and it opens once the canvas shows.
    if (!programHasKeyboard) {
        new OnFirstExpose(canvas.windowHandle(), [&canvas] {
            if (canvas.firstTime)
                return;
            canvas.firstTime = true;
            showForm2Quietly(canvas);
        });
    }
}
