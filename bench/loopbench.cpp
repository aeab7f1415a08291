/*
 * Measures a shown canvas inside a real event loop: how far a run gets, how long input waits
 * meanwhile, and what a full repaint costs. The two run measurements show a fresh canvas, apply
 * the settings, and let runEventLoop call Main from within the loop and quit after the given time;
 * the counters are read once it returns. The latency measurement adds a second thread that posts
 * events to a probe, and that thread must be joined before the probe's results are read.
 */
#include "bench/loopbench.h"

#include "app/startup.h"
#include "bench/latencyprobe.h"
#include "bench/paintcounter.h"
#include "canvas/form1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <thread>

#include <sys/resource.h>

namespace bench {
namespace {
// How long the window system may take to show the canvas, in ms.
constexpr int exposeTimeoutMs = 5000;
// The probe's timers are due every 5 ms; its events come 0.5 to 3 ms apart.
constexpr int timerIntervalMs = 5;
constexpr int shortestPauseUs = 500;
constexpr int longestPauseUs = 3000;
} // namespace

namespace {

// Takes ownership and gives it back only if the window appears in time; otherwise the canvas is
// destroyed here and callers get null, which they must test for.
std::unique_ptr<Form1> exposed(std::unique_ptr<Form1> canvas)
{
    if (!QTest::qWaitForWindowExposed(canvas.get(), exposeTimeoutMs))
        return nullptr;
    return canvas;
}

} // namespace

std::unique_ptr<Form1> showCanvas()
{
    auto canvas = std::make_unique<Form1>();
    startCanvas(*canvas);
    return exposed(std::move(canvas));
}

std::unique_ptr<Form1> showProgram()
{
    auto canvas = std::make_unique<Form1>();
    startUp(*canvas);
    return exposed(std::move(canvas));
}

// Counts for the calling thread since it began, so callers subtract an earlier reading. If
// getrusage fails the count is 0.
long involuntarySwitches()
{
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nivcsw : 0;
}

double runEventLoop(const std::function<void()> &start, double seconds, GuiTimer *timer)
{
    QEventLoop loop;
    QElapsedTimer clock;
    // The zero timer fires only once exec() is running, so the run starts as an event of this
    // loop. The references it captures stay valid because exec() blocks until the loop quits.
    QTimer::singleShot(0, &loop, [&] {
        start();
        if (timer)
            timer->begin();
        clock.start();
        // Armed after start() returns, so a slow start does not shorten the measured period. The
        // wait is cut to whole milliseconds: 2.5 s becomes 2500.
        QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    });
    loop.exec();
    // The time that really passed is returned, since a handler still busy when the quit timer is
    // due delays the end. If the loop ended before the start event ran, the clock is invalid and
    // the result is 0.
    const double elapsed = clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0.0;
    if (timer)
        timer->end();
    return elapsed;
}

Resident residentMemory()
{
    // What the benchmark itself freed (the images of (b), up to 32 MiB each,
    // which glibc may keep in its heap rather than give back) is returned
    // first, so the figure is what is in use: the program never holds them.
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

LoopRun measureCanvasRun(const Settings &settings, double seconds)
{
    LoopRun result;
    const std::unique_ptr<Form1> canvas = showCanvas();
    if (!canvas) {
        result.problem = "the canvas was not shown";
        return result;
    }
    applySettings(settings, *canvas, [&](int pixels) { canvas->setPenWidth(pixels); });
    const PaintCounter paints(canvas.get());
    GuiTimer timer(*canvas);
    const long switches = involuntarySwitches();
    result.seconds = runEventLoop([&] { canvas->Main(); }, seconds, &timer);
    result.preemptions = involuntarySwitches() - switches;
    result.paints = paints.paints();
    result.steps = canvas->stepper().stepCount();
    result.time = timer.time();
    const Resident resident = residentMemory();
    result.residentKb = resident.nowKb;
    result.residentPeakKb = resident.peakKb;
    // A run that ended early would have its steps spread over the whole period and look slow, so
    // it is reported as a problem.
    if (!canvas->stepper().isRunning())
        result.problem = "the run was not running at the end";
    else if (!timer.active())
        result.problem = "the GUI thread's events were not timed";
    return result;
}

namespace {

// Sorts each wait into two sets: waits of 1, 2 and 30 ms with the last one delayed give a maximum
// of 30 for all and 2 for calm.
Waits waitsOf(const std::vector<LatencyProbe::Wait> &waits)
{
    std::vector<double> all;
    std::vector<double> calm;
    for (const LatencyProbe::Wait &wait : waits) {
        all.push_back(wait.ms);
        if (!wait.delayed)
            calm.push_back(wait.ms);
    }
    return {spreadOf(std::move(all)), spreadOf(std::move(calm))};
}

} // namespace

LatencyRun measureLatency(const Settings &settings, double seconds)
{
    LatencyRun result;
    const std::unique_ptr<Form1> canvas = showCanvas();
    if (!canvas) {
        result.run.problem = "the canvas was not shown";
        return result;
    }
    applySettings(settings, *canvas, [&](int pixels) { canvas->setPenWidth(pixels); });

    // Started before the probe exists, because the probe keeps a reference to this clock and dates
    // both posting and handling by it.
    QElapsedTimer clock;
    clock.start();
    const PaintCounter paints(canvas.get());
    // Declared after the canvas so that it is destroyed first; its destructor still has to remove
    // the event filter from the canvas.
    LatencyProbe probe(canvas.get(), clock);
    std::atomic<bool> stop{false};
    std::thread poster;
    const long switches = involuntarySwitches();
    result.run.seconds = runEventLoop(
        [&] {
            canvas->Main();
            probe.startTimers(timerIntervalMs);
            // Launched after Main(), so nothing is posted before the run starts. Probe events and
            // key presses take turns; with pauses averaging 1750 us, two of the same kind are at
            // least about 3.5 ms apart on average.
            poster = std::thread([&] {
                std::mt19937 random(1); // the same moments in every run
                std::uniform_int_distribution<int> pause(shortestPauseUs, longestPauseUs);
                bool key = false;
                while (!stop) {
                    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
                    if (key)
                        probe.postKeyPress();
                    else
                        probe.postProbeEvent();
                    key = !key;
                }
            });
        },
        seconds);
    result.run.preemptions = involuntarySwitches() - switches;
    // The thread uses the probe and the flag by reference, so it has to finish before either goes
    // away and before the waits are read. It is not joinable if the start event never ran.
    stop = true;
    if (poster.joinable())
        poster.join();
    probe.stopTimers();
    // What was posted after the loop ended is not handled while a run draws.
    QCoreApplication::removePostedEvents(&probe);

    result.run.steps = canvas->stepper().stepCount();
    result.run.paints = paints.paints();
    result.posted = waitsOf(probe.postedWaits());
    result.keys = waitsOf(probe.keyWaits());
    result.timers = waitsOf(probe.timerLateness());
    // A kind of event without samples has a spread of zeros, which would otherwise read as no
    // latency at all.
    if (result.posted.all.samples == 0 || result.keys.all.samples == 0 || result.timers.all.samples == 0)
        result.run.problem = "some probes were never handled";
    return result;
}

Spread measureFullRepaint(int times)
{
    const std::unique_ptr<Form1> canvas = showCanvas();
    if (!canvas)
        return {};
    std::vector<double> costs;
    QElapsedTimer clock;
    for (int i = 0; i < times; ++i) {
        clock.start();
        // repaint() paints before it returns, whereas update() would only schedule the work, so
        // the clock covers the complete paint.
        canvas->repaint();
        costs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return spreadOf(std::move(costs));
}

} // namespace bench
