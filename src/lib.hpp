#pragma once
// korvel's start: the logger, the application on the shell, the context built on a thread of
// its own, then the event loop, with the setup hook of setup.hpp.

namespace korvel {

// Never returns: the event loop ends the process when the window closes, and every failure
// during start-up ends it at once.
[[noreturn]] void run();

}  // namespace korvel
