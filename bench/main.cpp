// Quorlith's benchmark. It measures how fast a run draws and how quickly
// the program answers while it does:
//   (a) steps per second of the engine alone, drawing on a null surface;
//   (b) the same on the real canvas surface (an image of the screen's size);
//   (c) the whole run in the Qt event loop on a shown canvas, and c/b, with
//       where the GUI thread's time went and the resident memory;
//   (d) how long input waits while a run draws;
//   (e) the slowest single step for extreme settings;
//   (f) the whole program: settings applied by clicking "Ready!", with
//       where the GUI thread's time went;
//   (g) the canvas surface's rasteriser against a loop that only stores the
//       same pixels.
// Figures are printed as they come; bench/run.sh runs it offscreen, on
// private Xvfb servers and on a headless weston, and bench/README.md holds
// the figures of a run as tables.
//
// Timings depend on the machine and on what else runs on it; this program
// measures and reports, it does not pass or fail.

#include "bench/cases.h"
#include "bench/dialogbench.h"
#include "bench/enginebench.h"
#include "bench/guitime.h"
#include "bench/loopbench.h"
#include "bench/nullsurface.h"
#include "bench/rasterbench.h"

#include "surface/canvassurface.h"
#include "ui/messagebox.h"
#include "ui/twips.h"

#include "tests/windows/testmain.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace bench;

constexpr const char *usage
    = "usage: quorlith_bench [--sections LETTERS] [--seconds S] [--passes N]\n"
      "\n"
      "  --sections LETTERS  which figures to measure, any of abcdefg (default: all)\n"
      "  --seconds S         length of each event-loop measurement (default 1)\n"
      "  --passes N          passes of the raster measurement, the fastest counting (default 15)\n"
      "\n"
      "Without QT_QPA_PLATFORM it runs offscreen on a 1024 x 768 screen at 96 DPI.\n";

// Targets the figures are held against.
constexpr double loopToSurfaceTarget = 0.7; // (c)/(b) in point mode under X11, at least
constexpr double latencyTargetMs = 5.0;     // every input wait, below
constexpr double stepTargetUs = 20.0;       // every single step, below

// Runs of (c) and of the surface alone for c/b, of which the best counts.
constexpr int bestOf = 2;

// Repaints timed for the cost of a full repaint.
constexpr int fullRepaints = 30;

// Steps and passes of the single-step measurement.
constexpr std::uint64_t costSteps = 6000;
constexpr int costPasses = 5;

constexpr const char *allSections = "abcdefg";

struct Options
{
    std::string sections = allSections;
    double seconds = 1.0;
    int passes = 15;
};

bool parse(int argc, char *argv[], Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--sections" && hasValue)
            options.sections = argv[++i];
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::strtod(argv[++i], nullptr);
        else if (arg == "--passes" && hasValue)
            options.passes = std::atoi(argv[++i]);
        else
            return false;
    }
    return options.seconds > 0 && options.passes > 0
        && options.sections.find_first_not_of(allSections) == std::string::npos;
}

std::string cpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown CPU";
}

double loadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

// Printed as the figures come, so a long run shows progress.
void line(const char *section, const std::string &what, const std::string &figure)
{
    std::printf("(%s) %-50s %s\n", section, what.c_str(), figure.c_str());
    std::fflush(stdout);
}

template<typename... Numbers>
std::string format(const char *pattern, Numbers... numbers)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, numbers...);
    return text;
}

// "12.34 M steps/s".
std::string stepsPerSecond(double perSecond)
{
    return format("%.2f M steps/s", perSecond / 1e6);
}

std::string loopNotes(const LoopRun &run)
{
    return format("  (%.0f repaints a second; GUI thread preempted %.0f times a second)",
                  double(run.paints) / run.seconds, double(run.preemptions) / run.seconds);
}

// Where the GUI thread's time went, in shares of the measurement's wall time.
std::string timeShares(const GuiTime &t)
{
    const auto percent = [&](double part) { return 100 * t.share(part); };
    return format("steps %.1f %%, buffer %.1f %%, painting %.1f %%, hand-over %.1f %%, rest %.1f %%; ",
                  percent(t.steps), percent(t.buffer), percent(t.painting), percent(t.handOver), percent(t.rest()))
        + format("waited for a CPU %.1f %%, on a CPU %.1f %%; ", percent(t.queued), percent(t.onCpu))
        + format("%.0f frames a second, a frame: buffer %.3f ms, painting %.3f ms, hand-over %.3f ms",
                 double(t.frames) / t.seconds, t.frames ? t.buffer * 1e3 / double(t.frames) : 0.0,
                 t.frames ? t.painting * 1e3 / double(t.frames) : 0.0,
                 t.frames ? t.handOver * 1e3 / double(t.frames) : 0.0);
}

