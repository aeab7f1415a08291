#include "app/startup.h"

#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "dialog/opening.h"

bool startCanvas(Form1 &canvas, const std::function<void()> &splash)
{
    canvas.setSplashSequence(splash);
    canvas.Form_Load();
    // The splash has ended. When the user has gone to another program
    // meanwhile, or the system gave the splash no keyboard, the canvas shows
    // without taking it from there; the user finds it when coming back.
    const bool programHasKeyboard = desktop::programHasKeyboard();
    if (programHasKeyboard) {
        // A window manager may still keep the keyboard from it (focus
        // stealing prevention at its strictest): then it was shown without
        // activation all the same.
        desktop::whenActivationRefused(&canvas, [&canvas] { canvas.shownWithoutActivation(); });
        canvas.show();
        desktop::giveKeyboard(&canvas);
    } else {
        desktop::showQuietly(&canvas);
    }
    return programHasKeyboard;
}

void startUp(Form1 &canvas, const std::function<void()> &splash)
{
    openPatternMakerFromCanvas(canvas);
    desktop::watchFirstFrames(&canvas);
    if (!startCanvas(canvas, splash))
        canvas.shownWithoutActivation();
}
