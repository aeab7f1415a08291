#pragma once

#include <functional>

class Form1;

// How the program starts once the application object exists: the canvas
// loads (its load handler ends with `splash`, when there is one), is shown
// and activated. With the dialog, the canvas's first activation and every
// click on it show the "Pattern Maker". The benchmark starts the same way.
void startUp(Form1 &canvas, const std::function<void()> &splash = {}, bool withDialog = true);
