#include "desktop/wayland/qtwayland.h"

#include <QGuiApplication>
#include <QWindow>

#if QUORLITH_QT_PRIVATE
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>
#endif

namespace desktop::wayland {

wl_display *qtDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Public from Qt 6.5 on.
    auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    return wayland ? wayland->display() : nullptr;
#elif QUORLITH_QT_PRIVATE
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
#else
    return nullptr;
#endif
}

bool qtSurfacesKnown()
{
    return QUORLITH_QT_PRIVATE;
}

wl_surface *qtSurface(QWindow *window)
{
#if QUORLITH_QT_PRIVATE
    // A window's surface is told only by the private interface, in every Qt 6.
    if (!window || !window->handle())
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window)) : nullptr;
#else
    Q_UNUSED(window);
    return nullptr;
#endif
}

const void *qtPlatformWindowAddress(QWindow *window)
{
#if QUORLITH_QT_PRIVATE
    // Through the object's own table alone: no type of Qt's private
    // interface is named, so the program links none of its symbols.
    return window && window->handle() ? dynamic_cast<const void *>(window->handle()) : nullptr;
#else
    Q_UNUSED(window);
    return nullptr;
#endif
}

bool qtAskForUpdateAgain(QWindow *window)
{
#if QUORLITH_QT_PRIVATE
    if (!window || !window->handle())
        return false;
    window->handle()->requestUpdate();
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

} // namespace desktop::wayland
