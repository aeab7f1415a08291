#pragma once

#include "hook/hook.h"

#include <QString>

// Modal message boxes, the quit confirmation, and ending the program.
namespace messagebox {

enum class Buttons { Ok, YesNo };

// The values a message box returns for the button chosen.
enum class Answer { Ok = 1, Yes = 6, No = 7 };

struct MessageRequest
{
    QString text;
    QString title; // empty: the program's title
    Buttons buttons = Buttons::Ok;
};

// A modal message box without an icon; with Yes and No, Yes is the default.
extern hook::Hook<Answer(const MessageRequest &)> messageBox;

// Ends the program at once with exitCode: no further handler or step runs.
extern hook::Hook<void(int exitCode)> endProgram;

// "Sure you wanna quit?": Yes ends the program, No returns false.
bool confirmQuit();

} // namespace messagebox
