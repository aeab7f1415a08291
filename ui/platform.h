#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's ties to the operating system that tests replace: modal
// message boxes, the seconds-since-midnight clock and ending the program.
namespace ui {

enum class Buttons { Ok, YesNo };

// The values a message box returns for the button chosen.
enum class Answer { Ok = 1, Yes = 6, No = 7 };

struct MessageRequest
{
    QString text;
    QString title; // empty: the program's title
    Buttons buttons = Buttons::Ok;
};

using MessageBoxHandler = std::function<Answer(const MessageRequest &)>;
using Clock = std::function<double()>;
using ProgramEnd = std::function<void(int exitCode)>;

// Replace (or, with an empty function, restore) the real implementations.
void setMessageBoxHandler(MessageBoxHandler handler);
void setClock(Clock clock);
void setProgramEnd(ProgramEnd end);

// A modal message box without an icon; with Yes and No, Yes is the default.
Answer messageBox(const MessageRequest &request);

// Seconds since midnight, with a fraction.
double secondsSinceMidnight();

// Handles every pending event, waiting up to maxWaitMs for one to arrive
// when none is pending (0: do not wait).
void pumpEvents(int maxWaitMs = 0);

// Ends the program at once with exitCode: no further handler or step runs.
void endProgram(int exitCode = 0);

// "Sure you wanna quit?": Yes ends the program, No returns false.
bool confirmQuit();

} // namespace ui
