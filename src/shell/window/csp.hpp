#pragma once
// The content security policy that goes with every page the shell serves.

#include <span>
#include <string>

#include "shell/context.hpp"

namespace korvel::shell {

// The directives in their configured order, "name sources" joined by "; ", with the script
// hashes appended to script-src in the order given. The policy names no http origin of this
// machine: the channel to the native side is the web view's message handler, and WebKit would
// send any *.localhost address to the loopback interface.
std::string content_security_policy(std::span<const CspDirective> directives,
                                    std::span<const std::string> script_hashes);

}  // namespace korvel::shell
