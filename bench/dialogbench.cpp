#include "bench/dialogbench.h"

#include "bench/paintcounter.h"
#include "canvas/form1.h"
#include "dialog/form2.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

namespace bench {
namespace {

// How long the window system may take to activate a window or show the
// dialog, in ms.
constexpr int windowTimeoutMs = 5000;

// The text that makes the dialog read `value`: the design-time text when
// the value is the design-time one, else the shortest exact form.
QString textFor(double value, double designValue, const QString &designText)
{
    return value == designValue ? designText : QString::number(value, 'g', 17);
}

} // namespace

DialogBench::DialogBench()
{
    m_canvas = showCanvas();
    if (!m_canvas) {
        m_problem = "the canvas was not shown";
        return;
    }
    m_canvas->setShowDialog([canvas = m_canvas.get()] { showForm2(*canvas); });
    // The first activation of the canvas opens the dialog; wait for it so it
    // does not open again in the middle of a measurement. Should it never
    // come, the dialog is shown below all the same.
    static_cast<void>(QTest::qWaitFor([this] { return m_canvas->firstTime; }, windowTimeoutMs));
    showForm2(*m_canvas);
    Form2 *dialog = existingForm2();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog, windowTimeoutMs)) {
        m_problem = "the dialog was not shown";
        return;
    }
    m_radiusOfCircle = dialog->RadiusOfCircle->text();
    m_centerRadius = dialog->centerRadius->text();
    m_freq = dialog->Freq->text();
    m_radCenter = dialog->RadCenter->text();
    m_piBox = dialog->PiBox->text();
}

DialogBench::~DialogBench()
{
    // The dialog refers to the canvas, so it goes first.
    delete existingForm2();
}

void DialogBench::setControls(const Settings &settings)
{
    Form2 *dialog = existingForm2();
    const Settings design;
    dialog->Sine->setChecked(settings.theDew == "sin");
    dialog->Cosine->setChecked(settings.theDew == "cos");
    dialog->Tangent->setChecked(settings.theDew == "tan");
    dialog->Ysine->setChecked(settings.theDewette == "sin");
    dialog->ycosine->setChecked(settings.theDewette == "cos");
    dialog->ytangent->setChecked(settings.theDewette == "tan");
    dialog->Points->setChecked(settings.mode == Mode::Point);
    dialog->Lines->setChecked(settings.mode == Mode::LineFree || settings.mode == Mode::LineBound);
    dialog->Circles->setChecked(settings.mode == Mode::Circle);
    dialog->Check1->setChecked(settings.mode == Mode::LineBound);
    dialog->DrawSize->setValue(settings.penWidth);
    dialog->RedSlider->setValue(settings.redFun);
    dialog->GreenSlider->setValue(settings.greenFun);
    dialog->BlueSlider->setValue(settings.blueFun);
    dialog->RadiusOfCircle->setText(textFor(settings.circleRadius, design.circleRadius, m_radiusOfCircle));
    dialog->centerRadius->setText(textFor(settings.radius, design.radius, m_centerRadius));
    dialog->Freq->setText(textFor(settings.eyeStep, design.eyeStep, m_freq));
    dialog->RadCenter->setText(textFor(settings.progression, design.progression, m_radCenter));
    dialog->PiBox->setText(textFor(settings.ice, design.ice, m_piBox));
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
    setControls(settings);

    const PaintCounter paints(m_canvas.get());
    const long switches = involuntarySwitches();
    result.seconds = runEventLoop(
        [&] {
            QTest::mouseClick(dialog->Command1, Qt::LeftButton);
            // Checked before the first step advances angle and radius.
            const std::string wrong = differences(settings, *m_canvas, m_canvas->penWidth());
            if (!wrong.empty())
                result.problem = "after \"Ready!\" these differ from the settings: " + wrong;
            else if (dialog->isVisible())
                result.problem = "\"Ready!\" did not hide the dialog";
            else if (!m_canvas->stepper().isRunning())
                result.problem = "\"Ready!\" did not start a run";
        },
        seconds);
    result.preemptions = involuntarySwitches() - switches;
    result.paints = paints.paints();
    result.steps = m_canvas->stepper().stepCount();
    return result;
}

} // namespace bench
