/*
 * Counts through an event filter on the widget, which must outlive the counter because the
 * destructor uses it.
 */
#include "bench/paintcounter.h"

#include <QEvent>
#include <QWidget>

namespace bench {

PaintCounter::PaintCounter(QWidget *widget)
    : m_widget(widget)
{
    m_widget->installEventFilter(this);
}

PaintCounter::~PaintCounter()
{
    m_widget->removeEventFilter(this);
}

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Paint)
        ++m_paints;
    // False passes the event on, so the widget still paints.
    return false;
}

} // namespace bench
