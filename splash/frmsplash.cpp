#include "splash/frmsplash.h"

#include "desktop/desktop.h"
#include "keys/keys.h"
#include "twips/twips.h"

#include "quorlith/identity.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {
// The client area in twips. The picture has a fixed size in pixels, so no
// design zoom applies here: only the screen's twips per pixel.
constexpr double clientWidth = 5745;
constexpr double clientHeight = 5610;
// The thin frame around the picture, in pixels. The splash draws it itself:
// window managers that are asked for a border alone give some windows a
// title bar as well, and Wayland compositors draw no frames at all.
constexpr int frameWidth = 1;
} // namespace

frmSplash::frmSplash(QWidget *parent)
    // No title bar, no buttons, no window-manager frame on any desktop: a
    // window of the splash type (EWMH), which window managers float over
    // the screen undecorated, also those that give every other window a
    // title bar or a tile of its own whatever it asks.
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_picture(QStringLiteral(":/splash.png"))
{
    setWindowTitle(QString());
    // No title bar to read: assistive technology names the splash as its
    // picture reads, the program's title and its version.
    setAccessibleName(QStringLiteral("%1 %2.%3")
                          .arg(QString::fromUtf8(quorlith::identity::title))
                          .arg(quorlith::identity::major)
                          .arg(quorlith::identity::minor));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Set after the window flags, which they may extend.
    desktop::markSplash(this);
    desktop::keepOutOfTaskbar(this);

    QScreen *screen = QGuiApplication::primaryScreen();
    const twips::TwipScale scale(twips::twipsPerPixel(screen));
    const QSize client = scale.size(clientWidth, clientHeight);
    setFixedSize(client + QSize(2 * frameWidth, 2 * frameWidth));
    if (screen) {
        // Centred where the system lets a program place its windows (X11);
        // a Wayland compositor places it by its own rules.
        QRect window(QPoint(), size());
        window.moveCenter(screen->geometry().center());
        setGeometry(window);
    }
}

QRect frmSplash::clientRect() const
{
    return rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
}

frmSplash::~frmSplash() = default;

void frmSplash::Form_KeyPress(int KeyAscii)
{
    Q_UNUSED(KeyAscii);
    // Unloads the splash: it disappears now and is deleted when control is
    // back in the event loop (deleting it inside its own key handler would
    // pull the object from under the event delivery).
    close();
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    // The picture from the client area's top-left corner; beyond it (a
    // client area larger than the picture on a high-DPI screen) the ground
    // is the picture's own black.
    const QRect client = clientRect();
    painter.fillRect(client, Qt::black);
    painter.setClipRect(client);
    painter.drawImage(client.topLeft(), m_picture);
}

void frmSplash::keyPressEvent(QKeyEvent *event)
{
    // Only keys that type a character reach Form_KeyPress (Esc among them);
    // arrows, function keys, Delete and modifiers alone do nothing.
    if (const auto key = keys::keyAscii(*event))
        Form_KeyPress(*key);
    else
        event->ignore();
}
