// What the X11 backend reads from the X server about the keyboard, on an X
// server with no window manager (tests/with-xvfb.sh). The test plays the
// other program the user goes to, and the window manager, on an X
// connection of its own.

#include "testenv/testmain.h"

#include "desktop/desktop.h"

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Another X client.
class OtherClient
{
public:
    OtherClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~OtherClient()
    {
        for (xcb_window_t w : m_windows)
            xcb_destroy_window(m_c, w);
        xcb_flush(m_c);
        xcb_disconnect(m_c);
    }

    bool connected() const { return !xcb_connection_has_error(m_c); }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // A mapped window, inside parent (the root when 0); managed: with the
    // WM_STATE a window manager gives the top-level windows it manages.
    xcb_window_t window(bool managed, xcb_window_t parent = 0)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, parent ? parent : screen->root, 10, 10, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (managed) {
            const xcb_atom_t wmState = atom("WM_STATE");
            const std::uint32_t normal[2] = {1, XCB_NONE};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, normal);
        }
        xcb_map_window(m_c, w);
        m_windows.push_back(w);
        sync();
        return w;
    }

    // Moves the keyboard focus, as a window manager does for a click.
    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }

    void setNetWmState(QWidget *window, const std::vector<const char *> &states)
    {
        std::vector<xcb_atom_t> atoms;
        atoms.reserve(states.size());
        for (const char *name : states)
            atoms.push_back(atom(name));
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()), atoms.data());
        sync();
    }

    // A property of 32-bit items of window, as the window manager reads it.
    std::vector<std::uint32_t> property32(QWidget *window, const char *name)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, xcb_window_t(window->winId()), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        std::vector<std::uint32_t> items;
        if (reply && reply->format == 32) {
            const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
            items.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return items;
    }

    // Returns once the X server has carried out this client's requests.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    // Moves window, as a window manager does.
    void move(QWidget *window, int x, int y)
    {
        const std::uint32_t position[2] = {std::uint32_t(x), std::uint32_t(y)};
        xcb_configure_window(m_c, xcb_window_t(window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        sync();
    }

    // From now on, hears the requests clients send the window manager on
    // the root window (EWMH's client messages).
    void listenOnRoot()
    {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root, XCB_CW_EVENT_MASK,
                                     &mask);
        sync();
    }

    // The _NET_WM_STATE requests for window heard since forgetRequests(),
    // each as its action (0 remove, 1 add) and first state.
    std::vector<std::pair<std::uint32_t, xcb_atom_t>> stateRequests(QWidget *window)
    {
        hearRequests();
        std::vector<std::pair<std::uint32_t, xcb_atom_t>> requests;
        for (const StateRequest &request : m_requests) {
            if (request.window == xcb_window_t(window->winId()))
                requests.emplace_back(request.action, request.state);
        }
        return requests;
    }
    void forgetRequests()
    {
        hearRequests();
        m_requests.clear();
    }

private:
    void hearRequests()
    {
        sync();
        const xcb_atom_t netWmState = atom("_NET_WM_STATE");
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->type == netWmState)
                    m_requests.push_back({message->window, message->data.data32[0], message->data.data32[1]});
            }
            std::free(event);
        }
    }

    struct StateRequest
    {
        xcb_window_t window;
        std::uint32_t action;
        xcb_atom_t state;
    };

    xcb_connection_t *m_c;
    std::vector<xcb_window_t> m_windows;
    std::vector<StateRequest> m_requests;
};

// Counts the X server's word that a property of a window changed, as the
// program's event loop hands it on.
class PropertyChanges : public QAbstractNativeEventFilter
{
public:
    PropertyChanges(xcb_window_t window, xcb_atom_t property)
        : m_window(window)
        , m_property(property)
    {
        qApp->installNativeEventFilter(this);
    }
    ~PropertyChanges() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            count += notify->window == m_window && notify->atom == m_property;
        }
        return false;
    }

    int count = 0;

private:
    xcb_window_t m_window;
    xcb_atom_t m_property;
};

} // namespace

