/*
 * Builds the policy text in one pass over the directives.
 */
#include "shell/window/csp.hpp"

namespace korvel::shell {

std::string content_security_policy(std::span<const CspDirective> directives,
                                    std::span<const std::string> script_hashes) {
  std::string policy;
  for (const CspDirective& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    policy += ' ';
    policy += directive.sources;
    // Hashes go only after script-src: the directives default-src 'self' and script-src 'self'
    // with hash h give "default-src 'self'; script-src 'self' h".
    if (directive.name == "script-src") {
      for (const std::string& hash : script_hashes) {
        policy += ' ';
        policy += hash;
      }
    }
  }
  return policy;
}

}  // namespace korvel::shell
