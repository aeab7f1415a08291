// Wayland compositors: xdg-shell windows, which a program neither places nor
// raises; activation through xdg_activation_v1 where the compositor offers
// it (Qt asks for a token with the serial of the user's latest input and
// activates the window with it).

#include "desktop/backend.h"
#include "desktop/wayland/lastframe.h"

#include <QWidget>

#include <wayland-client.h>

#include <cstring>

namespace desktop {
namespace {

// Whether the compositor announces a global of this interface, asked on a
// connection of our own (Qt keeps its list of globals to itself).
bool compositorOffers(const char *interface)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    struct Probe
    {
        const char *interface;
        bool found = false;
    } probe{interface};
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *name, uint32_t) {
            auto *p = static_cast<Probe *>(data);
            if (std::strcmp(name, p->interface) == 0)
                p->found = true;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &probe);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return probe.found;
}

class WaylandBackend : public Backend
{
public:
    WaylandBackend()
        : m_activation(compositorOffers("xdg_activation_v1"))
    {
        if (wayland::toolkitRacesFrameCallbacks())
            wayland::answerLastFrameBeforeHiding();
    }

    // No taskbar protocol and no frame hints: the compositor decides.
    void keepOutOfTaskbar(QWidget *) override { }
    void keepFixedDialogFrame(QWidget *) override { }
    // A frameless window has no decoration of the toolkit's, and the
    // compositor draws none on a window of a client that draws its own.
    void markSplash(QWidget *) override { }
    // The compositor configures a full-screen window to its output's size.
    void keepFullScreen(QWidget *) override { }
    // Modal to the toolkit, which shows it with an activation request; the
    // box belongs to its owner (xdg_toplevel's parent), over which the
    // compositor keeps it.
    void markModal(QWidget *window) override { window->setWindowModality(Qt::ApplicationModal); }

    void bringToFront(QWidget *window, quint64) override
    {
        if (!window->isVisible()) {
            // A window mapped anew is put in front by every compositor.
            window->show();
            window->activateWindow();
        } else if (m_activation) {
            window->raise();
            window->activateWindow();
        } else {
            // Without the activation protocol (weston 10) a compositor
            // offers no way for a program to bring its shown window forward:
            // mapping it anew is the one request they all honour, and on
            // Wayland the compositor places it anyway.
            window->hide();
            window->show();
        }
    }

    void giveKeyboard(QWidget *window, quint64) override
    {
        // Where the compositor has no activation protocol it gives the
        // keyboard to the window below the one that went away.
        if (m_activation)
            window->activateWindow();
    }

    // The keyboard's leaving is told to the toolkit, and a compositor that
    // will not activate a window tells nothing.
    bool keyboardInAnotherProgram() const override { return false; }
    void whenActivationRefused(QWidget *, std::function<void()>) override { }

    void keepPlacement(QWidget *) override { }
    void trackPlacement(QWidget *) override { }
    // The compositor configures a full-screen surface to its output's size
    // whenever the output changes.
    bool fullScreenFollowsScreen() const override { return true; }
    // The program commits its own frames, in order with its other requests.
    void afterFrameAfterMap(QWidget *, std::function<void()> action) override { action(); }

private:
    const bool m_activation;
};

} // namespace

std::unique_ptr<Backend> makeWaylandBackend()
{
    return std::make_unique<WaylandBackend>();
}

} // namespace desktop
