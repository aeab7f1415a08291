#include "splash/frmsplash.h"

#include "ui/twips.h"
#include "ui/keys.h"
#include "ui/windowflags.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {
// The client area in twips. The picture has a fixed size in pixels, so no
// design zoom applies here: only the screen's twips per pixel.
constexpr double clientWidth = 5745;
constexpr double clientHeight = 5610;
} // namespace

frmSplash::frmSplash(QWidget *parent)
    // A dialog without title bar: no title, system menu or minimise and
    // maximise hints; ui::keepFrame() keeps the border around it.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
    , m_picture(QStringLiteral(":/splash.png"))
{
    setWindowTitle(QString());
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Both set after the window flags, which they may extend or override.
    ui::keepFrame(this, ui::Frame::BorderOnly);
    ui::keepOutOfTaskbar(this);

    QScreen *screen = QGuiApplication::primaryScreen();
    const ui::TwipScale scale(ui::twipsPerPixel(screen));
    setFixedSize(scale.size(clientWidth, clientHeight));
    if (screen) {
        // The client area is placed (move() would place the frame, whose
        // size is unknown before the window manager has framed the window).
        // Centring it centres the window too: without a title bar the frame
        // is a border of equal width on every side.
        QRect client(QPoint(), size());
        client.moveCenter(screen->geometry().center());
        setGeometry(client);
    }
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
    // Beyond the picture (a window larger than it on a high-DPI screen) the
    // ground is the picture's own black.
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_picture);
}

void frmSplash::keyPressEvent(QKeyEvent *event)
{
    // Only keys that type a character reach Form_KeyPress (Esc among them);
    // arrows, function keys, Delete and modifiers alone do nothing.
    if (const auto key = ui::keyAscii(*event))
        Form_KeyPress(*key);
    else
        event->ignore();
}
