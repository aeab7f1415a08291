// Every other system Qt runs on (Windows, macOS, offscreen): the toolkit's
// own flags and requests.

#include "desktop/backend.h"

#include <QWidget>

namespace desktop {
namespace {

class OtherBackend : public Backend
{
public:
    void keepOutOfTaskbar(QWidget *window) override
    {
        // A tool window stays out of the taskbar where the toolkit maps the
        // flag to the system's own notion.
        window->setWindowFlag(Qt::Tool, true);
    }

    void keepFixedDialogFrame(QWidget *) override { }
    // The toolkit's flags.
    void markSplash(QWidget *) override { }
    void keepFullScreen(QWidget *) override { }
    void markModal(QWidget *window) override { window->setWindowModality(Qt::ApplicationModal); }

    void bringToFront(QWidget *window, quint64) override
    {
        window->show();
        window->raise();
        window->activateWindow();
    }

    void giveKeyboard(QWidget *window, quint64) override
    {
        window->raise();
        window->activateWindow();
    }

    // The toolkit's word is the system's.
    bool keyboardInAnotherProgram() const override { return false; }
    void whenActivationRefused(QWidget *, std::function<void()>) override { }

    void keepPlacement(QWidget *) override { }
    void trackPlacement(QWidget *) override { }
    // Not known here for every system: the window is sized to the screen.
    bool fullScreenFollowsScreen() const override { return false; }
    void afterFrameAfterMap(QWidget *, std::function<void()> action) override { action(); }
};

} // namespace

std::unique_ptr<Backend> makeOtherBackend()
{
    return std::make_unique<OtherBackend>();
}

} // namespace desktop
