#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace ui {

// Drives an endless run inside the Qt event loop: a short time slice of
// complete steps, then back to the loop so every pending event is handled,
// then the next slice. A handler therefore never sees half a step, and
// restarting is just resetting the run's state: nothing nests, so any number
// of restarts costs no stack.
//
// While a handler started from the event loop has not returned (a modal box
// runs a nested loop), the stepper draws nothing; it goes on from the same
// state once that handler is done.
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

    // Steps run since the last start().
    std::uint64_t stepCount() const { return m_steps; }

private:
    void runSlice();

    std::function<void()> m_step;
    QTimer m_timer;
    bool m_running = false;
    int m_loopLevel = 0;
    std::uint64_t m_steps = 0;
};

} // namespace ui
