#include "bench/dialogbench.h"

#include "bench/nullsurface.h"
#include "bench/paintcounter.h"
#include "canvas/form1.h"
#include "dialog/form2.h"

#include <QPushButton>
#include <QTest>

namespace bench {
namespace {

// How long the window system may take to activate a window or show the
// dialog, in ms.
constexpr int windowTimeoutMs = 5000;

} // namespace

DialogBench::DialogBench()
{
    m_canvas = showProgram();
    if (!m_canvas) {
        m_problem = "the canvas was not shown";
        return;
    }
    // The first activation of the canvas opens the dialog; wait for it so it
    // does not open again in the middle of a measurement. Should it never
    // come, the dialog is shown below all the same.
    static_cast<void>(QTest::qWaitFor([this] { return m_canvas->firstTime; }, windowTimeoutMs));
    showForm2(*m_canvas);
    Form2 *dialog = existingForm2();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog, windowTimeoutMs))
        m_problem = "the dialog was not shown";
}

DialogBench::~DialogBench()
{
    // The dialog refers to the canvas, so it goes first.
    delete existingForm2();
}

LoopRun DialogBench::measure(const Settings &settings, double seconds)
{
    LoopRun result;
    if (!m_problem.empty()) {
        result.problem = m_problem;
        return result;
    }
    // The dialog comes back as a click on the canvas brings it.
    m_canvas->Form_Click();
    Form2 *dialog = existingForm2();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog, windowTimeoutMs)) {
        result.problem = "the dialog was not shown";
        return result;
    }
    dialog->setSettings(settings);

    const PaintCounter paints(m_canvas.get());
    GuiTimer timer(*m_canvas);
    const long switches = involuntarySwitches();
    result.seconds = runEventLoop(
        [&] {
            QTest::mouseClick(dialog->Command1, Qt::LeftButton);
            // Checked before the first step advances angle and radius.
            // "Ready!" wrote every setting and started a run from them when
            // doing both once more changes nothing.
            engine::PatternVariables again = *m_canvas;
            applySettings(settings, again);
            NullSurface nowhere;
            engine::startRun(again, nowhere);
            if (!(again == *m_canvas) || m_canvas->penWidth() != settings.penWidth)
                result.problem = "after \"Ready!\" the variables differ from the settings";
            else if (dialog->isVisible())
                result.problem = "\"Ready!\" did not hide the dialog";
            else if (!m_canvas->stepper().isRunning())
                result.problem = "\"Ready!\" did not start a run";
        },
        seconds, &timer);
    result.preemptions = involuntarySwitches() - switches;
    result.paints = paints.paints();
    result.steps = m_canvas->stepper().stepCount();
    result.time = timer.time();
    const Resident resident = residentMemory();
    result.residentKb = resident.nowKb;
    result.residentPeakKb = resident.peakKb;
    if (result.problem.empty() && !timer.active())
        result.problem = "the GUI thread's events were not timed";
    return result;
}

} // namespace bench
