#include "splash/clock.h"

#include <QApplication>
#include <QTime>
#include <QTimer>

namespace splash {
namespace {

double currentSecondsSinceMidnight()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

} // namespace

hook::Hook<double()> secondsSinceMidnight(currentSecondsSinceMidnight);

void pumpEvents(int maxWaitMs)
{
    QApplication::processEvents(QEventLoop::AllEvents);
    if (maxWaitMs <= 0)
        return;
    // Sleep in the event dispatcher until an event arrives or the timer
    // wakes it, so waiting keeps no processor core busy.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxWaitMs);
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace splash
