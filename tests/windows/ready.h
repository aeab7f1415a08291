#pragma once

#include "canvas/form1.h"
#include "dialog/form2.h"
#include "engine/patternsettings.h"

// "Ready!" as the user presses it: the canvas's Pattern Maker shows
// `settings`, and its "Ready!" writes them into the canvas's pattern
// variables and starts a new run. The dialog stays, hidden, as after a
// user's press; a later press uses it again.
inline Form2 &pressReady(Form1 &canvas, const PatternSettings &settings = {})
{
    auto *dialog = canvas.findChild<Form2 *>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new Form2(canvas);
    dialog->setSettings(settings);
    dialog->Command1_Click();
    return *dialog;
}
