#include "ui/platform.h"

#include "quorlith/identity.h"
#include "ui/windowmanager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTime>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace ui {
namespace {

MessageBoxHandler &messageBoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

Clock &clock()
{
    static Clock instance;
    return instance;
}

ProgramEnd &programEnd()
{
    static ProgramEnd instance;
    return instance;
}

Answer showRealMessageBox(const MessageRequest &request)
{
    // Owned by the active window, so the window manager keeps it above that
    // window and gives it the focus.
    QWidget *owner = QApplication::activeWindow();
    QMessageBox box(owner);
    // A message box has a title and a close button, nothing to minimise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    keepFixedDialogFrame(&box);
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
    // Hand the focus back: some window managers do not return it to a
    // window kept out of the taskbar, such as the canvas.
    if (owner && owner->isVisible())
        activate(owner);
    return answer;
}

} // namespace

void setMessageBoxHandler(MessageBoxHandler handler) { messageBoxHandler() = std::move(handler); }
void setClock(Clock clockFunction) { clock() = std::move(clockFunction); }
void setProgramEnd(ProgramEnd end) { programEnd() = std::move(end); }

Answer messageBox(const MessageRequest &request)
{
    if (const auto &handler = messageBoxHandler())
        return handler(request);
    return showRealMessageBox(request);
}

double secondsSinceMidnight()
{
    if (const auto &replaced = clock())
        return replaced();
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void pumpEvents(int maxWaitMs)
{
    QApplication::processEvents(QEventLoop::AllEvents);
    if (maxWaitMs <= 0)
        return;
    // Sleep in the event dispatcher until an event arrives or the timer
    // wakes it, so waiting keeps no processor core busy.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxWaitMs);
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void endProgram(int exitCode)
{
    if (const auto &replaced = programEnd()) {
        replaced(exitCode);
        return;
    }
    // At once: no event, timer or destructor may run another handler.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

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
