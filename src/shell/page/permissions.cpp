/*
 * Decides whether a page may run one of the shell's own operations, and whether an address falls
 * inside a grant's patterns. authorize walks the grants in order and returns the first one that
 * names the operation and the calling window and also fits the kind of page. check_scope is
 * applied afterwards by operations that reach an address, and it tries glob_match with each of the
 * grant's patterns.
 */
#include "shell/page/permissions.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace korvel::shell {

ShellResult<const Permission*> PermissionList::authorize(std::string_view operation,
                                                         const Caller& caller) const {
  bool named = false;
  for (const Permission& grant : grants_) {
    if (grant.operation != operation) continue;
    if (std::find(grant.windows.begin(), grant.windows.end(), caller.window) ==
        grant.windows.end()) {
      continue;
    }
    // A grant for this window that turns away remote content still changes the refusal text, so
    // the page learns that only its origin stood in the way.
    named = true;
    if (caller.own_page || grant.remote) return &grant;
  }
  if (named)
    return std::unexpected(
        ShellError(fmt::format("{} not allowed from remote content", operation)));
  return std::unexpected(
      ShellError(fmt::format("{} not allowed on window \"{}\"", operation, caller.window)));
}

ShellResult<void> check_scope(const Permission& grant, std::string_view address) {
  if (grant.scope.empty()) return {};
  for (const std::string& pattern : grant.scope) {
    if (glob_match(pattern, address)) return {};
  }
  return std::unexpected(ShellError(
      fmt::format("{} not allowed: {} is outside the permitted scope", grant.operation, address)));
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Classic backtracking over the last star: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  // star is where the last '*' was seen, and resume is the text position that star currently
  // covers up to. For pattern "a*c" on "abbc", the star first takes nothing, the mismatch at 'b'
  // makes it take "b", then "bb", and then 'c' matches.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvel::shell
