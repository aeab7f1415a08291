#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace run {

// Drives an endless run inside the Qt event loop: a short time slice of
// complete steps, then back to the loop so every pending event is handled,
// then the next slice. A handler therefore never sees half a step, and
// restarting is just resetting the run's state: nothing nests, so any number
// of restarts costs no stack.
//
// While a handler started from the event loop has not returned (a modal box
// runs a nested loop), the stepper draws nothing; it goes on from the same
// state once that handler is done.
//
// Once the owner's "finished" question says that no further step can change
// what is shown, the stepper rests: no timer, no CPU. The run's state stays
// that of the last step run. start() or wake() sets it going again at once.
class Stepper : public QObject
{
    Q_OBJECT

public:
    explicit Stepper(std::function<void()> step, QObject *parent = nullptr);

    // Arms the stepper (again): the next slice runs from the event loop at
    // the nesting level of this call.
    void start();
    // True once start() has armed it; a run never stops.
    bool isRunning() const { return m_running; }

    // Asked between slices, at most every finishedCheckMs of stepping and
    // only while it runs: true when no later step can change what the run
    // shows. Must be cheap next to that interval.
    void setFinishedCheck(std::function<bool()> finished) { m_finished = std::move(finished); }
    static constexpr int finishedCheckMs = 100;
    // True while the run rests because it is finished.
    bool isResting() const { return m_resting; }
    // Something the finished question depends on has changed (the canvas's
    // size or scale): a resting run steps again at once, and asks again.
    void wake();

    // Steps run since the last start().
    std::uint64_t stepCount() const { return m_steps; }

signals:
    // The run has begun to rest: nothing it would still draw can be seen.
    void rested();

private:
    void runSlice();

    std::function<void()> m_step;
    QTimer m_timer;
    bool m_running = false;
    int m_loopLevel = 0;
    std::uint64_t m_steps = 0;
    std::function<bool()> m_finished;
    bool m_resting = false;
    QElapsedTimer m_sinceCheck;
};

} // namespace run
