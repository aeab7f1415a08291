#include "app/screen.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

QScreen *usableScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && !screen->geometry().isEmpty() ? screen : nullptr;
}

void waitForScreen()
{
    if (usableScreen())
        return;
    QEventLoop loop;
    const auto check = [&loop] {
        if (usableScreen())
            loop.quit();
    };
    // A screen appears as a new screen, as a new primary one, or as the
    // placeholder turning into a real output of some size.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &loop, [&loop, check](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &loop, check);
        check();
    });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &loop, check);
    for (QScreen *screen : QGuiApplication::screens())
        QObject::connect(screen, &QScreen::geometryChanged, &loop, check);
    loop.exec();
}
