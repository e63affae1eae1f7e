/*
 * Decides in order: new-window requests go outside; otherwise only the awaited load is loaded;
 * everything else is refused.
 */
#include "shell/window/navigation.hpp"

namespace korvel::shell {

NavigationVerdict decide_navigation(const NavigationRequest& request) {
  if (request.new_window) return NavigationVerdict::kOpenOutside;
  // An empty awaited load means no load is under way, so the emptiness check keeps an empty
  // address from matching it.
  if (!request.awaited_load.empty() && request.address == request.awaited_load) {
    return NavigationVerdict::kLoad;
  }
  return NavigationVerdict::kRefuse;
}

}  // namespace korvel::shell
