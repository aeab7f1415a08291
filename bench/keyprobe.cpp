#include "bench/keyprobe.h"

#include "bench/guitime.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QWidget>

#include <unistd.h>

namespace bench {
namespace {

// Marks the probe's own key presses, so no other key is counted.
constexpr quint32 probeScanCode = 0x0be7c4;

} // namespace

KeyProbe::KeyProbe(QWidget *canvas, const QElapsedTimer &clock)
    : m_canvas(canvas)
    // Looked up here: the first lookup creates the device, which only the
    // GUI thread may do.
    , m_keyboard(QInputDevice::primaryKeyboard())
    , m_clock(clock)
    , m_guiSchedStat("/proc/self/task/" + std::to_string(gettid()) + "/schedstat")
{
    m_canvas->installEventFilter(this);
}

KeyProbe::~KeyProbe()
{
    m_canvas->removeEventFilter(this);
    QCoreApplication::removePostedEvents(m_canvas, QEvent::KeyPress);
}

void KeyProbe::postKeyPress()
{
    const qint64 guiCpuWait = cpuWaitNs(m_guiSchedStat);
    const qint64 ownCpuWait = cpuWaitNs();
    const qint64 now = m_clock.nsecsElapsed();
    {
        const std::lock_guard lock(m_mutex);
        m_posted[now] = {guiCpuWait, false};
    }
    auto *key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, probeScanCode, 0, 0, QStringLiteral("a"),
                              false, 1, m_keyboard);
    // The posting moment rides in the timestamp, in ns.
    key->setTimestamp(quint64(now));
    QCoreApplication::postEvent(m_canvas, key);
    if (cpuWaitNs() != ownCpuWait) {
        const std::lock_guard lock(m_mutex);
        m_posted[now].posterWaited = true;
    }
}

std::vector<KeyProbe::Wait> KeyProbe::waits() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Wait> waits;
    waits.reserve(m_handled.size());
    for (const Handled &h : m_handled) {
        const auto posted = m_posted.find(h.postedNs);
        const bool calm
            = posted != m_posted.end() && !posted->second.posterWaited && posted->second.guiCpuWaitNs == h.guiCpuWaitNs;
        waits.push_back({h.ms, calm});
    }
    return waits;
}

bool KeyProbe::eventFilter(QObject *watched, QEvent *event)
{
    // Takes nothing but the clock and the GUI thread's own figure, so the
    // measurement never waits for the posting thread. The key goes on to the
    // canvas's own handler.
    if (watched == m_canvas && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->nativeScanCode() == probeScanCode) {
            const auto postedNs = qint64(key->timestamp());
            m_handled.push_back({postedNs, double(m_clock.nsecsElapsed() - postedNs) / 1e6, cpuWaitNs()});
        }
    }
    return false;
}

} // namespace bench
