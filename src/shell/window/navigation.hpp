#pragma once
// Where the main window's view may go. The view shows the app's one page for the whole run: the
// only load is the window's own (at start, and again when the page's web process has ended).
// Anything else that would navigate it (a link, a script setting the address, about:blank, a
// form, a link or a file dropped on the view, even one to the page itself) would replace the page
// and everything the user holds in it, and is refused. A link meant for a new window goes to the
// system instead.

#include <string_view>

namespace korvel::shell {

enum class NavigationVerdict {
  kLoad,         // the window's own load of its page
  kRefuse,       // the view stays as it is
  kOpenOutside,  // refused here; the opener may hand it to the system
};

struct NavigationRequest {
  std::string_view address;
  // Target "_blank", window.open, or a link clicked with Ctrl or Shift held.
  bool new_window = false;
  // The page the window itself is loading, until that load has been let through; empty when
  // none is under way.
  std::string_view awaited_load;
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace korvel::shell
