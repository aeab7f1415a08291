#include "canvas/form1.h"

#include "desktop/desktop.h"
#include "desktop/presenter.h"
#include "engine/finished.h"
#include "engine/numeric.h"
#include "keys/keys.h"
#include "messagebox/messagebox.h"
#include "twips/twips.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int escape = keys::escapeKeyAscii;
constexpr double fallbackRefreshHz = 60.0;

// Assistive technology meets the canvas as a canvas, not as a filler window
// named after its class: a picture that the pattern is drawn on.
QAccessibleInterface *canvasAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(Form1::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Canvas);
    return nullptr;
}
} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_stepper([this] { engine::step(m_variables, m_surface); })
{
    // Before anything that announces the window to assistive technology
    // (its title, from Qt 6.8 on): the first interface made for it is kept.
    static const bool accessibleAsCanvas = [] {
        QAccessible::installFactory(canvasAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsCanvas);
    setWindowTitle(QStringLiteral("Form1"));
    setAccessibleName(QStringLiteral("Pattern"));
    setAccessibleDescription(QStringLiteral("A click shows the Pattern Maker; Esc asks to quit."));
    desktop::keepOutOfTaskbar(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The surface's image is the pattern's one full-screen copy, and the
    // canvas shows it itself rather than through Qt's backing store. On X11
    // the window system keeps nothing of a window, so no second copy is kept;
    // on Wayland the compositor reads buffers the canvas hands it, the surface
    // draws into one of them, and only what changed is copied from one into
    // the other (Qt's backing store copies a whole screen a frame while the
    // compositor holds the last one). Elsewhere the backing store shows it.
    usePresenter(desktop::presentImagesItself(this));
    setFocusPolicy(Qt::StrongFocus);
    // The design size until Form_Load sizes the window to the screen.
    const twips::TwipScale scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()));
    resize(scale.size(8130, 6150));
    move(0, 0);

    // Repaints are coalesced to the display's frame rate; the image keeps
    // everything drawn in between, so nothing is lost.
    m_repaint.setSingleShot(true);
    connect(&m_repaint, &QTimer::timeout, this, &Form1::repaintDirty);
    m_surface.setDirtyCallback([this] {
        if (!m_repaint.isActive())
            m_repaint.start();
    });
    // While the window system holds every buffer the surface logs what it
    // draws; a buffer given back takes it as soon as the stepper asks.
    m_surface.setLogCallback([this] { followPresenterImages(); });
    resetSurface();
    m_stepper.setFinishedCheck([this] { return pictureFinished(); });
}

Form1::~Form1() = default;

std::int16_t Form1::centre16(double twips)
{
    return static_cast<std::int16_t>(std::clamp(twips, double(std::numeric_limits<std::int16_t>::min()),
                                                double(std::numeric_limits<std::int16_t>::max())));
}

double Form1::centreOf(double extentTwips)
{
    return engine::roundHalfEven(extentTwips / 2);
}

void Form1::Form_Load()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(area);
    // Full screen is the state that window managers and compositors honour
    // over panels, docks and taskbars; a window merely sized to the screen
    // stops at them on some desktops (and cannot place itself on Wayland).
    setWindowState(Qt::WindowFullScreen);
    desktop::keepFullScreen(this);
    followScreen(screen);
    // Another monitor became the primary one: the canvas moves there.
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen *primary) {
        if (!primary)
            return;
        if (QWindow *window = windowHandle())
            window->setScreen(primary);
        setGeometry(primary->geometry());
        followScreen(primary);
    });

    const double twipsPerPixel = twips::twipsPerPixel(screen);
    m_screenCentre = QPointF(centreOf(width() * twipsPerPixel), centreOf(height() * twipsPerPixel));
    m_variables.CenterX = centre16(m_screenCentre.x());
    m_variables.CenterY = centre16(m_screenCentre.y());
    resetSurface();

    if (m_splash)
        m_splash();
}

void Form1::followScreen(QScreen *screen)
{
    disconnect(m_screenConnection);
    if (!screen)
        return;
    // A resolution or monitor change: keep covering the whole screen. The
    // centre stays the one computed at load.
    m_screenConnection = connect(screen, &QScreen::geometryChanged, this,
                                 [this](const QRect &area) { desktop::coverScreen(this, area); });
}

