#include "bench/latencyprobe.h"

#include "bench/guitime.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

#include <unistd.h>

namespace bench {
namespace {

// Marks the probe's own key presses, so no other key is counted.
constexpr quint32 probeScanCode = 0x0be7c4;

QEvent::Type probeEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A custom event that knows when it was posted.
class ProbeEvent : public QEvent
{
public:
    explicit ProbeEvent(qint64 postedNs)
        : QEvent(probeEventType())
        , m_postedNs(postedNs)
    {
    }
    qint64 postedNs() const { return m_postedNs; }

private:
    qint64 m_postedNs;
};

// How long, in ns, the calling thread has waited for a CPU while it could
// have run (the kernel's run-queue delay).
qint64 ownQueued()
{
    return qint64(schedStat().queued);
}

} // namespace

LatencyProbe::LatencyProbe(QWidget *canvas, const QElapsedTimer &clock)
    : m_canvas(canvas)
    // Looked up here: the first lookup creates the device, which only the
    // GUI thread may do.
    , m_keyboard(QInputDevice::primaryKeyboard())
    , m_clock(clock)
    , m_guiSchedStat("/proc/self/task/" + std::to_string(gettid()) + "/schedstat")
{
    m_canvas->installEventFilter(this);
}

LatencyProbe::~LatencyProbe()
{
    m_canvas->removeEventFilter(this);
    QCoreApplication::removePostedEvents(m_canvas, QEvent::KeyPress);
}

qint64 LatencyProbe::guiQueued() const
{
    return qint64(schedStat(m_guiSchedStat).queued);
}

template<typename Post>
void LatencyProbe::postTimed(Post post)
{
    const qint64 guiThen = guiQueued();
    const qint64 posterThen = ownQueued();
    const qint64 now = m_clock.nsecsElapsed();
    {
        const std::lock_guard lock(m_mutex);
        m_guiQueuedAtPost[now] = guiThen;
    }
    post(now);
    if (ownQueued() != posterThen) {
        const std::lock_guard lock(m_mutex);
        m_posterDelayed.insert(now);
    }
}

void LatencyProbe::postProbeEvent()
{
    postTimed([this](qint64 now) { QCoreApplication::postEvent(this, new ProbeEvent(now)); });
}

void LatencyProbe::postKeyPress()
{
    postTimed([this](qint64 now) {
        auto *key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, probeScanCode, 0, 0, QStringLiteral("a"),
                                  false, 1, m_keyboard);
        // The posting moment rides in the timestamp, in ns.
        key->setTimestamp(quint64(now));
        QCoreApplication::postEvent(m_canvas, key);
    });
}

void LatencyProbe::startTimers(int intervalMs)
{
    m_timerIntervalMs = intervalMs;
    m_timersOn = true;
    scheduleTimer();
}

void LatencyProbe::stopTimers()
{
    m_timersOn = false;
}

void LatencyProbe::scheduleTimer()
{
    const qint64 queued = ownQueued();
    m_timerDueNs = m_clock.nsecsElapsed() + qint64(m_timerIntervalMs) * 1000000;
    m_queuedAtTimerStart[m_timerDueNs] = queued;
    QTimer::singleShot(m_timerIntervalMs, Qt::PreciseTimer, this, [this] {
        if (!m_timersOn)
            return;
        m_timers.push_back(sampleSince(m_timerDueNs));
        scheduleTimer();
    });
}

LatencyProbe::Sample LatencyProbe::sampleSince(qint64 postedNs) const
{
    Sample sample;
    sample.postedNs = postedNs;
    sample.ms = double(m_clock.nsecsElapsed() - postedNs) / 1e6;
    sample.guiQueued = ownQueued();
    return sample;
}

std::vector<LatencyProbe::Wait> LatencyProbe::marked(const std::vector<Sample> &samples) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Wait> waits;
    waits.reserve(samples.size());
    for (const Sample &s : samples) {
        // The GUI thread's run-queue delay when the wait began: at posting,
        // or for a timer when it was started.
        std::optional<qint64> queuedAtStart;
        if (const auto atPost = m_guiQueuedAtPost.find(s.postedNs); atPost != m_guiQueuedAtPost.end())
            queuedAtStart = atPost->second;
        else if (const auto atTimer = m_queuedAtTimerStart.find(s.postedNs); atTimer != m_queuedAtTimerStart.end())
            queuedAtStart = atTimer->second;
        // Unknown counts as delayed: the wait is not shown as calm.
        const bool guiDelayed = !queuedAtStart || *queuedAtStart != s.guiQueued;
        waits.push_back({s.ms, guiDelayed || m_posterDelayed.count(s.postedNs) > 0});
    }
    return waits;
}

bool LatencyProbe::event(QEvent *event)
{
    if (event->type() == probeEventType()) {
        m_posted.push_back(sampleSince(static_cast<ProbeEvent *>(event)->postedNs()));
        return true;
    }
    return QObject::event(event);
}

bool LatencyProbe::eventFilter(QObject *watched, QEvent *event)
{
    // Seen just before the canvas's own key handler runs; the key goes on to it.
    if (watched == m_canvas && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->nativeScanCode() == probeScanCode)
            m_keys.push_back(sampleSince(qint64(key->timestamp())));
    }
    return false;
}

} // namespace bench
