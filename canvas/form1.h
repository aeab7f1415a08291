#pragma once

#include "engine/pattern.h"
#include "run/stepper.h"
#include "surface/canvassurface.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace desktop {
class ImagePresenter;
}
class Form2;

// The canvas: a borderless window over the whole primary screen that the
// pattern is drawn on. It owns the pattern variables and the run.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // True once the canvas has been activated for the first time (or shown
    // without the activation, shownWithoutActivation).
    bool firstTime = false;

    // What the activate and click handlers do, which belongs to the Pattern
    // Maker they open (the canvas does not know it): the dialog's side sets
    // them (dialog/opening.h).
    struct Handlers
    {
        std::function<void()> activate;
        std::function<void()> click;
        std::function<void()> shownWithoutActivation;
    };
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // Sizes the window to the screen and computes the centre. Runs once,
    // before the window is first shown.
    void Form_Load();
    // Each time the canvas becomes the active window.
    void Form_Activate();
    // A mouse click on the canvas.
    void Form_Click();
    // The canvas was shown without the keyboard: the activation that would
    // run Form_Activate does not come.
    void shownWithoutActivation();
    // A character key; KeyAscii is its character code. Esc asks to quit.
    void Form_KeyPress(int KeyAscii);

    // Starts a new run, replacing any run in progress at once. Returns to the
    // event loop, where the stepper carries the run on.
    void Main();

    // The pattern variables: what "Ready!" wrote, and the run's state since.
    const engine::PatternVariables &variables() const { return m_variables; }
    // "Ready!" of the Pattern Maker (Form2) writes the pattern variables, and
    // nothing else does: only Form2 can make the pass this takes. The canvas
    // itself sets the centre, and its run's steps advance the rest.
    class ReadyPass
    {
        friend class Form2;
        ReadyPass() = default;
    };
    engine::PatternVariables &variablesForReady(ReadyPass) { return m_variables; }

    // Makes the canvas the active window with the keyboard, so Esc reaches
    // it without a click (when the dialog hides or closes).
    void takeKeyboard();

    // The canvas's pen width in pixels.
    void setPenWidth(int pixels);
    int penWidth() const { return m_surface.penWidth(); }

    // What Form_Load runs last: the splash sequence.
    void setSplashSequence(std::function<void()> splash) { m_splash = std::move(splash); }

    // The centre coordinate, in twips, of an extent of extentTwips: half of
    // it, rounded half to even.
    static double centreOf(double extentTwips);
    // The 16-bit value nearest to a centre coordinate (CenterX, CenterY).
    static std::int16_t centre16(double twips);

    // The screen centre a run is drawn around, in twips; equal to
    // (CenterX, CenterY) unless the screen is too large for 16 bits.
    QPointF screenCentre() const { return m_screenCentre; }

    const surface::CanvasSurface &surface() const { return m_surface; }
    // Images as large as the window: the surface's and the buffers a
    // presenter hands the window system, which the surface's image may be
    // one of (on X11 the surface's image is what the server reads, and
    // there are no buffers). The most since the last Main(), after its
    // first frame (a new canvas draws into an image of its own until its
    // buffers are made).
    int fullScreenImages() const;
    int mostFullScreenImages() const { return std::max(m_mostImages, fullScreenImages()); }
    // The buffers the presenter keeps.
    int presenterBuffers() const;
    const run::Stepper &stepper() const { return m_stepper; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QPaintEngine *paintEngine() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followScreen(QScreen *screen);
    void resetSurface();
    void repaintDirty();
    void showThroughBackingStore();
    // Where the presenter's buffers can be the surface's image: after a put
    // the surface draws into a buffer the window system does not hold, or
    // logs what it draws until one is given back.
    void followPresenterImages();
    void countImages();
    // Shows the surface's image through presenter, or through Qt's backing
    // store when it is null; returns the presenter it replaces.
    std::unique_ptr<desktop::ImagePresenter> usePresenter(std::unique_ptr<desktop::ImagePresenter> presenter);
    void scaleChanged();
    // No later step of the run can change what the canvas shows.
    bool pictureFinished();

    engine::PatternVariables m_variables;
    surface::CanvasSurface m_surface;
    run::Stepper m_stepper;
    QTimer m_repaint;
    QPointF m_screenCentre;
    Handlers m_handlers;
    std::function<void()> m_splash;
    QMetaObject::Connection m_screenConnection;
    // Shows the surface's image without Qt's backing store (X11, Wayland);
    // null where the backing store shows it.
    std::unique_ptr<desktop::ImagePresenter> m_presenter;
    // A presenter could show nothing more: the backing store shows the
    // image for good.
    bool m_presenterFailed = false;
    // The surface's writes() when the stepper last asked pictureFinished().
    std::uint64_t m_writesSeen = 0;
    int m_mostImages = 0;
    bool m_countImages = false;
};
