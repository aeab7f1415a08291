#include "ui/messagebox.h"

#include "desktop/desktop.h"
#include "quorlith/identity.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ui {
namespace {

Answer showMessageBox(const MessageRequest &request)
{
    // Owned by the active window, so the window manager keeps it above that
    // window and gives it the focus. A window that has just hidden may still
    // be the active one for a moment (a key typed as the dialog hides goes
    // on to the canvas): then the full-screen canvas owns the box.
    QWidget *owner = QApplication::activeWindow();
    if (owner && !owner->isVisible()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto canvas = std::find_if(windows.begin(), windows.end(),
                                         [](QWidget *w) { return w->isVisible() && w->isFullScreen(); });
        owner = canvas != windows.end() ? *canvas : nullptr;
    }
    QMessageBox box(owner);
    // A message box has a title and a close button, nothing to minimise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    desktop::keepFixedDialogFrame(&box);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(request.title.isEmpty() ? QString::fromUtf8(quorlith::identity::title) : request.title);
    box.setText(request.text);
    box.setWindowModality(Qt::ApplicationModal);
    Answer answer = Answer::Ok;
    if (request.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Esc answers No.
        box.setEscapeButton(QMessageBox::No);
        answer = box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }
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

} // namespace ui
