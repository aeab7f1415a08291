/*
 * Picks a window's image presenter by Qt platform name, with null meaning Qt's backing store.
 */
#include "desktop/presenter.h"

#ifdef QUORLITH_X11_WAYLAND
#include "desktop/wayland/waylandpresenter.h"
#include "desktop/x11/x11presenter.h"
#endif

#include <QGuiApplication>

namespace desktop {

QRegion ImagePresenter::takeUnshown()
{
    // Agrees with hasUnshown's default of false; a presenter that overrides one must override
    // both.
    return QRegion();
}

std::unique_ptr<ImagePresenter> presentImagesItself(QWidget *window)
{
#ifdef QUORLITH_X11_WAYLAND
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return x11Presenter(window);
    // An exact match, unlike the prefix test in start(): a name such as wayland-egl falls through
    // to null.
    if (platform == QLatin1String("wayland"))
        return waylandPresenter(window);
#else
    Q_UNUSED(window);
#endif
    return nullptr;
}

} // namespace desktop