void Form1::takeKeyboard()
{
    desktop::giveKeyboard(this);
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Grown with the screen: the pattern stays where it is and the new area
    // shows the current background, so nothing is left unpainted.
    m_surface.resize(size(), devicePixelRatioF());
    // A buffer is as large as the window: an image kept larger than the
    // window (so the pattern is there again when it grows) is the surface's
    // own.
    const qreal dpr = devicePixelRatioF();
    if (m_presenter && m_presenter->keeps(m_surface.image())
        && QSize(qCeil(width() * dpr), qCeil(height() * dpr)) != m_surface.image().size())
        m_surface.keepOwnImage();
    // More canvas may show what the run draws from now on.
    m_stepper.wake();
}

void Form1::resetSurface()
{
    QScreen *screen = this->screen();
    m_surface.reset(size(), devicePixelRatioF(), twips::twipsPerPixel(screen), palette().color(QPalette::Window));
    // On screens too large for a 16-bit centre the drawing is shifted by
    // what the centre lacks, so patterns still grow from the screen centre.
    const QPointF centre(m_variables.CenterX, m_variables.CenterY);
    m_surface.setOrigin(m_screenCentre.isNull() ? QPointF() : m_screenCentre - centre);
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : fallbackRefreshHz;
    m_repaint.setInterval(std::max(1, int(1000.0 / hz)));
    update();
}

// What the activate and click handlers do belongs to the Pattern Maker,
// which they open: dialog/opening.cpp.

void Form1::Form_Activate()
{
    if (m_handlers.activate)
        m_handlers.activate();
}

void Form1::Form_Click()
{
    if (m_handlers.click)
        m_handlers.click();
}

void Form1::shownWithoutActivation()
{
    if (m_handlers.shownWithoutActivation)
        m_handlers.shownWithoutActivation();
}

void Form1::Form_KeyPress(int KeyAscii)
{
    if (KeyAscii == escape)
        messagebox::confirmQuit();
}

void Form1::Main()
{
    engine::startRun(m_variables, m_surface);
    m_stepper.start();
    m_mostImages = 0;
    m_countImages = false;
}

bool Form1::pictureFinished()
{
    // While steps still write pixels the picture is not finished, and
    // asking costs nothing; once they stop, the engine decides.
    const std::uint64_t writes = std::exchange(m_writesSeen, m_surface.writes());
    return writes == m_surface.writes() && engine::canvasFinished(m_variables, m_surface.extent());
}

int Form1::fullScreenImages() const
{
    if (!m_presenter)
        return 1;
    return m_presenter->imagesKept() + (m_presenter->keeps(m_surface.image()) ? 0 : 1);
}

int Form1::presenterBuffers() const
{
    return m_presenter ? m_presenter->imagesKept() : 0;
}

void Form1::countImages()
{
    if (m_countImages)
        m_mostImages = std::max(m_mostImages, fullScreenImages());
}

void Form1::setPenWidth(int pixels)
{
    m_surface.setPenWidth(pixels);
    // A wider pen reaches farther.
    m_stepper.wake();
}

bool Form1::event(QEvent *event)
{
    // A move to another screen, and from Qt 6.6 on any change of the scale
    // (a Wayland window learns its fractional scale after it is made).
    bool scaleMayChange = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    scaleMayChange = scaleMayChange || event->type() == QEvent::DevicePixelRatioChange;
#endif
    if (scaleMayChange && devicePixelRatioF() != m_surface.devicePixelRatio()) {
        const bool handled = QWidget::event(event);
        scaleChanged();
        return handled;
    }
    if (event->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(event);
        Form_Activate();
        return handled;
    }
    return QWidget::event(event);
}

QPaintEngine *Form1::paintEngine() const
{
    // Painting on screen without Qt's painter: the presenter sends the pixels.
    return m_presenter ? nullptr : QWidget::paintEngine();
}

