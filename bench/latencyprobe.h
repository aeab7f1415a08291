#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QInputDevice;
class QWidget;

namespace bench {

// Measures how long events wait while a run draws. Events are posted from
// another thread at random moments, as the window system's reader thread
// hands over input, and carry the moment they were posted: custom events to
// the probe itself, and key presses ("a") to a canvas the probe watches. A
// chain of single-shot timers measures how late a timer fires.
//
// Each wait also notes whether a thread had to wait for a CPU meanwhile (the
// kernel's run-queue delay): the GUI thread between posting and handling,
// or the posting thread between reading the clock and handing the event
// over. On a busy machine such waits show the machine's load rather than
// the program.
class LatencyProbe : public QObject
{
public:
    struct Wait
    {
        double ms = 0;
        bool delayed = false; // a thread waited for a CPU meanwhile
    };

    // Lives in the GUI thread, whose waits for a CPU it watches.
    LatencyProbe(QWidget *canvas, const QElapsedTimer &clock);
    ~LatencyProbe() override;

    // From one posting thread (any but the GUI thread).
    void postProbeEvent();
    void postKeyPress();

    // Starts the timer chain: each timer is due `intervalMs` after the last.
    void startTimers(int intervalMs);
    void stopTimers();

    // Once the posting thread has ended.
    std::vector<Wait> postedWaits() const { return marked(m_posted); }
    std::vector<Wait> keyWaits() const { return marked(m_keys); }
    std::vector<Wait> timerLateness() const { return marked(m_timers); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A wait as the GUI thread saw it; `postedNs` names the event.
    struct Sample
    {
        qint64 postedNs = 0;
        double ms = 0;
        qint64 guiQueued = 0; // the GUI thread's run-queue delay when handled, ns
    };

    // Posts with the moment and the GUI thread's run-queue delay at that
    // moment; notes when the posting thread waited for a CPU while doing it.
    template<typename Post>
    void postTimed(Post post);
    void scheduleTimer();
    // Takes nothing but the clock and the thread's own figures, so a
    // measurement never waits for the posting thread.
    Sample sampleSince(qint64 postedNs) const;
    std::vector<Wait> marked(const std::vector<Sample> &samples) const;
    // The GUI thread's run-queue delay so far, in ns, read from any thread.
    qint64 guiQueued() const;

    QWidget *m_canvas;
    const QInputDevice *m_keyboard;
    const QElapsedTimer &m_clock;
    std::string m_guiSchedStat; // the GUI thread's /proc schedstat file
    int m_timerIntervalMs = 0;
    qint64 m_timerDueNs = 0;
    // The GUI thread's run-queue delay when each timer (by its due time)
    // started; the GUI thread's alone.
    std::unordered_map<qint64, qint64> m_queuedAtTimerStart;
    bool m_timersOn = false;

    // The GUI thread's run-queue delay when each event was posted, and the
    // events whose posting thread waited for a CPU while posting them.
    // Written while a run draws, read once it is over.
    mutable std::mutex m_mutex;
    std::unordered_map<qint64, qint64> m_guiQueuedAtPost;
    std::unordered_set<qint64> m_posterDelayed;

    std::vector<Sample> m_posted;
    std::vector<Sample> m_keys;
    std::vector<Sample> m_timers;
};

} // namespace bench
