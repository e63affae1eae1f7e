#pragma once
// Every touch of GTK and WebKit happens on the main thread. dispatch() is the one way there
// from any other thread.

#include <functional>

namespace korvel::shell {

// Runs fn on the main thread at a later turn of its loop; callable from any thread. fn is
// destroyed there too, once it has run (or with the loop, when it never does).
void dispatch(std::function<void()> fn);

}  // namespace korvel::shell
