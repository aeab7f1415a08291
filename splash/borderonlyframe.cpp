#include "splash/borderonlyframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// The Motif window manager hints, as window managers read them.
constexpr std::uint32_t mwmHintsFunctions = 1u << 0;
constexpr std::uint32_t mwmHintsDecorations = 1u << 1;
constexpr std::uint32_t mwmFunctionMove = 1u << 2;
constexpr std::uint32_t mwmDecorationBorder = 1u << 1;

void setBorderOnlyOnX11(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    static constexpr char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    // flags, functions, decorations, input mode, status
    const std::array<std::uint32_t, 5> hints{mwmHintsFunctions | mwmHintsDecorations, mwmFunctionMove,
                                             mwmDecorationBorder, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, atom, 32, hints.size(), hints.data());
    xcb_flush(connection);
}

// The toolkit writes its own hints when it creates the native window or its
// flags change; the border-only request is written again just before each
// show, after those.
class BorderOnlyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            setBorderOnlyOnX11(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void keepBorderOnlyFrame(QWidget *window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window->installEventFilter(new BorderOnlyFilter(window));
}
