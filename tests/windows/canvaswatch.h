#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

// What the canvas's window tests watch it with.

// Counts the paint events a widget gets while it lives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QObject *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_count += event->type() == QEvent::Paint;
        return false;
    }

private:
    QObject *m_widget;
    int m_count = 0;
};

// Waits until done() holds, at most 5 s, in a nested event loop, as a modal
// box runs one: a run stays frozen meanwhile, while the canvas still
// repaints and the window system's events are handled.
inline bool waitInModalLoop(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}
