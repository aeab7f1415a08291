/*
 * Splits the GUI thread's wall time by wrapping event deliveries: BenchApplication::notify calls
 * enter before and leave after each event it hands to the registered timer. A depth counter finds
 * the outermost event, and leave books that event's time as stepping or as a painted frame,
 * depending on whether the step count moved. begin and end bracket the whole period and take
 * differences of the kernel's counters for the calling thread, so both belong on the GUI thread.
 */
#include "bench/guitime.h"

#include "canvas/form1.h"

#include <QEvent>
#include <QThread>

#include <algorithm>
#include <fstream>

namespace bench {

SchedStat schedStat(const std::string &file)
{
    std::ifstream stat(file);
    long long onCpu = 0;
    long long queued = 0;
    stat >> onCpu >> queued;
    if (!stat)
        return {};
    return {onCpu, queued};
}

GuiTimer::GuiTimer(const Form1 &canvas)
    : m_canvas(canvas)
{
    // A timer created while another is registered stays unregistered; it gets no events and
    // active() returns false.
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
    const SchedStat stat = schedStat();
    m_queuedAtBegin = stat.queued;
    m_onCpuAtBegin = stat.onCpu;
    m_timing = true;
    // The clock is read last here and first in end(), which keeps the reading of the schedstat
    // file out of the measured period.
    m_begun = Clock::now();
}

void GuiTimer::end()
{
    const Clock::time_point now = Clock::now();
    const SchedStat stat = schedStat();
    if (!m_timing)
        return;
    m_timing = false;
    m_time.seconds = seconds(now - m_begun);
    m_time.queued = double(stat.queued - m_queuedAtBegin) / 1e9;
    m_time.onCpu = double(stat.onCpu - m_onCpuAtBegin) / 1e9;
}

void GuiTimer::enter(const QObject *receiver, const QEvent *event)
{
    // The decision to time is fixed when the outermost event starts. If begin() is called from
    // inside a handler, that event stays untimed, as it has no start values.
    if (m_depth++ == 0) {
        m_outerTimed = m_timing;
        if (m_outerTimed) {
            m_outerStart = Clock::now();
            m_stepsAtStart = m_canvas.stepper().stepCount();
            m_outerPainting = 0;
        }
    }
    if (m_outerTimed && receiver == &m_canvas && event->type() == QEvent::Paint) {
        m_paintStart = Clock::now();
        if (m_outerPainting == 0)
            m_firstPaintStart = m_paintStart;
    }
}

void GuiTimer::leave(const QObject *receiver, const QEvent *event)
{
    // An event that began before this timer existed.
    if (m_depth == 0)
        return;
    if (m_outerTimed && receiver == &m_canvas && event->type() == QEvent::Paint) {
        m_lastPaintEnd = Clock::now();
        const double painting = seconds(m_lastPaintEnd - m_paintStart);
        m_time.painting += painting;
        // Above zero even where the clock's resolution makes it zero.
        m_outerPainting += std::max(painting, 1e-12);
    }
    if (--m_depth > 0 || !m_outerTimed || !m_timing)
        return;
    const Clock::time_point now = Clock::now();
    // With steps made, a 10 ms event containing 2 ms of painting adds 8 ms to steps.
    if (m_canvas.stepper().stepCount() != m_stepsAtStart) {
        // A slice of steps; a frame painted within it counts as painting.
        m_time.steps += seconds(now - m_outerStart) - m_outerPainting;
    } else if (m_outerPainting > 0) {
        // If the event lasts 10 ms and the canvas paints from 3 to 7 ms, buffer and handOver each
        // get 3 ms. A gap between two paints in one event goes to neither and shows up in rest().
        m_time.buffer += seconds(m_firstPaintStart - m_outerStart);
        m_time.handOver += seconds(now - m_lastPaintEnd);
        ++m_time.frames;
    }
}

BenchApplication::BenchApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    GuiTimer *timer = s_timer;
    // The timer's fields have no lock, so events delivered on other threads pass through untimed.
    if (!timer || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    timer->enter(receiver, event);
    const bool handled = QApplication::notify(receiver, event);
    timer->leave(receiver, event);
    return handled;
}

} // namespace bench
