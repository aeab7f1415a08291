/*
 * Speaks to the X server over the xcb connection Qt already has, for window-manager matters such
 * as window states, types, hints, activation, focus and position. The functions that need the
 * connection fetch it afresh on entry and do nothing, or give an empty or false answer, where Qt
 * does not run on xcb. Questions block for a round trip to the server; changes are queued and
 * flushed before the function returns, so their effect comes later. Some changes are written as
 * properties on the window, others go as client messages to the root, where the window manager
 * picks them up. No atoms or window-manager facts are cached, so a window manager replaced while
 * the program runs is seen by the next call.
 */
#include "desktop/x11/x11.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace desktop::x11 {
namespace {

// The Motif window-manager hints, as window managers read them.
constexpr std::uint32_t mwmHintsFunctions = 1u << 0;
constexpr std::uint32_t mwmHintsDecorations = 1u << 1;
constexpr std::uint32_t mwmFunctionMove = 1u << 2;
constexpr std::uint32_t mwmFunctionClose = 1u << 5;
constexpr std::uint32_t mwmDecorationBorder = 1u << 1;
constexpr std::uint32_t mwmDecorationTitle = 1u << 3;
constexpr std::uint32_t mwmDecorationMenu = 1u << 4;

// The action codes and the source indication that EWMH defines for client messages; they are
// values on the wire, not choices of this program.
constexpr std::uint32_t netWmStateAdd = 1;
constexpr std::uint32_t netWmStateRemove = 0;
constexpr std::uint32_t sourceApplication = 1;

// The connection belongs to Qt, which also reads its events: callers must not disconnect it.
xcb_connection_t *connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Passing 0 for only_if_exists makes the server create a name it does not know yet, so
// XCB_ATOM_NONE comes back only when the request itself fails. Each call costs a round trip.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

// Empty when the window is gone, the property is unset or the read fails: an unset property
// replies with format 0, which the format check turns away.
std::vector<xcb_atom_t> atomProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value's length is in bytes: 12 bytes are 3 atoms. The atoms are copied out because
        // the data lies inside the reply, which is freed next.
        atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
    return atoms;
}

// The root of the first screen in the server's setup data, taken from what the connection already
// holds, without a round trip.
xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

bool isProgramWindow(xcb_window_t window)
{
    // Uses internalWinId, which is 0 for a widget without a native window; winId would create one
    // merely by asking. Only top-level widgets are compared, so a window inside one of them does
    // not match.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [window](QWidget *w) {
        return w->internalWinId() && xcb_window_t(w->internalWinId()) == window;
    });
}

// The window that has the keyboard focus; XCB_NONE or
// XCB_INPUT_FOCUS_POINTER_ROOT for none in particular.
xcb_window_t inputFocus(xcb_connection_t *connection)
{
    xcb_get_input_focus_reply_t *reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return focus;
}

} // namespace

namespace {
// Asks the window manager to change a mapped window's state (EWMH's
// _NET_WM_STATE client message, from an application).
void sendNetWmState(xcb_connection_t *c, xcb_window_t id, std::uint32_t action, xcb_atom_t first, xcb_atom_t second)
{
    // The message names the window whose state is meant but is sent to the root with the
    // substructure masks, since that is where a window manager listens for such requests. It is
    // only queued here: callers flush, so that several messages can go out together.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = internAtom(c, "_NET_WM_STATE");
    message.data.data32[0] = action;
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = sourceApplication;
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}
} // namespace

// Takes one or two states, because the message has room for two atoms; with none or more than two,
// nothing is done. The window is made native if it is not yet, as winId does that.
void addNetWmStates(QWidget *window, std::initializer_list<const char *> states)
{
    xcb_connection_t *c = connection();
    if (!c || states.size() == 0 || states.size() > 2)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t netWmState = internAtom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> wanted;
    for (const char *name : states)
        wanted.push_back(internAtom(c, name));

    // Qt keeps the states it does not manage when it maps the window, so
    // the property is enough for a window that is not mapped yet.
    std::vector<xcb_atom_t> atoms = atomProperty(c, id, netWmState);
    // Merges instead of overwriting, so states already set survive and none is listed twice: with
    // A present and A and B wanted, the property becomes A, B.
    for (xcb_atom_t atom : wanted) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()),
                        atoms.data());

    // A mapped window's state belongs to the window manager: ask it.
    sendNetWmState(c, id, netWmStateAdd, wanted[0], wanted.size() > 1 ? wanted[1] : xcb_atom_t(XCB_ATOM_NONE));
    xcb_flush(c);
}

