/*
 * Splits the GUI thread's wall time into stepping and painting by bracketing the events the
 * application delivers. While a timer is registered, notify() calls enter() before a delivery and
 * leave() after it. A depth counter folds nested events into the outermost one, whose time is
 * booked when it ends.
 */
#include "bench/guitime.h"

#include "canvas/form1.h"

#include <QEvent>
#include <QThread>

#include <fstream>

namespace bench {
namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// The stream is tested after both reads, so a file that is absent or too short gives 0; "5000 1200
// 7" gives 1200.
std::int64_t cpuWaitNs(const std::string &schedstat)
{
    std::ifstream stat(schedstat);
    long long onCpu = 0;
    long long waited = 0;
    stat >> onCpu >> waited;
    return stat ? waited : 0;
}

GuiTimer::GuiTimer(const Form1 &canvas)
    : m_canvas(canvas)
{
    if (dynamic_cast<BenchApplication *>(QCoreApplication::instance()) && !BenchApplication::s_timer)
        BenchApplication::s_timer = this;
}

GuiTimer::~GuiTimer()
{
    if (BenchApplication::s_timer == this)
        BenchApplication::s_timer = nullptr;
}

bool GuiTimer::active() const
{
    return BenchApplication::s_timer == this;
}

void GuiTimer::begin()
{
    m_time = {};
    m_cpuWaitAtBegin = cpuWaitNs();
    m_timing = true;
    // The clock is read last here and first in end(), which keeps the reading of the kernel's file
    // out of the timed period.
    m_begun = Clock::now();
}

void GuiTimer::end()
{
    const Clock::time_point now = Clock::now();
    if (!m_timing)
        return;
    m_timing = false;
    m_time.seconds = seconds(now - m_begun);
    m_time.cpuWait = double(cpuWaitNs() - m_cpuWaitAtBegin) / 1e9;
}

void GuiTimer::enter(const QObject *receiver, const QEvent *event)
{
    // Depth is counted even while not timing, so an event already under way when begin() is called
    // stays uncounted as a whole.
    if (m_depth++ == 0) {
        m_outerTimed = m_timing;
        m_outerStart = Clock::now();
        m_stepsAtStart = m_canvas.stepper().stepCount();
        m_outerPainted = false;
        m_outerPainting = 0;
    }
    if (m_outerTimed && receiver == &m_canvas && event->type() == QEvent::Paint)
        m_paintStart = Clock::now();
}

void GuiTimer::leave(const QObject *receiver, const QEvent *event)
{
    // An event that began before this timer existed.
    if (m_depth == 0)
        return;
    if (m_outerTimed && receiver == &m_canvas && event->type() == QEvent::Paint) {
        m_outerPainting += seconds(Clock::now() - m_paintStart);
        m_outerPainted = true;
    }
    if (--m_depth > 0 || !m_outerTimed || !m_timing)
        return;
    const double whole = seconds(Clock::now() - m_outerStart);
    // An event of 10 ms that stepped and painted for 3 ms adds 7 ms to steps and 3 ms to
    // presentation.
    if (m_canvas.stepper().stepCount() != m_stepsAtStart) {
        m_time.steps += whole - m_outerPainting;
        m_time.presentation += m_outerPainting;
    } else if (m_outerPainted) {
        m_time.presentation += whole;
    }
    if (m_outerPainted)
        ++m_time.frames;
}

BenchApplication::BenchApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    GuiTimer *timer = s_timer;
    // Events of other threads pass untimed, as the timer's fields have no lock.
    if (!timer || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    timer->enter(receiver, event);
    const bool handled = QApplication::notify(receiver, event);
    timer->leave(receiver, event);
    return handled;
}

} // namespace bench