class DesktopX11Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        desktop::start();
        QVERIFY(m_other.connected());
    }

    // The toolkit holds a focus out back for a moment; the X server's word
    // that another program has the keyboard counts at once. A window of no
    // program the window manager manages (its own, or the root) does not.
    void keyboardInAnotherProgram_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<bool>("programHasIt");
        QTest::newRow("another program's window") << int(Managed) << false;
        QTest::newRow("a window inside another program's") << int(InsideManaged) << false;
        QTest::newRow("a window no one manages") << int(Unmanaged) << true;
        QTest::newRow("no window") << int(NoWindow) << true;
    }
    void keyboardInAnotherProgram()
    {
        QFETCH(int, where);
        QFETCH(bool, programHasIt);
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_other.focus(xcb_window_t(window.winId()));
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(desktop::programHasKeyboard());

        switch (Focus(where)) {
        case Managed: m_other.focus(m_other.window(true)); break;
        case InsideManaged: m_other.focus(m_other.window(false, m_other.window(true))); break;
        case Unmanaged: m_other.focus(m_other.window(false)); break;
        case NoWindow: m_other.focus(XCB_NONE); break;
        }
        // No event handled in between: the toolkit still has its last word.
        QCOMPARE(desktop::programHasKeyboard(), programHasIt);
    }

    // A window manager that will not activate a window as it maps it marks
    // it as demanding attention: the action runs, once, until the window is
    // first activated or hidden.
    void activationRefused_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("runs");
        QTest::newRow("refused") << int(Nothing) << 1;
        QTest::newRow("activated first") << int(Activated) << 0;
        QTest::newRow("hidden first") << int(Hidden) << 0;
    }
    // What a window manager reads as a window maps: a box the program holds
    // the input for is modal by EWMH's state, not to the toolkit (which
    // would ask for its activation); a window that belongs to another is
    // transient for it.
    void windowHints()
    {
        QWidget owner;
        owner.resize(200, 100);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QDialog box;
        box.resize(100, 50);
        desktop::markModal(&box);
        desktop::belongTo(&box, &owner);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        m_other.sync();
        QCOMPARE(box.windowModality(), Qt::NonModal);
        const std::vector<std::uint32_t> states = m_other.property32(&box, "_NET_WM_STATE");
        QVERIFY(std::find(states.begin(), states.end(), m_other.atom("_NET_WM_STATE_MODAL")) != states.end());
        QCOMPARE(m_other.property32(&box, "WM_TRANSIENT_FOR"),
                 std::vector<std::uint32_t>{std::uint32_t(owner.winId())});
    }

    // A window manager that sizes a window mapping full screen and then
    // moves it off its screen by its placement rules is asked for the state
    // anew (remove, then add), once per showing: the program never argues
    // with one that keeps it there.
    void fullScreenMovedOffItsScreen()
    {
        QWidget window;
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.setWindowState(Qt::WindowFullScreen);
        desktop::keepFullScreen(&window);
        m_other.listenOnRoot();
        const xcb_atom_t fullScreen = m_other.atom("_NET_WM_STATE_FULLSCREEN");
        const std::vector<std::pair<std::uint32_t, xcb_atom_t>> renewed{{0, fullScreen}, {1, fullScreen}};
        int below = 21;
        for (int showing = 1; showing <= 2; ++showing) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(m_other.stateRequests(&window).size(), std::size_t(0));

            m_other.move(&window, 0, below);
            QTRY_COMPARE(m_other.stateRequests(&window), renewed);

            m_other.move(&window, 0, below + 9);
            QTRY_COMPARE(window.pos(), QPoint(0, below + 9));
            QCoreApplication::processEvents();
            QCOMPARE(m_other.stateRequests(&window), renewed);
            window.hide();
            m_other.forgetRequests();
            below += 20;
        }
    }

    void activationRefused()
    {
        QFETCH(int, before);
        QFETCH(int, runs);
        QWidget window;
        window.resize(200, 100);
        int ran = 0;
        desktop::whenActivationRefused(&window, [&ran] { ++ran; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (before == Activated) {
            m_other.focus(xcb_window_t(window.winId()));
            QTRY_VERIFY(window.isActiveWindow());
        } else if (before == Hidden) {
            window.hide();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }

        PropertyChanges changes(xcb_window_t(window.winId()), m_other.atom("_NET_WM_STATE"));
        m_other.setNetWmState(&window, {"_NET_WM_STATE_DEMANDS_ATTENTION"});
        m_other.setNetWmState(&window, {});
        m_other.setNetWmState(&window, {"_NET_WM_STATE_DEMANDS_ATTENTION"});
        QTRY_COMPARE(changes.count, 3);
        // The action runs from the event loop, after the event.
        QCoreApplication::processEvents();
        QCOMPARE(ran, runs);
    }

private:
    enum Focus { Managed, InsideManaged, Unmanaged, NoWindow };
    enum Before { Nothing, Activated, Hidden };

    OtherClient m_other;
};

QUORLITH_WINDOW_TEST_MAIN(DesktopX11Test)
#include "desktop_x11_test.moc"