// Makes the window manager take up a state anew by removing it and then adding it. The order
// matters: the server keeps the order of one connection's requests, so the state ends up set; the
// other way round it would end up cleared.
void renewNetWmState(QWidget *window, const char *state)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t atom = internAtom(c, state);
    sendNetWmState(c, id, netWmStateRemove, atom, XCB_ATOM_NONE);
    sendNetWmState(c, id, netWmStateAdd, atom, XCB_ATOM_NONE);
    xcb_flush(c);
}

void setWindowType(QWidget *window, const char *type)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const xcb_atom_t atom = internAtom(c, type);
    // Replaces the whole list of types with this single one, so no fallback type set earlier
    // remains.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), internAtom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &atom);
    xcb_flush(c);
}

namespace {
// flags, functions, decorations, input mode, status
using MotifHints = std::array<std::uint32_t, 5>;

void setMotifHints(QWidget *window, const MotifHints &hints)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const xcb_atom_t atom = internAtom(c, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;
    // The atom serves both as the property's name and as its type, which is how the Motif hints
    // are stored.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32,
                        std::uint32_t(hints.size()), hints.data());
    xcb_flush(c);
}
} // namespace

void setFixedDialogMotifHints(QWidget *window)
{
    // The first field says which of the others count: 1 | 2 = 3, functions and decorations.
    // Functions are 4 | 32 = 36, move and close, so resizing, minimizing and maximizing are not
    // granted; decorations are 2 | 8 | 16 = 26. The last two fields stay 0 because their flags are
    // not set.
    setMotifHints(window,
                  {mwmHintsFunctions | mwmHintsDecorations, mwmFunctionMove | mwmFunctionClose,
                   mwmDecorationBorder | mwmDecorationTitle | mwmDecorationMenu, 0, 0});
}

bool supports(const char *atom)
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const std::vector<xcb_atom_t> supported = atomProperty(c, rootOf(c), internAtom(c, "_NET_SUPPORTED"));
    return std::find(supported.begin(), supported.end(), internAtom(c, atom)) != supported.end();
}

bool windowManagerRunning()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // The selection of the first screen, whose root the program's windows
    // are on (rootOf).
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, internAtom(c, "WM_S0")), nullptr);
    // The server clears a selection's owner when the owning window or its client goes away, so
    // this does not report a window manager that has died, as a leftover property could.
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

std::string windowManagerName()
{
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    // EWMH: the root names a window of the window manager's, which names
    // itself, and names itself too (a stale property names a window that
    // no longer does).
    const auto windowIn = [c](xcb_window_t window) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, internAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        xcb_window_t found = XCB_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            found = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return found;
    };
    const xcb_window_t check = windowIn(rootOf(c));
    // If the root names window 5, window 5 must carry the same property naming 5. When it is gone,
    // the read fails, windowIn gives XCB_NONE and the name stays empty.
    if (check == XCB_NONE || windowIn(check) != check)
        return {};
    // The length counts 32-bit units, so 64 asks for at most 256 bytes of name.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, check, internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"), 0, 64), nullptr);
    std::string name;
    if (reply && reply->format == 8)
        name.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

bool isXWayland()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    constexpr char extension[] = "XWAYLAND";
    xcb_query_extension_reply_t *reply
        = xcb_query_extension_reply(c, xcb_query_extension(c, std::uint16_t(sizeof extension - 1), extension), nullptr);
    const bool announced = reply && reply->present;
    std::free(reply);
    if (announced)
        return true;
    // A server that does not announce the extension can still be told by its outputs, which
    // Xwayland may name XWAYLAND0 and so on.
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [](QScreen *screen) { return screen->name().startsWith(QLatin1String("XWAYLAND")); });
}

void requestActivation(QWidget *window, std::uint32_t time)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    QWidget *active = QApplication::activeWindow();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = internAtom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = sourceApplication;
    message.data.data32[1] = time;
    // The program's own active window goes along, if it has a native one, since EWMH lets the
    // window manager weigh it when deciding whether to grant the request.
    message.data.data32[2] = active && active->internalWinId() ? xcb_window_t(active->internalWinId()) : XCB_NONE;
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

bool programHasFocus()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const xcb_window_t focus = inputFocus(c);
    // The two special focus values are no windows and are ruled out first. The focus must be on a
    // top-level window itself; unlike anotherProgramHasFocus, this does not climb from an inner
    // window.
    return focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && isProgramWindow(focus);
}

