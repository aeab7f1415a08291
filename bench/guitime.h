#pragma once

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <string>

class Form1;

// Where the GUI thread's time goes while a run draws on a shown canvas.
namespace bench {

// How long a thread has waited in the run queue for a CPU while it could
// have run, in ns, as the kernel counts it (the second field of its
// schedstat file); by default the calling thread's. Zero when unknown.
std::int64_t cpuWaitNs(const std::string &schedstat = "/proc/thread-self/schedstat");

// Seconds of wall time, from the events the GUI thread handled, each timed
// around the outermost event (an event handled inside another counts with
// the outer one):
//   steps         events during which the stepper ran steps (its slices),
//                 less the canvas's paint events within them;
//   presentation  the canvas's paint events, and the whole of every event
//                 in which the canvas painted without stepping: the backing
//                 store readying its buffer, the paint, the hand-over to
//                 the window system.
// The rest is the event loop itself: waiting for events, timers, the window
// system's events. `cpuWait` is the GUI thread's wait for a CPU meanwhile
// (it overlaps the parts above).
struct GuiTime
{
    double seconds = 0;
    double steps = 0;
    double presentation = 0;
    double cpuWait = 0;
    std::uint64_t frames = 0; // events in which the canvas painted

    double share(double part) const { return seconds > 0 ? part / seconds : 0; }
};

// Times the events of the GUI thread between begin() and end(), while it
// lives; the application must be a BenchApplication, which hands it every
// event the GUI thread delivers. One at a time.
class GuiTimer
{
public:
    explicit GuiTimer(const Form1 &canvas);
    ~GuiTimer();
    GuiTimer(const GuiTimer &) = delete;
    GuiTimer &operator=(const GuiTimer &) = delete;

    void begin();
    void end();
    // False when no BenchApplication delivers the events: nothing is timed.
    bool active() const;
    const GuiTime &time() const { return m_time; }

private:
    friend class BenchApplication;
    using Clock = std::chrono::steady_clock;

    // Around each event the application delivers on the GUI thread.
    void enter(const QObject *receiver, const QEvent *event);
    void leave(const QObject *receiver, const QEvent *event);

    const Form1 &m_canvas;
    bool m_timing = false;
    Clock::time_point m_begun;
    std::int64_t m_cpuWaitAtBegin = 0; // ns

    // The outermost event being handled, if it began while timing.
    int m_depth = 0;
    bool m_outerTimed = false;
    Clock::time_point m_outerStart;
    std::uint64_t m_stepsAtStart = 0;
    bool m_outerPainted = false;
    double m_outerPainting = 0; // seconds the canvas painted in it
    Clock::time_point m_paintStart;

    GuiTime m_time;
};

// The benchmark's application: hands every event of the GUI thread to the
// GuiTimer that is alive.
class BenchApplication : public QApplication
{
public:
    BenchApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    friend class GuiTimer;
    static inline GuiTimer *s_timer = nullptr;
};

} // namespace bench
