#include "splash/splashsequence.h"

#include "splash/clock.h"
#include "splash/frmsplash.h"

#include <QPointer>

namespace {
constexpr double waitSeconds = 3.0;
constexpr double secondsPerDay = 86400.0;
// How long one poll may sleep in the event dispatcher when no event is
// pending, so the wait keeps no processor core busy.
constexpr int pollMs = 5;

// The clock reading on the same time line as start: the clock restarts at 0
// at midnight, so a reading below the start belongs to the next day.
double sinceStartOfDay(double now, double start)
{
    return now < start ? now + secondsPerDay : now;
}
} // namespace

void runSplashSequence()
{
    // The splash may be closed (and deleted) by a key while the events are
    // handled; the pointer then turns null.
    QPointer<frmSplash> splash = new frmSplash;
    splash->show();
    splash->activateWindow();

    const double start = splash::secondsSinceMidnight();
    while (start + waitSeconds > sinceStartOfDay(splash::secondsSinceMidnight(), start))
        splash::pumpEvents(pollMs);

    if (splash) {
        splash->hide();
        // It is never shown again. No handler of it is running here.
        delete splash;
    }
}
