#pragma once

#include "bench/guitime.h"
#include "bench/surfacebench.h"

#include <cstdint>
#include <string>

// The run as the program makes it: the canvas started as the program starts
// it (startCanvas), shown, with the stepper carrying the run on in the Qt
// event loop.
namespace bench {

// The process's resident memory (VmRSS) and its peak so far (VmHWM), in kB;
// 0 when unknown.
struct Resident
{
    long nowKb = 0;
    long peakKb = 0;
};

struct LoopRun
{
    std::uint64_t steps = 0;
    double seconds = 0;
    GuiTime time;
    Resident resident; // at the end, the canvas still shown
    // Full-screen images: the canvas's and the buffers its presenter keeps
    // for the window system (the canvas's may be one of them), at the end
    // and the most at once from the run's second frame on; the buffers at
    // the end; and the most the canvas's log of what it drew while the
    // window system held every buffer took, in bytes.
    int images = 0;
    int mostImages = 0;
    int buffers = 0;
    std::size_t mostLogBytes = 0;
    int logOverflows = 0; // how often the log passed its bound

    bool finished = false; // the picture was finished and the run rested before the time was up
    // Why the figures cannot be trusted; empty when they can.
    std::string problem;

    double perSecond() const { return seconds > 0 ? double(steps) / seconds : 0; }
};

// A run with the settings, started by Main() on a shown canvas and left to
// the event loop for `seconds`; the steps are the stepper's count.
LoopRun measureCanvasRun(const PatternSettings &settings, double seconds);

// A finished picture: how long the run takes to finish, then the CPU the
// whole process takes while it rests, over `seconds`.
struct FinishedCost
{
    double secondsToFinish = 0;
    std::uint64_t steps = 0;
    double seconds = 0;    // wall time resting
    double cpuSeconds = 0; // CPU time of the process in that time
    std::string problem;

    double share() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
};

FinishedCost measureFinishedPicture(const PatternSettings &settings, double seconds);

// How long key presses to the canvas wait while a run with the settings
// draws for `seconds`: all of them, and the calm ones (KeyProbe).
struct Latency
{
    Spread all;  // ms
    Spread calm; // ms
    std::string problem;
};

Latency measureLatency(const PatternSettings &settings, double seconds);

} // namespace bench
