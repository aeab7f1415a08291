#pragma once

#include <functional>

class Form1;

// How the program starts once the application object exists.

// The canvas loads (its load handler ends with `splash`, when there is one)
// and shows. While the program has the keyboard (the splash had it), the
// canvas takes it over; otherwise it shows without taking it from where the
// user went. Returns whether the canvas took the keyboard.
bool startCanvas(Form1 &canvas, const std::function<void()> &splash = {});

// The whole program: the "Pattern Maker" opened by the canvas's handlers
// (dialog/opening.h), the canvas watched for its first frames, then
// startCanvas().
void startUp(Form1 &canvas, const std::function<void()> &splash = {});
