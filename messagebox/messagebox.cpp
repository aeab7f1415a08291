#include "messagebox/messagebox.h"

#include "desktop/desktop.h"
#include "quorlith/identity.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace messagebox {
namespace {

// Holds back the user's input to every window of the program but one (the
// open message box) while it lives, as a modal box does.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget *open)
        : m_open(open)
    {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu: break;
        case QEvent::Close:
            // The window manager's close button on another window.
            if (event->spontaneous())
                break;
            return false;
        default: return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        return widget->window() != m_open;
    }

private:
    QWidget *m_open;
};

// The window a box belongs to: the active one, so the window manager keeps
// the box above it and gives it the focus. A window that has just hidden may
// still be the active one for a moment (a key typed as the dialog hides goes
// on to the canvas), and while the keyboard is elsewhere none is: then the
// full-screen canvas owns the box.
QWidget *boxOwner()
{
    QWidget *owner = QApplication::activeWindow();
    if (owner && owner->isVisible())
        return owner;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto canvas
        = std::find_if(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible() && w->isFullScreen(); });
    return canvas != windows.end() ? *canvas : nullptr;
}

Answer showMessageBox(const MessageRequest &request)
{
    QWidget *owner = boxOwner();
    QMessageBox box(owner);
    // A message box has a title and a close button, nothing to minimise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    desktop::keepFixedDialogFrame(&box);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(request.title.isEmpty() ? QString::fromUtf8(quorlith::identity::title) : request.title);
    box.setText(request.text);
    if (request.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Esc answers No.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    // Modal: until it closes, the program's other windows take no input and
    // no step runs (the loop below is deeper than the run's). The program
    // holds the input back itself; the window system learns that the box is
    // modal the way it takes best (desktop::markModal).
    desktop::markModal(&box);
    {
        const InputHold hold(&box);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        loop.exec(QEventLoop::DialogExec);
    }
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    const Answer answer = request.buttons == Buttons::Ok ? Answer::Ok
        : chosen == QMessageBox::Yes                     ? Answer::Yes
                                                         : Answer::No;
    // The keyboard goes back to the owner in answer to the key or click that
    // closed the box: some window managers do not return it to a window
    // kept out of the taskbar, such as the canvas.
    if (owner && owner->isVisible())
        desktop::giveKeyboard(owner);
    return answer;
}

void endProgramNow(int exitCode)
{
    // At once: no event, timer or destructor may run another handler.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

hook::Hook<Answer(const MessageRequest &)> messageBox(showMessageBox);
hook::Hook<void(int)> endProgram(endProgramNow);

bool confirmQuit()
{
    const Answer answer = messageBox({QStringLiteral("Sure you wanna quit?"), QStringLiteral("Exit"), Buttons::YesNo});
    if (answer == Answer::Yes) {
        endProgram(0);
        return true;
    }
    return false;
}

} // namespace messagebox
