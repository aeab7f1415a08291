// Quorlith draws decorative parametric patterns over the whole screen.
//
// How a step flows: the "Pattern Maker" dialog (Form2) writes the pattern
// variables of the canvas (Form1) and calls Form1::Main(); Main() resets the
// run and arms a stepper in the Qt event loop; each time slice the stepper
// runs complete engine steps, which draw through the canvas surface into the
// canvas's image; the canvas repaints the changed part of the screen at the
// display's frame rate; between slices the event loop handles the user.

#include "app/screen.h"
#include "app/startup.h"
#include "app/toolkit.h"
#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "splash/splashsequence.h"

#include "quorlith/identity.h"

#include <QApplication>

// The program takes no arguments (startToolkit() tells why).
int main()
{
    const auto app = startToolkit();
    QApplication::setApplicationName(QString::fromUtf8(quorlith::identity::title));
    QApplication::setApplicationVersion(QString::fromUtf8(quorlith::identity::version));
    // The name of the installed desktop entry: a Wayland compositor matches
    // the program's windows to it (their icon, their name in task lists).
    QApplication::setDesktopFileName(QString::fromUtf8(quorlith::identity::appId));
    // The program ends only through the quit confirmation, never because its
    // last visible window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // What the program asks of the window manager or compositor, from what
    // this one offers.
    desktop::start();

    // With every output off (a monitor not plugged in yet), the windows
    // would have no screen to appear on: they wait for the first one.
    waitForScreen();

    Form1 canvas;
    startUp(canvas, &runSplashSequence);
    return QApplication::exec();
}
