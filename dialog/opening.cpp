/*
 * Hooks the dialog's opening to three canvas events; activation and quiet showing share
 * canvas.firstTime, so whichever comes first opens it.
 */
#include "dialog/opening.h"

#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "dialog/form2.h"

void openPatternMakerFromCanvas(Form1 &canvas)
{
    const auto show = [&canvas] { desktop::afterFirstFrames(&canvas, [&canvas] { showForm2(canvas); }); };
    canvas.setHandlers({
        .activate =
            [&canvas, show] {
                // Despite its name, firstTime is false until the first opening has been requested.
                if (!canvas.firstTime)
                    show();
                else
                    bringForm2ToFrontIfOpen();
                canvas.firstTime = true;
            },
        .click = show,
        .shownWithoutActivation =
            [&canvas] {
                if (!canvas.firstTime)
                    desktop::afterFirstFrames(&canvas, [&canvas] { showForm2Quietly(canvas); });
                // A later activation then only raises an open dialog.
                canvas.firstTime = true;
            },
    });
}