std::string residentNotes(long nowKb, long peakKb)
{
    return format("VmRSS %.1f MiB, VmHWM %.1f MiB", double(nowKb) / 1024, double(peakKb) / 1024);
}

class Benchmark
{
public:
    explicit Benchmark(const Options &options)
        : m_options(options)
        , m_platform(QGuiApplication::platformName().toStdString())
        , m_screen(screenCanvas())
    {
    }

    void run()
    {
        header();
        if (wants('a'))
            engineAlone();
        if (wants('b'))
            engineOnSurface();
        if (wants('c'))
            eventLoop();
        if (wants('d'))
            latency();
        if (wants('e'))
            stepCost();
        if (wants('f'))
            throughDialog();
        if (wants('g'))
            rasterSpeed();
        const Resident resident = residentMemory();
        line("m", "resident memory at the end", residentNotes(resident.nowKb, resident.peakKb));
    }

private:
    bool wants(char section) const { return m_options.sections.find(section) != std::string::npos; }

    void problem(const std::string &where, const std::string &text)
    {
        std::printf("    PROBLEM in %s: %s\n", where.c_str(), text.c_str());
    }

    void header()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->geometry().size() : QSize();
        const int cpus = QThread::idealThreadCount();
        std::printf("Quorlith benchmark on %s: screen %d x %d, %.2f twips per pixel; %d CPUs, %s; Qt %s, %s "
                    "build; load average %.2f\n\n",
                    m_platform == "xcb" ? "Xvfb" : m_platform.c_str(), size.width(), size.height(),
                    ui::twipsPerPixel(screen), cpus, cpuModel().c_str(), qVersion(), QUORLITH_BENCH_BUILD_TYPE,
                    loadAverage());
        std::printf("(b) and c/b draw on an image of the screen's size: %d x %d at %.2f twips per pixel, "
                    "device pixel ratio %.2f\n\n",
                    m_screen.size.width(), m_screen.size.height(), m_screen.twips, m_screen.devicePixelRatio);
        if (m_screen.size.isEmpty())
            problem("screen", "there is no screen");
    }

    void engineAlone()
    {
        // A null surface step is cheap and steady; a short run says enough.
        const double seconds = m_options.seconds / 2;
        for (const Case &c : throughputCases()) {
            NullSurface surface;
            const Throughput t = stepFor(c.settings, surface, seconds);
            line("a", "engine, null surface, " + c.name,
                 stepsPerSecond(t.perSecond())
                     + format("  (%.0f primitives in %.0f steps)", double(surface.primitives()), double(t.steps)));
        }
    }

    void engineOnSurface()
    {
        for (const Case &c : throughputCases()) {
            surface::CanvasSurface surface;
            prepareCanvasSurface(surface, c.settings.penWidth, m_screen);
            const Throughput t = stepFor(c.settings, surface, m_options.seconds, m_screen);
            line("b", "engine + canvas surface, " + c.name, stepsPerSecond(t.perSecond()));
        }
    }

    void eventLoop()
    {
        for (const Case &c : throughputCases()) {
            // The better of a few runs: on a shared machine a run is slowed
            // by others more often than it is sped up.
            LoopRun run;
            for (int i = 0; i < bestOf; ++i) {
                const LoopRun next = measureCanvasRun(c.settings, m_options.seconds);
                if (!next.problem.empty() || next.perSecond() > run.perSecond())
                    run = next;
                if (!run.problem.empty())
                    break;
            }
            if (!run.problem.empty()) {
                problem("c/" + c.name, run.problem);
                continue;
            }
            // The same steps again on a canvas surface without the loop.
            double surfaceSeconds = 0;
            for (int i = 0; i < bestOf; ++i) {
                surface::CanvasSurface surface;
                prepareCanvasSurface(surface, c.settings.penWidth, m_screen);
                const double seconds = timeSteps(c.settings, surface, run.steps, m_screen);
                surfaceSeconds = i == 0 ? seconds : std::min(surfaceSeconds, seconds);
            }
            const double ratio = surfaceSeconds / run.seconds;
            line("c", "event loop, " + c.name, stepsPerSecond(run.perSecond()) + loopNotes(run));
            line("c", "  GUI thread", timeShares(run.time));
            line("c", "  resident, the canvas still shown", residentNotes(run.residentKb, run.residentPeakKb));
            line("c/b", c.name,
                 format("%.2f  (%.0f steps", ratio, double(run.steps))
                     + format(": %.3f s in the loop, %.3f s on the surface alone)", run.seconds, surfaceSeconds));
            if (c.name == "point" && m_platform == "xcb")
                line("c/b", "target: at least 0.7 in point mode", ratio >= loopToSurfaceTarget ? "met" : "MISSED");
        }
    }

    void latency()
    {
        const Spread repaint = measureFullRepaint(fullRepaints);
        if (repaint.samples > 0) {
            line("d", "repainting the whole canvas",
                 format("median %.3f ms, max %.3f ms (%zu repaints)", repaint.median, repaint.max, repaint.samples));
        }
        const double seconds = m_options.seconds * 2;
        for (const Case &c : latencyCases()) {
            const LatencyRun run = measureLatency(c.settings, seconds);
            if (!run.run.problem.empty())
                problem("d/" + c.name, run.run.problem);
            const std::pair<const char *, const Waits *> probes[]
                = {{"posted", &run.posted}, {"keys", &run.keys}, {"timers", &run.timers}};
            for (const auto &[key, waits] : probes) {
                const Spread &all = waits->all;
                const Spread &calm = waits->calm;
                if (all.samples == 0)
                    continue;
                line("d", std::string("latency, ") + c.name + ", " + key,
                     format("median %.3f ms, p99 %.3f ms, max %.3f ms", all.median, all.p99, all.max)
                         + format(" (%.0f samples)", double(all.samples))
                         + (all.max < latencyTargetMs ? "" : "  target under 5 ms MISSED"));
                line("d", "  without waiting for a CPU",
                     calm.samples == 0 ? std::string("no such samples")
                                       : format("median %.3f ms, max %.3f ms (%.0f samples)", calm.median, calm.max,
                                                double(calm.samples))
                             + (calm.max < latencyTargetMs ? "" : "  target under 5 ms MISSED"));
            }
            line("d", std::string("  while drawing ") + c.name,
                 stepsPerSecond(run.run.perSecond()) + loopNotes(run.run));
        }
    }

    void stepCost()
    {
        const double clock = clockOverheadUs();
        line("e", "reading the clock", format("%.3f us (included in every step time)", clock));
        for (const Case &c : extremeCases()) {
            const StepCost cost = measureStepCost(c.settings, costSteps, costPasses);
            line(
                "e", c.name,
                format("median %.2f us, slowest %.2f us (step %.0f)", cost.medianUs, cost.worstUs,
                       double(cost.worstStep))
                    + format(", from step 3 on %.2f us (step %.0f)", cost.settledWorstUs, double(cost.settledWorstStep))
                    + format(", slowest single timing %.1f us", cost.rawMaxUs)
                    + (cost.worstUs < stepTargetUs ? "" : "  target under 20 us MISSED"));
        }
    }

    void throughDialog()
    {
        DialogBench dialog;
        if (!dialog.problem().empty()) {
            problem("f", dialog.problem());
            return;
        }
        for (const Case &c : throughputCases()) {
            const LoopRun run = dialog.measure(c.settings, m_options.seconds);
            if (!run.problem.empty()) {
                problem("f/" + c.name, run.problem);
                continue;
            }
            line("f", "\"Ready!\" then event loop, " + c.name, stepsPerSecond(run.perSecond()) + loopNotes(run));
            line("f", "  GUI thread", timeShares(run.time));
        }
    }

    void rasterSpeed()
    {
        for (const RasterSpeed &row : measureRasterSpeed(m_options.passes)) {
            line("g", "raster, " + row.workload,
                 format("%.2f ns per pixel drawn, %.2f stored, ratio %.2f  (%.0f pixels each)", row.drawnNs,
                        row.storedNs, row.ratio(), row.pixelsEach));
        }
    }

    const Options &m_options;
    std::string m_platform;
    // The canvas that covers the screen, which (b) and c/b draw on.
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
    // As the window tests run, on the benchmark's screen: 1024 x 768 at
    // 96 DPI (15 twips a pixel).
    useTestEnvironment("offscreen:configfile=" QUORLITH_BENCH_SCREEN);
    // It times the GUI thread's events for (c) and (f).
    BenchApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The dialog's design-time texts (".1", ".01", "3.14156") read with a
    // point as the decimal separator.
    QLocale::setDefault(QLocale::c());
    // Nothing may wait for a user: a quit confirmation is answered No.
    const hook::Replacement noQuestions(ui::messageBox, [](const ui::MessageRequest &) { return ui::Answer::No; });

    Benchmark(options).run();
    return 0;
}