void Form1::paintEvent(QPaintEvent *event)
{
    const qreal dpr = m_surface.devicePixelRatio();
    // Rectangle by rectangle: the region is the changed tiles (or what was
    // exposed), and its bounding box may be most of the screen. A paint
    // redirected elsewhere (QWidget::grab, render) still goes through a
    // painter.
    if (m_presenter && !redirected(nullptr)) {
        QRegion device;
        for (const QRect &r : event->region())
            device += QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
        m_presenter->put(m_surface.image(), device);
        if (!m_presenter->usable()) {
            showThroughBackingStore();
            return;
        }
        followPresenterImages();
        if (!m_presenter)
            return;
        countImages();
        // From the second frame on a run holds the images it keeps.
        m_countImages = m_stepper.isRunning();
        // What the window system could not take yet goes with a later frame.
        if (m_presenter->hasUnshown() && !m_repaint.isActive())
            m_repaint.start();
        return;
    }
    QPainter painter(this);
    for (const QRect &r : event->region())
        painter.drawImage(r, m_surface.image(), QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
}

void Form1::repaintDirty()
{
    // What the surface logs shows only once a buffer is given back, and an
    // image of the surface's own goes only then: the timer keeps looking, a
    // frame at a time, also while no step runs.
    followPresenterImages();
    if (m_surface.isLent()
        || (m_presenter && !m_presenter->keeps(m_surface.image()) && m_presenter->canDrawInto(m_surface.image())))
        m_repaint.start();
    // While the window system still copies the last frame, the changes wait
    // in the surface for the next tick: one frame later they go together,
    // and the run never blocks on a busy server.
    if (m_presenter && !m_presenter->caughtUp()) {
        m_repaint.start();
        return;
    }
    QRegion dirty = m_surface.takeDirty();
    if (m_presenter) {
        const qreal dpr = m_surface.devicePixelRatio();
        for (const QRect &r : m_presenter->takeUnshown())
            dirty += QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect();
    }
    if (!dirty.isEmpty())
        update(dirty);
}

void Form1::followPresenterImages()
{
    if (!m_presenter)
        return;
    const QImage &current = m_surface.image();
    // Drawing into a buffer the window system does not hold already.
    if (!m_surface.isLent() && m_presenter->keeps(current) && !m_presenter->holds(current))
        return;
    // An image of the surface's own (the log passed its bound) counts until
    // it goes.
    countImages();
    QImage next = m_presenter->imageToDrawInto(current, [this] { return m_surface.dirtyDeviceRegion(); });
    if (!m_presenter->usable()) {
        showThroughBackingStore();
        return;
    }
    if (!next.isNull()) {
        m_surface.drawInto(std::move(next));
        countImages();
    } else if (m_presenter->holds(current)) {
        m_surface.lend();
        if (!m_repaint.isActive())
            m_repaint.start();
    }
}

void Form1::showThroughBackingStore()
{
    // The presenter can show nothing more: Qt's backing store shows the
    // image the surface keeps from now on, the whole window at once.
    m_presenterFailed = true;
    if (m_presenter && m_presenter->keeps(m_surface.image()))
        m_surface.keepOwnImage();
    usePresenter(nullptr);
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

std::unique_ptr<desktop::ImagePresenter> Form1::usePresenter(std::unique_ptr<desktop::ImagePresenter> presenter)
{
    std::unique_ptr<desktop::ImagePresenter> old = std::exchange(m_presenter, std::move(presenter));
    setAttribute(Qt::WA_PaintOnScreen, bool(m_presenter));
    if (m_presenter)
        m_surface.setImageFactory([presenter = m_presenter.get()](QSize size) { return presenter->newImage(size); });
    else
        m_surface.setImageFactory({});
    return old;
}

void Form1::scaleChanged()
{
    // The window's scale is known once the system has placed the window on
    // its output (on Wayland, a fractional scale comes after the window is
    // made), and changes when it moves to an output of another scale. The
    // image is made anew at the new scale, and the presenter chosen again
    // for it: a presenter suits some scales only. The old presenter goes
    // after the new image is made, since the old image may be its memory.
    std::unique_ptr<desktop::ImagePresenter> old
        = usePresenter(m_presenterFailed ? nullptr : desktop::presentImagesItself(this));
    m_surface.resize(size(), devicePixelRatioF());
    if (old && old->keeps(m_surface.image()))
        m_surface.keepOwnImage();
    old.reset();
    update();
    m_stepper.wake();
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    // Only keys that produce a character reach Form_KeyPress.
    if (const auto key = keys::keyAscii(*event))
        Form_KeyPress(*key);
    else
        QWidget::keyPressEvent(event);
}

void Form1::mouseReleaseEvent(QMouseEvent *event)
{
    // Compared in the pointer's own fractional pixels: a pointer on the last
    // column or row (1023.8 on a 1024-pixel screen) is still on the canvas,
    // though it rounds to the pixel beyond it.
    if (QRectF(rect()).contains(event->position()))
        Form_Click();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The canvas lives as long as the program; a request to close it asks
    // the same question as Esc.
    event->ignore();
    messagebox::confirmQuit();
}
