#pragma once

#include <functional>

class QRect;
class QWidget;

// What the program asks of the desktop: the window manager on X11, the
// compositor on Wayland, the toolkit elsewhere. Windows say what they want
// (an intent); the backend chosen once at start-up, from the platform Qt
// runs on and what the system announces, does what that system offers.
// Every request may be refused; the program then goes on with what it got.
//
// README.md beside this file holds the table: intent x backend, what is
// done and why.
//
// "The user's event" is the latest key press or mouse button of the user in
// one of the program's windows: the program takes the keyboard only in
// answer to it, or when the splash ends while the program has the keyboard.
namespace desktop {

// Chooses the backend; once, after the QApplication exists.
void start();

// Keeps a top-level window out of the taskbar and the pager.
void keepOutOfTaskbar(QWidget *window);

// Asks for a fixed dialog frame: a title bar with a close button and no
// minimise or maximise button.
void keepFixedDialogFrame(QWidget *window);

// Makes window belong to owner without being a part of it (owner may close
// first): the system keeps window over owner, and over a full-screen owner
// (WM_TRANSIENT_FOR, xdg_toplevel's parent). Read as window shows.
void belongTo(QWidget *window, QWidget *owner);

// Tells the system that window is the program's splash: a frameless window
// of the splash type that belongs to no other window; before it is shown.
void markSplash(QWidget *window);

// Keeps window, shown in the full-screen state, over its whole screen
// where the system maps it in that state elsewhere.
void keepFullScreen(QWidget *window);

// Tells the system that window, a box the program holds every other
// window's input for, is modal to the program; before it is shown.
void markModal(QWidget *window);

// Shows window in front of the program's other windows, active, in answer
// to the user's latest action in the program (a click on the canvas, a
// menu command).
void bringToFront(QWidget *window);

// Gives window the keyboard in answer to the user's latest action in the
// program (the key or click that hides the window that had it).
void giveKeyboard(QWidget *window);

// Shows window without taking the keyboard from wherever the user is.
void showQuietly(QWidget *window);

// True while one of the program's windows has the keyboard, as the system
// last said: a window that just closed still counts until the system's word
// that the keyboard left it has been handled, unless the system already
// tells that another program has it (X11).
bool programHasKeyboard();

// Runs action once if the system, asked to activate window as it shows it,
// tells that it will not: a window manager that prevents focus stealing
// marks such a window as asking for the user's attention instead (X11).
// Watched until window is first activated or hidden.
void whenActivationRefused(QWidget *window, std::function<void()> action);

// Keys that reach window while it is hidden go on to next, and the control
// that had the focus when window hid has it again when window shows: a
// system may leave the keyboard with a window that has just gone, or
// activate a hidden one.
void passKeysWhileHidden(QWidget *window, QWidget *next);

// Shows window again where the user last left it, where the system lets a
// program keep a position (X11).
void keepPlacement(QWidget *window);

// Keeps the toolkit's idea of where window is in step with the screen, so
// that its menus open under their titles.
void trackPlacement(QWidget *window);

// Makes afterFirstFrames wait for window's first frames; called before
// window is first shown.
void watchFirstFrames(QWidget *window);

// Runs action once the system has window's first frames, so that a window
// the action shows stacks above it: at once for a window not watched or
// whose frames are in. Of the actions asked for before then, the latest
// runs.
void afterFirstFrames(QWidget *window, std::function<void()> action);

// Keeps window over the whole of area, its screen's new geometry, after the
// screen changed size.
void coverScreen(QWidget *window, const QRect &area);

} // namespace desktop
