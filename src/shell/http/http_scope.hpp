#pragma once
// Which addresses the page's HTTP requests may reach: HTTPS on the configured API host, with a
// path the grant's patterns allow. An address is read once, strictly, and the request is then
// made to exactly the address that was checked, so nothing the check did not see can reach the
// network (other ports, credentials, dot segments that leave the allowed path).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvel::shell {

// The address in its normal form (scheme and host lower-cased) when it passes; otherwise the
// refusal text. patterns are the grant's ("https://HOST/channel/*"; "*" stands for any run of
// characters); api_host is the configured host, with ":port" when it names one.
ShellResult<std::string> check_http_address(std::string_view url, std::string_view api_host,
                                            const std::vector<std::string>& patterns);

// An address the updater may fetch: HTTPS on any host, read strictly; its normal form or why not.
ShellResult<std::string> check_https_address(std::string_view url);

}  // namespace korvel::shell
