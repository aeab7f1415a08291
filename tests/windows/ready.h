#pragma once

#include "canvaswatch.h"

#include "canvas/form1.h"
#include "dialog/form2.h"
#include "engine/patternsettings.h"

#include <QTest>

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

// "Ready!" for the same ring drawn over and over, so that every step draws
// on the screen (the design-time settings spiral out of it); true once the
// canvas has painted `frames` times, false if it has not within 10 s.
inline bool runRingForFrames(Form1 &canvas, int frames)
{
    const PaintCounter paints(&canvas);
    PatternSettings ring;
    ring.progression = 0;
    pressReady(canvas, ring);
    return QTest::qWaitFor([&] { return paints.count() >= frames; }, 10000);
}
