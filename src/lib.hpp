#pragma once
// korvel's start: the logger, the application on the shell, the context built on a thread of
// its own, then the event loop. The setup hook checks the FFmpeg that ships with the program,
// beside the event loop.

#include "app.hpp"

namespace korvel {

// Never returns: the event loop ends the process when the window closes, and every failure
// during start-up ends it at once.
[[noreturn]] void run();

// Logs the start and starts the check of the bundled FFmpeg on a thread of its own; a failed
// check ends the process.
void on_setup(const AppHandle& app);

}  // namespace korvel
