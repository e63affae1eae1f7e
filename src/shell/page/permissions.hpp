#pragma once
// The permission list: the shell refuses every operation of its own that the page calls unless
// a grant names it for the calling window and kind of page. Operations that reach an address
// are further held to the grant's address patterns.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "shell/context.hpp"

namespace korvel::shell {

struct Caller {
  std::string_view window;  // the label of the calling window
  bool own_page = false;    // the page is served from the program's own origin
};

class PermissionList {
 public:
  explicit PermissionList(std::vector<Permission> grants) : grants_(std::move(grants)) {}

  // The grant that lets caller run operation, or the refusal text the page sees.
  ShellResult<const Permission*> authorize(std::string_view operation, const Caller& caller) const;

 private:
  std::vector<Permission> grants_;
};

// Passes when address matches one of the grant's patterns (a grant without patterns has no
// address scope); otherwise the refusal text.
ShellResult<void> check_scope(const Permission& grant, std::string_view address);

// Matches text against a pattern in which "*" stands for any run of characters, "/" included;
// every other character matches only itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace korvel::shell
