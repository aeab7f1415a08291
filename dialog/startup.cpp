#include "dialog/startup.h"

#include "canvas/form1.h"
#include "dialog/form2.h"

void startUp(Form1 &canvas, const std::function<void()> &splash, bool withDialog)
{
    if (withDialog)
        canvas.setShowDialog([&canvas] { showForm2(canvas); });
    canvas.setSplashSequence(splash);
    canvas.Form_Load();
    canvas.show();
    canvas.activateWindow();
}