// Climbs from the focus window until it meets one of the program's windows (false), a window with
// WM_STATE (true), or the root or a failed query (false). If the focus is on an inner window whose
// parent has WM_STATE, one step up gives true. The program's windows are tested first because the
// window manager puts WM_STATE on them too.
bool anotherProgramHasFocus()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    xcb_window_t window = inputFocus(c);
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    // From the focus up to the root: a client may give the focus to a
    // window inside its top-level one.
    while (window != XCB_NONE && window != root && !isProgramWindow(window)) {
        // Asks for zero length: the reply's type alone tells whether the property exists.
        xcb_get_property_reply_t *state = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        const bool managed = state && state->type != XCB_ATOM_NONE;
        std::free(state);
        if (managed)
            return true;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        // A window destroyed during the climb gives no reply; XCB_NONE then ends the loop.
        window = tree ? tree->parent : xcb_window_t(XCB_NONE);
        std::free(tree);
    }
    return false;
}

std::uint32_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    return c ? internAtom(c, name) : xcb_atom_t(XCB_ATOM_NONE);
}

// The event must be a valid xcb event, as its type is read before anything else is known of it.
// XCB_ATOM_NONE means it is not a property change of this window.
std::uint32_t changedProperty(const void *event, QWidget *window)
{
    const auto *generic = static_cast<const xcb_generic_event_t *>(event);
    // The top bit marks events sent by a client, and is masked out so that these count too: 0x9c
    // and 0x1c are both a property change.
    if ((generic->response_type & ~0x80) != XCB_PROPERTY_NOTIFY || !window->internalWinId())
        return XCB_ATOM_NONE;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(event);
    return notify->window == xcb_window_t(window->internalWinId()) ? notify->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool hasNetWmState(QWidget *window, const char *state)
{
    xcb_connection_t *c = connection();
    if (!c || !window->internalWinId())
        return false;
    // Reads the property, which addNetWmStates also writes itself: a state just added there can be
    // found before the window manager has acted on it.
    const std::vector<xcb_atom_t> states
        = atomProperty(c, xcb_window_t(window->internalWinId()), internAtom(c, "_NET_WM_STATE"));
    return std::find(states.begin(), states.end(), internAtom(c, state)) != states.end();
}

void sync()
{
    xcb_connection_t *c = connection();
    // The focus is of no interest: the server handles a connection's requests in order, so once
    // this reply arrives it has processed those sent before. It does not wait for the window
    // manager to react.
    if (c)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void setFocus(QWidget *window, std::uint32_t time)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // The server ignores the request if time is earlier than the last focus change. Should the
    // window stop being viewable, the focus reverts to its parent.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), time);
    xcb_flush(c);
}

std::optional<QPoint> rootPosition(QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window->internalWinId())
        return std::nullopt;
    // Translates the window's own origin to the root, which holds however many frames the window
    // manager has put around it. The result is in X pixels, not in Qt's scaled coordinates.
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), rootOf(c), 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

void moveInside(QWidget *window, QPoint rootPosition)
{
    xcb_connection_t *c = connection();
    if (!c || !window->internalWinId())
        return;
    // The values must follow the order of the mask's bits, x before y. Negative positions survive
    // the cast: -10 becomes 4294967286, whose low 16 bits the server reads as -10 again.
    const std::array<std::uint32_t, 2> values{std::uint32_t(rootPosition.x()), std::uint32_t(rootPosition.y())};
    xcb_configure_window(c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
    xcb_flush(c);
}

// Moves nothing: it sends the window a made-up configure event, so that whoever listens to its
// structure, Qt included, takes this as its position.
void announcePosition(QWidget *window, QPoint rootPosition)
{
    xcb_connection_t *c = connection();
    if (!c || !window->internalWinId())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = id;
    event.window = id;
    event.above_sibling = XCB_NONE;
    event.x = std::int16_t(rootPosition.x());
    event.y = std::int16_t(rootPosition.y());
    // X counts device pixels, so the widget's size is scaled: 300 wide at a ratio of 1.5 gives
    // 450. The position is passed on unscaled and must already be in device pixels.
    event.width = std::uint16_t(window->width() * window->devicePixelRatio());
    event.height = std::uint16_t(window->height() * window->devicePixelRatio());
    xcb_send_event(c, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

} // namespace desktop::x11
