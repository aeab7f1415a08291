#pragma once

#include "bench/loopbench.h"

#include <memory>

class Form1;

namespace bench {

// The whole program from the user's side: the canvas shown as at start-up,
// the "Pattern Maker" dialog opened over it, the controls set, "Ready!"
// clicked with the mouse, and the run measured in the event loop. The same
// canvas and dialog serve every measurement, as when a user opens the
// dialog again and starts a new run.
class DialogBench
{
public:
    DialogBench();
    ~DialogBench();

    // Empty when the canvas and the dialog are up.
    const std::string &problem() const { return m_problem; }

    // Sets the controls to the settings (Form2::setSettings), clicks "Ready!"
    // and lets the run go on for `seconds`. The result names a problem when
    // the variables afterwards do not match the settings.
    LoopRun measure(const Settings &settings, double seconds);

private:
    std::unique_ptr<Form1> m_canvas;
    std::string m_problem;
};

} // namespace bench
