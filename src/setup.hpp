#pragma once
// The setup hook, which the shell calls once the window exists: it logs the start and checks
// the FFmpeg that ships with the program, beside the event loop, while the program's commands
// wait for it.

#include "app.hpp"
#include "dispatch.hpp"

namespace korvel {

// Logs the start and starts the check of the bundled FFmpeg on a thread of its own. The
// dispatcher, which holds the calls it is given until then, is opened once the check has passed
// (at once when there is no FFmpeg to check); a failed check ends the process instead, with no
// held call answered.
void on_setup(const AppHandle& app, Dispatcher& dispatcher);

}  // namespace korvel
