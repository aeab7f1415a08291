#pragma once

// The backends of desktop.h, one per kind of system. Internal to the
// desktop module.

#include <QtGlobal>

#include <functional>
#include <memory>

class QWidget;

namespace desktop {

class Backend
{
public:
    virtual ~Backend() = default;

    virtual void keepOutOfTaskbar(QWidget *window) = 0;
    virtual void keepFixedDialogFrame(QWidget *window) = 0;
    virtual void markSplash(QWidget *window) = 0;
    virtual void keepFullScreen(QWidget *window) = 0;
    virtual void markModal(QWidget *window) = 0;
    // userTime: the system's timestamp of the user's latest key press or
    // mouse button in the program, 0 while there was none.
    virtual void bringToFront(QWidget *window, quint64 userTime) = 0;
    virtual void giveKeyboard(QWidget *window, quint64 userTime) = 0;
    // True when the system says the keyboard is in another program, before
    // the toolkit has heard that it left the program's.
    virtual bool keyboardInAnotherProgram() const = 0;
    virtual void whenActivationRefused(QWidget *window, std::function<void()> action) = 0;
    virtual void keepPlacement(QWidget *window) = 0;
    virtual void trackPlacement(QWidget *window) = 0;
    // True where the system itself keeps a full-screen window over the
    // whole of its screen when the screen changes size.
    virtual bool fullScreenFollowsScreen() const = 0;
    // Runs action once the compositor has a frame of window's that came
    // after it mapped the window: at once where the program hands the
    // compositor its frames itself, or the window system shows what it is
    // given.
    virtual void afterFrameAfterMap(QWidget *window, std::function<void()> action) = 0;
};

std::unique_ptr<Backend> makeX11Backend();
std::unique_ptr<Backend> makeWaylandBackend();
std::unique_ptr<Backend> makeOtherBackend();

} // namespace desktop
