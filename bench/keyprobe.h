#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QInputDevice;
class QWidget;

namespace bench {

// Measures how long key presses wait while a run draws. Another thread
// posts them at moments of its choosing, as the window system's reader
// thread hands input over, each carrying the moment it was posted; the
// probe sees them just before the canvas's own key handler.
//
// A wait is calm when no thread involved had to wait for a CPU meanwhile
// (the kernel's run-queue delay): neither the GUI thread between posting and
// handling, nor the posting thread between reading the clock and handing
// the key over. On a busy machine the other waits show the machine's load
// rather than the program.
class KeyProbe : public QObject
{
public:
    struct Wait
    {
        double ms = 0;
        bool calm = false;
    };

    // Lives in the GUI thread, whose waits for a CPU it watches.
    KeyProbe(QWidget *canvas, const QElapsedTimer &clock);
    ~KeyProbe() override;

    // From one posting thread, not the GUI thread.
    void postKeyPress();

    // Once the posting thread has ended.
    std::vector<Wait> waits() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A key press as it was posted, by its posting moment.
    struct Posted
    {
        qint64 guiCpuWaitNs = 0;   // the GUI thread's wait for a CPU so far
        bool posterWaited = false; // the posting thread waited for a CPU while posting
    };
    // A key press as the GUI thread handled it.
    struct Handled
    {
        qint64 postedNs = 0;
        double ms = 0;
        qint64 guiCpuWaitNs = 0;
    };

    QWidget *m_canvas;
    const QInputDevice *m_keyboard;
    const QElapsedTimer &m_clock;
    std::string m_guiSchedStat; // the GUI thread's /proc schedstat file

    mutable std::mutex m_mutex; // guards m_posted, written while a run draws
    std::unordered_map<qint64, Posted> m_posted;
    std::vector<Handled> m_handled;
};

} // namespace bench
