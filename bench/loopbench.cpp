#include "bench/loopbench.h"

#include "app/startup.h"
#include "bench/keyprobe.h"
#include "canvas/form1.h"
#include "dialog/form2.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <time.h>

namespace bench {
namespace {

// How long a picture may take to finish, in seconds (at 4K about 3.5
// million steps).
constexpr double finishTimeoutSeconds = 60;
// How long the window system may take to show the canvas, in ms.
constexpr int exposeTimeoutMs = 5000;
// Key presses come 0.5 to 3 ms apart, at random, as a fast typist's and
// auto-repeat's would at most.
constexpr int shortestPauseUs = 500;
constexpr int longestPauseUs = 3000;

// The canvas as the program starts it, without the splash, once the window
// system has exposed it, with a Pattern Maker (hidden) that shows
// `settings`; null when it is never exposed.
std::unique_ptr<Form1> showCanvas(const PatternSettings &settings)
{
    auto canvas = std::make_unique<Form1>();
    startCanvas(*canvas);
    if (!QTest::qWaitForWindowExposed(canvas.get(), exposeTimeoutMs))
        return nullptr;
    auto *patternMaker = new Form2(*canvas);
    patternMaker->setSettings(settings);
    return canvas;
}

// "Ready!" of the canvas's Pattern Maker: its settings reach the pattern
// variables, and a run starts.
void pressReady(Form1 &canvas)
{
    canvas.findChild<Form2 *>(QString(), Qt::FindDirectChildrenOnly)->Command1_Click();
}

// Runs an event loop for `seconds`. `start` is called first from inside the
// loop, as a handler would be: a run started there belongs to that loop.
// Returns the seconds from the end of `start` to the end of the loop, which
// `timer`, if given, times too.
double runEventLoop(const std::function<void()> &start, double seconds, GuiTimer *timer = nullptr,
                    const run::Stepper *endsWhenResting = nullptr)
{
    QEventLoop loop;
    if (endsWhenResting)
        QObject::connect(endsWhenResting, &run::Stepper::rested, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    QTimer::singleShot(0, &loop, [&] {
        start();
        if (timer)
            timer->begin();
        clock.start();
        QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    });
    loop.exec();
    const double elapsed = clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0.0;
    if (timer)
        timer->end();
    return elapsed;
}

Resident residentMemory()
{
    // What the benchmark itself freed (the images of (b), 4 bytes a pixel of
    // the screen, which glibc may keep in its heap rather than give back) is
    // returned first, so the figure is what the program holds.
    malloc_trim(0);
    Resident resident;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. strtol then skips the blanks after the colon and stops at the unit, so "VmRSS:
        // 20480 kB" yields 20480.
        long *field = line.rfind("VmRSS:", 0) == 0 ? &resident.nowKb
            : line.rfind("VmHWM:", 0) == 0         ? &resident.peakKb
                                                   : nullptr;
        if (field)
            *field = std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return resident;
}

Spread spreadOfWaits(const std::vector<KeyProbe::Wait> &waits, bool calmOnly)
{
    std::vector<double> ms;
    for (const KeyProbe::Wait &wait : waits) {
        if (wait.calm || !calmOnly)
            ms.push_back(wait.ms);
    }
    return spreadOf(std::move(ms));
}

} // namespace

LoopRun measureCanvasRun(const PatternSettings &settings, double seconds)
{
    LoopRun result;
    const std::unique_ptr<Form1> canvas = showCanvas(settings);
    if (!canvas) {
        result.problem = "the canvas was not shown";
        return result;
    }
    GuiTimer timer(*canvas);
    // A picture that is finished before the time is up ends the
    // measurement: the run rests from then on.
    result.seconds = runEventLoop([&] { pressReady(*canvas); }, seconds, &timer, &canvas->stepper());
    result.steps = canvas->stepper().stepCount();
    result.finished = canvas->stepper().isResting();
    result.time = timer.time();
    result.resident = residentMemory();
    result.images = canvas->fullScreenImages();
    result.mostImages = canvas->mostFullScreenImages();
    result.buffers = canvas->presenterBuffers();
    result.mostLogBytes = canvas->surface().mostLogBytes();
    result.logOverflows = canvas->surface().logOverflows();
    if (!canvas->stepper().isRunning())
        result.problem = "the run was not running at the end";
    else if (!timer.active())
        result.problem = "the GUI thread's events were not timed";
    return result;
}

FinishedCost measureFinishedPicture(const PatternSettings &settings, double seconds)
{
    FinishedCost result;
    const std::unique_ptr<Form1> canvas = showCanvas(settings);
    if (!canvas) {
        result.problem = "the canvas was not shown";
        return result;
    }
    QElapsedTimer clock;
    runEventLoop(
        [&] {
            pressReady(*canvas);
            clock.start();
        },
        finishTimeoutSeconds, nullptr, &canvas->stepper());
    if (!canvas->stepper().isResting()) {
        result.problem = "the picture did not finish within " + std::to_string(int(finishTimeoutSeconds)) + " s";
        return result;
    }
    result.secondsToFinish = double(clock.nsecsElapsed()) / 1e9;
    result.steps = canvas->stepper().stepCount();
    // The whole process: the GUI thread and every thread of Qt's and the
    // window system's libraries.
    timespec cpuBefore{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuBefore);
    result.seconds = runEventLoop([] { }, seconds);
    timespec cpuAfter{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuAfter);
    result.cpuSeconds = double(cpuAfter.tv_sec - cpuBefore.tv_sec) + double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e9;
    if (canvas->stepper().stepCount() != result.steps)
        result.problem = "the run stepped again while resting";
    return result;
}

Latency measureLatency(const PatternSettings &settings, double seconds)
{
    Latency result;
    const std::unique_ptr<Form1> canvas = showCanvas(settings);
    if (!canvas) {
        result.problem = "the canvas was not shown";
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    KeyProbe probe(canvas.get(), clock);
    std::atomic<bool> stop{false};
    std::thread poster;
    runEventLoop(
        [&] {
            pressReady(*canvas);
            poster = std::thread([&] {
                std::mt19937 random(1); // the same moments in every run
                std::uniform_int_distribution<int> pause(shortestPauseUs, longestPauseUs);
                while (!stop) {
                    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
                    probe.postKeyPress();
                }
            });
        },
        seconds);
    stop = true;
    if (poster.joinable())
        poster.join();
    const std::vector<KeyProbe::Wait> waits = probe.waits();
    result.all = spreadOfWaits(waits, false);
    result.calm = spreadOfWaits(waits, true);
    if (result.all.samples == 0)
        result.problem = "no key press was handled";
    return result;
}

} // namespace bench
