#pragma once

#include <functional>

class Form1;

// How the program starts once the application object exists.

// The canvas loads (its load handler ends with `splash`, when there is one)
// and shows. While the program has the keyboard (the splash had it), the
// canvas takes it over; otherwise it shows without taking it from where the
// user went. Returns whether the canvas took the keyboard.
bool startCanvas(Form1 &canvas, const std::function<void()> &splash = {});

// The whole program: the "Pattern Maker" wired to the canvas (its first
// activation and every click on it show the dialog, which stays in front of
// it), then startCanvas(). When the canvas did not take the keyboard, the
// dialog opens as soon as the canvas is on screen.
void startUp(Form1 &canvas, const std::function<void()> &splash = {});
