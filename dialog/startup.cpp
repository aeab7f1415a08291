#include "dialog/startup.h"

#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "dialog/form2.h"

void startUp(Form1 &canvas, const std::function<void()> &splash, bool withDialog)
{
    if (withDialog)
        canvas.setShowDialog([&canvas] { showForm2(canvas); });
    canvas.setSplashSequence(splash);
    canvas.Form_Load();
    // The splash has ended. While the program has the keyboard (the splash
    // had it), the canvas takes it over, and its first activation opens the
    // dialog. When the user has gone to another program meanwhile, or the
    // system gave the splash no keyboard, the canvas and the dialog show
    // without taking it from there; the user finds them when coming back.
    if (desktop::programHasKeyboard()) {
        canvas.show();
        desktop::giveKeyboard(&canvas);
        return;
    }
    desktop::showQuietly(&canvas);
    if (withDialog) {
        canvas.firstTime = true;
        showForm2Quietly(canvas);
    }
}
