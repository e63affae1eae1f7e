#pragma once
// Records that GLib, GTK and WebKit log through their own facility go through korvel's logger:
// the same filter, with the log domain as the target ("Gtk", "GLib-GObject"), and the same
// writer.

#include <string>

namespace korvel::shell {

// Before anything of GLib logs; only the first call counts.
void route_glib_logs();

// A warning korvel has caused on purpose (its text begins with `prefix`) is logged at debug
// level from now on: it tells of a choice made, not of a fault.
void expect_glib_warning(std::string prefix);

}  // namespace korvel::shell
