#pragma once

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <string>

class Form1;

// Where the GUI thread's time goes while a run draws on a shown canvas.
namespace bench {

// A thread's time as the kernel counts it (its schedstat file), in ns: on a
// CPU, and waiting in the run queue for one while it could have run. Zero
// when the file cannot be read.
struct SchedStat
{
    std::int64_t onCpu = 0;
    std::int64_t queued = 0;
};

// Of the thread whose schedstat file that is (/proc/self/task/TID/schedstat);
// by default the calling thread's.
SchedStat schedStat(const std::string &file = "/proc/thread-self/schedstat");

// Seconds of wall time, from the events the GUI thread handled. The parts
// are timed around the outermost events (an event handled inside another
// counts with the outer one):
//   steps      events during which the stepper ran steps: its slices;
//   buffer     in an event in which the canvas painted, the time before its
//              paint event: the backing store readies the buffer the frame
//              is painted into (beginPaint), and whatever led there;
//   painting   the canvas's paint events;
//   handOver   in such an event, the time after the canvas painted: the
//              backing store hands the frame to the window system
//              (endPaint, flush).
// The rest is the event loop itself: waiting for events, other events, the
// window system's events. `queued` is the GUI thread's run-queue delay (it
// could have run but waited for a CPU) and `onCpu` its time on a CPU, as
// the kernel counts them; both overlap the parts above.
struct GuiTime
{
    double seconds = 0;
    double steps = 0;
    double buffer = 0;
    double painting = 0;
    double handOver = 0;
    double queued = 0;
    double onCpu = 0;
    std::uint64_t frames = 0; // events in which the canvas painted

    double rest() const { return seconds - steps - buffer - painting - handOver; }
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

    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    const Form1 &m_canvas;
    bool m_timing = false;
    Clock::time_point m_begun;
    std::int64_t m_queuedAtBegin = 0; // ns
    std::int64_t m_onCpuAtBegin = 0;  // ns

    // The outermost event being handled, if it began while timing.
    int m_depth = 0;
    bool m_outerTimed = false;
    Clock::time_point m_outerStart;
    std::uint64_t m_stepsAtStart = 0;
    double m_outerPainting = 0; // seconds the canvas painted in it
    Clock::time_point m_firstPaintStart;
    Clock::time_point m_paintStart;
    Clock::time_point m_lastPaintEnd;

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
