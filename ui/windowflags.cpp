/*
 * Makes a window's taskbar and frame wishes hold by writing X11 properties through xcb on Qt's own
 * connection. The public functions write nothing at once: on the xcb platform they attach a filter
 * to the window, and that filter runs the property code at each show event. They must therefore be
 * called before the show they are meant to affect. On other platforms the taskbar request becomes
 * a Qt window flag and the frame request does nothing.
 */
#include "ui/windowflags.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace ui {
namespace {

// The Motif window-manager hints, as window managers read them.
constexpr std::uint32_t mwmHintsFunctions = 1u << 0;
constexpr std::uint32_t mwmHintsDecorations = 1u << 1;
constexpr std::uint32_t mwmFunctionMove = 1u << 2;
constexpr std::uint32_t mwmFunctionClose = 1u << 5;
constexpr std::uint32_t mwmDecorationBorder = 1u << 1;
constexpr std::uint32_t mwmDecorationTitle = 1u << 3;
constexpr std::uint32_t mwmDecorationMenu = 1u << 4;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The connection belongs to Qt, so callers must not close it. Null when Qt offers no X11
// interface, and callers then return without doing anything.
xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply, so each call costs a round trip. The 0 asks for the atom to be
// created if it does not exist yet; XCB_ATOM_NONE comes back only when there is no reply.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Adds the skip-taskbar and skip-pager states. Qt keeps states it does not
// manage when it maps the window, so setting them while the window is
// unmapped is enough; a client message covers a window already mapped.
void skipTaskbar(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skip{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    // The property is replaced as a whole below, so the states already there are read first and
    // kept. The length 64 counts 32-bit units, thus up to 64 atoms.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes give 3 atoms.
        atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
    for (xcb_atom_t atom : skip) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.data());

    // The message names the window but goes to the root window with the substructure masks, which
    // is how a window manager gets to see it.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = 1; // _NET_WM_STATE_ADD
    message.data.data32[1] = skip[0];
    message.data.data32[2] = skip[1];
    message.data.data32[3] = 1; // from a normal application
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

void setMotifHints(QWidget *window, Frame frame)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const xcb_atom_t atom = internAtom(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    // BorderOnly gives functions 4 and decorations 2; FixedDialog gives functions 4 + 32 = 36 and
    // decorations 2 + 8 + 16 = 26.
    const bool border = frame == Frame::BorderOnly;
    // flags, functions, decorations, input mode, status
    const std::array<std::uint32_t, 5> hints{
        mwmHintsFunctions | mwmHintsDecorations,
        border ? mwmFunctionMove : mwmFunctionMove | mwmFunctionClose,
        border ? mwmDecorationBorder : mwmDecorationBorder | mwmDecorationTitle | mwmDecorationMenu, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32,
                        hints.size(), hints.data());
    xcb_flush(connection);
}

// Runs an action on a window each time it is about to be shown.
class OnShow : public QObject
{
public:
    OnShow(QWidget *window, std::function<void(QWidget *)> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        // The window is also the parent, so the filter is deleted with it and the callers keep no
        // pointer.
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_action(static_cast<QWidget *>(watched));
        // False passes the event on, so the window still handles its own show.
        return false;
    }

private:
    std::function<void(QWidget *)> m_action;
};

} // namespace

void keepOutOfTaskbar(QWidget *window)
{
    if (onX11())
        new OnShow(window, skipTaskbar);
    else
        window->setWindowFlag(Qt::Tool, true);
}

void keepFrame(QWidget *window, Frame frame)
{
    if (onX11())
        new OnShow(window, [frame](QWidget *w) { setMotifHints(w, frame); });
}

} // namespace ui
