#include "run/stepper.h"

#include <QThread>

namespace run {
namespace {
// How often a paused stepper looks whether the nested loop has ended, in ms.
constexpr int pausedPollMs = 10;
// Steps between two looks at the clock; a step takes a few microseconds at most.
constexpr int stepsPerClockCheck = 16;
// How long a slice of steps runs before the event loop has its turn, in ns.
constexpr qint64 sliceNs = 1'500'000;
} // namespace

Stepper::Stepper(std::function<void()> step, QObject *parent)
    : QObject(parent)
    , m_step(std::move(step))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Stepper::runSlice);
}

void Stepper::start()
{
    m_running = true;
    m_steps = 0;
    m_loopLevel = QThread::currentThread()->loopLevel();
    m_resting = false;
    m_sinceCheck.start();
    m_timer.start(0);
}

void Stepper::wake()
{
    if (!m_resting)
        return;
    m_resting = false;
    m_sinceCheck.start();
    m_timer.start(0);
}

void Stepper::runSlice()
{
    // A deeper loop than ours belongs to a handler that has not returned
    // (a modal box): wait, without busy-looping, until it is gone.
    if (QThread::currentThread()->loopLevel() > m_loopLevel) {
        if (m_timer.interval() != pausedPollMs)
            m_timer.start(pausedPollMs);
        return;
    }
    if (m_timer.interval() != 0)
        m_timer.start(0);

    QElapsedTimer clock;
    clock.start();
    do {
        for (int i = 0; i < stepsPerClockCheck; ++i) {
            m_step();
            ++m_steps;
        }
    } while (clock.nsecsElapsed() < sliceNs);

    if (m_finished && m_sinceCheck.hasExpired(finishedCheckMs)) {
        m_sinceCheck.start();
        if (m_finished()) {
            m_resting = true;
            m_timer.stop();
            emit rested();
        }
    }
}

} // namespace run
