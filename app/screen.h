#pragma once

class QScreen;

// The primary screen if it is a real one: with every output switched off
// or unplugged the toolkit stands in a placeholder of no size.
QScreen *usableScreen();

// Returns once a usable screen exists, handling events in the meantime, so
// the program's windows appear on the first screen that does.
void waitForScreen();
