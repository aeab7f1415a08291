#pragma once

class QRect;
class QWidget;

// What the program asks of the desktop: the window manager on X11, the
// compositor on Wayland, the toolkit elsewhere. Windows say what they want
// (an intent); the backend chosen once at start-up, from the platform Qt
// runs on and what the system announces, does what that system offers.
// Every request may be refused; the program then goes on with what it got.
//
// | intent               | X11 window manager                  | Wayland compositor                    | other (Windows, macOS) |
// |----------------------|-------------------------------------|---------------------------------------|------------------------|
// | keepOutOfTaskbar     | _NET_WM_STATE_SKIP_TASKBAR and      | nothing: no taskbar protocol           | a tool window          |
// |                      | _SKIP_PAGER, renewed at every show  |                                       |                        |
// | keepFixedDialogFrame | Motif hints: move and close only    | nothing: the compositor decorates     | the toolkit's flags    |
// | bringToFront         | shown, raised, _NET_ACTIVE_WINDOW   | shown; xdg_activation_v1 with the      | the toolkit's request  |
// |                      | (source: application) with the      | user's input serial where offered;    |                        |
// |                      | user's event time                   | without it a shown window is mapped   |                        |
// |                      |                                     | anew, the one request every           |                        |
// |                      |                                     | compositor puts in front              |                        |
// | giveKeyboard         | as bringToFront, and the input      | as bringToFront                       | the toolkit's request  |
// |                      | focus moved at the user's event     |                                       |                        |
// |                      | time while the program has it       |                                       |                        |
// | showQuietly          | _NET_WM_USER_TIME 0: the window     | no activation request                 | shown inactive         |
// |                      | manager gives it no focus           |                                       |                        |
// | keepPlacement        | the position where the user left    | nothing: the compositor places        | the toolkit keeps it   |
// |                      | the window is asked for again when  | windows                               |                        |
// |                      | it is shown anew                    |                                       |                        |
// | trackPlacement       | the position read from the X server | nothing                               | nothing                |
// |                      | when the window manager did not say |                                       |                        |
// |                      | (weston's XWayland window manager)  |                                       |                        |
// | coverScreen          | a full-screen window is left to a   | a full-screen window is left to the   | sized to the screen    |
// |                      | window manager that announces       | compositor, which configures it to    |                        |
// |                      | _NET_WM_STATE_FULLSCREEN: it        | its output's new size                 |                        |
// |                      | resizes it with its monitor, and a  |                                       |                        |
// |                      | configure request from the window   |                                       |                        |
// |                      | ends the state; otherwise sized to  |                                       |                        |
// |                      | the screen                          |                                       |                        |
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
// last said (a window that just closed still counts until the system's
// word that the keyboard left it has been handled).
bool programHasKeyboard();

// Keys that reach window while it is hidden go on to next: a system may
// leave the keyboard with a window that has just gone (weston until its
// fade-out ends, mutter for a key pressed as the window hides) before it
// gives the keyboard to the one below.
void passKeysWhileHidden(QWidget *window, QWidget *next);

// Shows window again where the user last left it, where the system lets a
// program keep a position (X11).
void keepPlacement(QWidget *window);

// Keeps the toolkit's idea of where window is in step with the screen, so
// that its menus open under their titles.
void trackPlacement(QWidget *window);

// Keeps window over the whole of area, its screen's new geometry, after the
// screen changed size.
void coverScreen(QWidget *window, const QRect &area);

} // namespace desktop
