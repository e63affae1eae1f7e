#include "shell/http/http_scope.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "shell/page/permissions.hpp"

namespace korvel::shell {

namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;
using Text = std::unique_ptr<char, TextFree>;

std::string part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
  return Text(raw).get();
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  });
  return text;
}

struct Parsed {
  std::string normal;  // the whole address as it will be requested
  std::string host;    // lower-cased, with ":port" when the address names one
  std::string path;
};

ShellResult<Parsed> parse_https(std::string_view text) {
  const std::string refused = fmt::format("the address {} is not a plain https address", text);
  // Control characters and blanks never belong in an address; curl would refuse some, not all.
  if (text.empty() || std::any_of(text.begin(), text.end(), [](unsigned char c) {
        return c <= 0x20 || c == 0x7f || c == '\\';
      })) {
    return std::unexpected(ShellError(refused));
  }
  Url url(curl_url());
  if (!url) return std::unexpected(ShellError("out of memory"));
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) {
    return std::unexpected(ShellError(refused));
  }
  if (lower(part(url.get(), CURLUPART_SCHEME)) != "https")
    return std::unexpected(ShellError(refused));
  if (!part(url.get(), CURLUPART_USER).empty() || !part(url.get(), CURLUPART_PASSWORD).empty() ||
      !part(url.get(), CURLUPART_OPTIONS).empty() || !part(url.get(), CURLUPART_FRAGMENT).empty()) {
    return std::unexpected(ShellError(refused));
  }
  Parsed parsed;
  parsed.host = lower(part(url.get(), CURLUPART_HOST));
  if (parsed.host.empty()) return std::unexpected(ShellError(refused));
  // The default port is the same address without it.
  if (std::string port = part(url.get(), CURLUPART_PORT); !port.empty() && port != "443") {
    parsed.host += ":" + port;
  }
  parsed.path = part(url.get(), CURLUPART_PATH);
  parsed.normal = "https://" + parsed.host + parsed.path;
  if (std::string query = part(url.get(), CURLUPART_QUERY); !query.empty()) {
    parsed.normal += "?" + query;
  }
  return parsed;
}

}  // namespace

ShellResult<std::string> check_http_address(std::string_view url, std::string_view api_host,
                                            const std::vector<std::string>& patterns) {
  auto parsed = parse_https(url);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string outside =
      fmt::format("http request not allowed: {} is outside the permitted scope", url);
  if (parsed->host != lower(std::string(api_host))) return std::unexpected(ShellError(outside));
  // A dot segment, plain or percent-encoded, could climb out of the path the scope allows on a
  // server that resolves it; no address of the channel has one.
  const std::string path = lower(parsed->path);
  for (std::string_view dot : {"/./", "/../", "%2e", "%2f", "%5c"}) {
    if (path.find(dot) != std::string::npos) return std::unexpected(ShellError(outside));
  }
  if (path.ends_with("/.") || path.ends_with("/..")) return std::unexpected(ShellError(outside));
  // The patterns are matched against the normal form: what is checked is what is sent.
  const std::string normal = parsed->normal;
  const bool allowed = std::any_of(patterns.begin(), patterns.end(),
                                   [&](const std::string& p) { return glob_match(p, normal); });
  if (!allowed) return std::unexpected(ShellError(outside));
  return normal;
}

ShellResult<std::string> check_https_address(std::string_view url) {
  auto parsed = parse_https(url);
  if (!parsed) return std::unexpected(parsed.error());
  return parsed->normal;
}

}  // namespace korvel::shell
