// Quorlith's benchmark. It measures how fast a run draws and how quickly the
// program answers while it does, on the screen of the platform it runs on:
//   (b)  steps per second of the engine drawing on the canvas surface alone,
//        an image of the screen's size;
//   (c)  steps per second of the whole run in the Qt event loop on a shown
//        canvas, and c/b, the two over the same steps: the run's share of
//        what the surface allows;
//   (p)  the presentation's share of the GUI thread's time during (c);
//   (m)  the resident memory at the end of (c), the canvas still shown;
//   (d)  how long key presses wait while a run draws;
//   (e)  the slowest single step at extreme settings;
//   (s)  the step alone, on a surface that draws nothing, beside its
//        arithmetic floor (the same arithmetic written plainly);
//   (f)  the CPU share of a finished picture, whose run rests.
// bench/run.sh runs it offscreen, on Xvfb and on weston; bench/README.md says
// how each figure is measured. It measures and reports: timings depend on
// the machine and on what else runs on it, so nothing here passes or fails.

#include "bench/cases.h"
#include "bench/loopbench.h"
#include "bench/stepbench.h"
#include "bench/surfacebench.h"

#include "messagebox/messagebox.h"
#include "surface/canvassurface.h"
#include "testenv/testmain.h"

#include <QGuiApplication>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace bench;

constexpr const char *usage = "usage: quorlith_bench [--sections LETTERS] [--seconds S]\n"
                              "\n"
                              "  --sections LETTERS  c: throughput, c/b, presentation and memory; d: input latency;\n"
                              "                      e: the slowest step; s: the step beside its arithmetic floor;\n"
                              "                      f: the CPU share of a finished picture (default: cdesf)\n"
                              "  --seconds S         length of each event-loop measurement (default 1)\n"
                              "\n"
                              "Without QT_QPA_PLATFORM it runs offscreen on a 1024 x 768 screen at 96 DPI.\n";

constexpr const char *allSections = "cdesf";

// Targets the figures are held against.
constexpr double loopToSurfaceTarget = 0.7; // c/b in point mode, at least
constexpr double latencyTargetMs = 5.0;     // every key press's wait, below
constexpr double stepTargetUs = 20.0;       // every single step, below
constexpr double floorTarget = 2.0;         // the step's time over its floor's, at most
constexpr double restingTarget = 0.01;      // a finished picture's CPU share of a core, at most

// Steps of each run of (s), and how many runs of each, taken turn about.
constexpr std::uint64_t floorSteps = 20'000'000;
constexpr int floorRounds = 3;
// How long a finished picture's CPU share is measured, in seconds.
constexpr double restingSeconds = 10;

// Runs of (c) and of the surface alone for c/b, of which the best counts: on
// a shared machine a run is slowed by others more often than it is sped up.
constexpr int bestOf = 2;

// Steps and passes of the single-step measurement.
constexpr std::uint64_t costSteps = 6000;
constexpr int costPasses = 5;

struct Options
{
    std::string sections = allSections;
    double seconds = 1.0;
};

bool parse(int argc, char *argv[], Options &options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--sections")
            options.sections = argv[i + 1];
        else if (arg == "--seconds")
            options.seconds = std::strtod(argv[i + 1], nullptr);
        else
            return false;
    }
    return argc % 2 == 1 && options.seconds > 0 && options.sections.find_first_not_of(allSections) == std::string::npos;
}

// One figure a line, printed as it comes, so a long run shows progress.
void line(const char *figure, const std::string &what, const std::string &value)
{
    const std::string label = std::string("(") + figure + ")";
    std::printf("%-6s %-46s %s\n", label.c_str(), what.c_str(), value.c_str());
    std::fflush(stdout);
}

template<typename... Numbers>
std::string format(const char *pattern, Numbers... numbers)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, numbers...);
    return text;
}

std::string stepsPerSecond(double perSecond)
{
    return format("%.2f M steps/s", perSecond / 1e6);
}

std::string target(bool met, const char *what)
{
    return met ? "" : std::string("  target ") + what + " MISSED";
}

class Benchmark
{
public:
    explicit Benchmark(const Options &options)
        : m_options(options)
        , m_screen(screenCanvas())
    {
    }

    void run()
    {
        const std::string platform = QGuiApplication::platformName().toStdString();
        std::printf("Quorlith benchmark on %s: screen %d x %d at %.2f twips per pixel, device pixel ratio %.2f; "
                    "%d CPUs; Qt %s, %s build\n\n",
                    platform.c_str(), m_screen.size.width(), m_screen.size.height(), m_screen.twipsPerPixel,
                    m_screen.devicePixelRatio, QThread::idealThreadCount(), qVersion(), QUORLITH_BENCH_BUILD_TYPE);
        if (wants('c'))
            throughput();
        if (wants('d'))
            latency();
        if (wants('e'))
            slowestStep();
        if (wants('s'))
            stepFloor();
        if (wants('f'))
            finishedPicture();
    }

private:
    bool wants(char section) const { return m_options.sections.find(section) != std::string::npos; }

