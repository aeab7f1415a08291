#pragma once

#include "bench/benchsettings.h"
#include "bench/enginebench.h"
#include "bench/guitime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Form1;

// The run as the program makes it: a real canvas window, shown, with the
// stepper carrying the run on in the Qt event loop.
namespace bench {

struct LoopRun
{
    std::uint64_t steps = 0;
    double seconds = 0;
    // How often the system took the CPU away from the GUI thread meanwhile:
    // on a busy machine the figures show its load as much as the program.
    long preemptions = 0;
    // Paint events of the canvas meanwhile.
    std::uint64_t paints = 0;
    // Where the GUI thread's time went meanwhile.
    GuiTime time;
    // The process's resident memory at the end, the canvas still shown, and
    // its peak so far, in kB.
    long residentKb = 0;
    long residentPeakKb = 0;
    // Why the figure cannot be trusted; empty when it can.
    std::string problem;

    double perSecond() const { return seconds > 0 ? double(steps) / seconds : 0; }
};

// The canvas as the program starts it, without the splash, once the window
// system has exposed it: alone (startCanvas), or with the dialog wired to
// it as in the program (startUp). Null when it is never exposed.
std::unique_ptr<Form1> showCanvas();
std::unique_ptr<Form1> showProgram();

// Runs an event loop for `seconds`. `start` is called first from inside the
// loop, as a handler would be: a run started there belongs to that loop.
// Returns the seconds from the end of `start` to the end of the loop, which
// `timer`, if given, times too.
double runEventLoop(const std::function<void()> &start, double seconds, GuiTimer *timer = nullptr);

// Involuntary context switches of the calling thread so far.
long involuntarySwitches();

// The process's resident memory (VmRSS) and its peak so far (VmHWM), in kB,
// once the memory freed so far is given back to the system; 0 when unknown.
struct Resident
{
    long nowKb = 0;
    long peakKb = 0;
};
Resident residentMemory();

// A run with the settings, started by Main() on a shown canvas, left to the
// event loop for `seconds`; the steps are the stepper's count.
LoopRun measureCanvasRun(const Settings &settings, double seconds);

// Waits of one kind: all of them, and those during which no thread involved
// had to wait for a CPU (what the program alone causes).
struct Waits
{
    Spread all;
    Spread calm;
};

// Input latency while a run with the settings draws on a shown canvas:
// events posted from another thread every 0.5 to 3 ms (at random), and a
// timer due every 5 ms.
struct LatencyRun
{
    Waits posted; // custom events to an object of the GUI thread
    Waits keys;   // key presses to the canvas
    Waits timers; // how late a timer fires
    LoopRun run;
};

LatencyRun measureLatency(const Settings &settings, double seconds);

// What repainting the whole shown canvas costs at once (paint and hand-over
// to the window system), in ms, over `times` repaints; a run whose lines
// cross the screen repaints about this much every frame.
Spread measureFullRepaint(int times);

} // namespace bench
