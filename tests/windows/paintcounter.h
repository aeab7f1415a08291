/*
 * Installs itself as an event filter on a widget and counts the paint events that pass through.
 */
#pragma once

#include <QEvent>
#include <QObject>

// Counts the paint events a widget gets while it lives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QObject *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    // The widget must still exist here, so it has to outlive the counter.
    ~PaintCounter() override { m_widget->removeEventFilter(this); }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_count += event->type() == QEvent::Paint;
        // False lets the widget handle the event as usual.
        return false;
    }

private:
    QObject *m_widget;
    int m_count = 0;
};