    void throughput()
    {
        for (const Case &c : throughputCases()) {
            LoopRun run;
            for (int i = 0; i < bestOf && run.problem.empty(); ++i) {
                const LoopRun next = measureCanvasRun(c.settings, m_options.seconds);
                if (!next.problem.empty() || next.perSecond() > run.perSecond())
                    run = next;
            }
            if (!run.problem.empty()) {
                line("c", c.name, "PROBLEM: " + run.problem);
                continue;
            }
            // The same steps again on the canvas surface alone.
            double surfaceSeconds = 0;
            for (int i = 0; i < bestOf; ++i) {
                surface::CanvasSurface surface;
                prepareCanvasSurface(surface, c.settings.penWidth, m_screen);
                const double seconds = timeSteps(c.settings, surface, run.steps, m_screen);
                surfaceSeconds = i == 0 ? seconds : std::min(surfaceSeconds, seconds);
            }
            const double ratio = surfaceSeconds / run.seconds;
            const GuiTime &t = run.time;
            line("b", c.name, stepsPerSecond(double(run.steps) / surfaceSeconds));
            line("c", c.name, stepsPerSecond(run.perSecond()));
            line("c/b", c.name,
                 format("%.2f  (%.0f steps%s)", ratio, double(run.steps),
                        run.finished ? ", until the picture was finished" : "")
                     + target(c.name != "point" || ratio >= loopToSurfaceTarget, "of at least 0.7"));
            if (t.frames == 0) {
                line("p", c.name, "PROBLEM: no frame reached the window system; measure longer");
            } else {
                line("p", c.name,
                     format("%.1f %% of the GUI thread, %.3f ms a frame, %.0f frames a second",
                            100 * t.share(t.presentation), t.presentation * 1e3 / double(t.frames),
                            double(t.frames) / t.seconds)
                         + format(" (steps %.1f %%, waited for a CPU %.1f %%)", 100 * t.share(t.steps),
                                  100 * t.share(t.cpuWait)));
            }
            line("m", c.name,
                 format("VmRSS %.1f MiB, VmHWM %.1f MiB; full-screen images %d, at most %d (%d buffers, the "
                        "canvas drawing into %s); log at most %.0f KiB, full %d times",
                        double(run.resident.nowKb) / 1024, double(run.resident.peakKb) / 1024, run.images,
                        run.mostImages, run.buffers, run.images > run.buffers ? "its own image" : "one of them",
                        double(run.mostLogBytes) / 1024, run.logOverflows));
        }
    }

    void latency()
    {
        for (const Case &c : latencyCases()) {
            const Latency l = measureLatency(c.settings, 2 * m_options.seconds);
            if (!l.problem.empty()) {
                line("d", c.name, "PROBLEM: " + l.problem);
                continue;
            }
            line("d", c.name + ", key presses",
                 format("median %.3f ms, p99 %.3f ms, max %.3f ms (%zu)", l.all.median, l.all.p99, l.all.max,
                        l.all.samples)
                     + target(l.all.max < latencyTargetMs, "under 5 ms"));
            line("d", c.name + ", calm key presses",
                 l.calm.samples == 0
                     ? std::string("none: a thread waited for a CPU during every wait")
                     : format("median %.3f ms, p99 %.3f ms, max %.3f ms (%zu, %.0f %%)", l.calm.median, l.calm.p99,
                              l.calm.max, l.calm.samples, 100.0 * double(l.calm.samples) / double(l.all.samples))
                         + target(l.calm.max < latencyTargetMs, "under 5 ms"));
        }
    }

    void slowestStep()
    {
        for (const Case &c : extremeCases()) {
            const StepCost cost = measureStepCost(c.settings, costSteps, costPasses);
            line("e", c.name,
                 format("median %.2f us, slowest %.2f us (step %.0f)", cost.medianUs, cost.slowestUs,
                        double(cost.slowestStep))
                     + target(cost.slowestUs < stepTargetUs, "under 20 us"));
        }
    }

    void stepFloor()
    {
        const StepFloor f = measureStepFloor(PatternSettings(), floorSteps, floorRounds);
        line("s", "point, engine on a surface that draws nothing", stepsPerSecond(f.engine));
        line("s", "point, the same arithmetic written plainly", stepsPerSecond(f.plain));
        const double ratio = f.plain / f.engine;
        line("s", "point, the step's time over its floor's",
             format("%.2f", ratio) + target(ratio <= floorTarget, "of at most 2"));
    }

    void finishedPicture()
    {
        const FinishedCost f = measureFinishedPicture(PatternSettings(), restingSeconds);
        if (!f.problem.empty()) {
            line("f", "design-time, finished picture", "PROBLEM: " + f.problem);
            return;
        }
        line("f", "design-time, finished picture",
             format("finished after %.0f steps, %.3f s; then %.2f %% of a core over %.0f s", double(f.steps),
                    f.secondsToFinish, 100 * f.share(), f.seconds)
                 + target(f.share() <= restingTarget, "of at most 1 %"));
    }

    const Options &m_options;
    // The canvas that covers the screen, which (b) and (c) draw on.
    CanvasGeometry m_screen;
};

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // As the window tests start, on the benchmark's screen: 1024 x 768 at
    // 96 DPI (15 twips a pixel).
    useTestEnvironment("offscreen:configfile=" QUORLITH_BENCH_SCREEN);
    // It times the GUI thread's events for (p).
    BenchApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The dialog's design-time texts (".1", ".01", "3.14156") read with a
    // point as the decimal separator.
    QLocale::setDefault(QLocale::c());
    // Nothing may wait for a user: a quit confirmation is answered No.
    const hook::Replacement noQuestions(messagebox::messageBox,
                                        [](const messagebox::MessageRequest &) { return messagebox::Answer::No; });

    Benchmark(options).run();
    return 0;
}
