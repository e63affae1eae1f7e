#pragma once
// Records that GLib, GTK and WebKit log through their own facility go through korvel's logger:
// the same filter, with the log domain as the target ("Gtk", "GLib-GObject"), and the same
// writer.

namespace korvel::shell {

// Before anything of GLib logs; only the first call counts.
void route_glib_logs();

}  // namespace korvel::shell
