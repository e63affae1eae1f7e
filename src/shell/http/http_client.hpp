#pragma once
// HTTP GET over TLS with libcurl, for the page's channel requests and the updater. Certificates
// and host names are always verified; only https is spoken. A build made with KORVEL_TEST_CA
// also trusts the CA file named by the environment variable KORVEL_TEST_CA_FILE, so tests can
// run their own server; no other build reads that variable.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"

namespace korvel::shell {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string status_text;  // the reason phrase; empty where the protocol has none (HTTP/2)
  std::string url;          // the address that answered, after redirects
  HttpHeaders headers;      // in the order received, names as sent by the server
  std::string body;         // exact bytes
};

// The most body an answer may bring unless the request says otherwise: the page's requests and
// the update manifest are small texts.
inline constexpr std::uint64_t kHttpBodyLimit = 16 * 1024 * 1024;

struct HttpGet {
  std::string url;  // already checked by the caller
  HttpHeaders headers;
  bool follow_redirects = false;  // to https addresses only
  // When set, the body is handed over here chunk by chunk instead of being kept.
  std::function<void(std::optional<std::uint64_t> length)> on_start;
  std::function<void(std::string_view chunk)> on_chunk;
  std::uint64_t body_limit = kHttpBodyLimit;  // in bytes, kept or handed over
};

inline constexpr std::string_view kRequestCancelled = "Request cancelled";

// Runs on the calling thread until the response has arrived, failed or was cancelled (cancel
// set from any thread; the error is then kRequestCancelled). on_start runs once, before the
// first chunk, for 2xx answers only, with the length when the server gives one. An answer whose
// body is, or is announced to be, larger than body_limit fails with body_limit_error(): the
// transfer ends as soon as that is known, and nothing more of it is kept or handed over.
ShellResult<HttpResponse> http_get(const HttpGet& request,
                                   const std::atomic<bool>* cancel = nullptr);

// "the answer from URL is larger than N MiB and was refused"
std::string body_limit_error(std::string_view url, std::uint64_t limit);

// The value of the first header of that name, names compared without regard to case.
std::optional<std::string_view> header_value(const HttpHeaders& headers, std::string_view name);

}  // namespace korvel::shell
