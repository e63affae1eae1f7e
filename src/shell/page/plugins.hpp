#pragma once
// The shell's facilities for the page. The core three (application, events, window) are always
// there; the builder adds the others in its own order.

#include "shell/page/operations.hpp"

namespace korvel::shell {

Plugin app_plugin();     // version
Plugin event_plugin();   // listen, unlisten
Plugin window_plugin();  // set_theme, close
Plugin dialog_plugin();  // open: the file-open dialog
// reveal_item_in_dir, open_url; also hands links that would open a new window to the system
// when their scheme is http, https, mailto or tel.
Plugin opener_plugin();

}  // namespace korvel::shell
