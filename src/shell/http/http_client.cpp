/*
 * Performs one HTTPS GET with libcurl, refusing bodies over the caller's limit and honouring a
 * cancel flag. http_get sets up an easy handle and a Transfer that the header, body and progress
 * callbacks all reach through their user pointer. The callbacks keep the latest response's
 * headers, stream 2xx bodies to on_chunk after a single on_start, and buffer other bodies. A
 * cancel or a size refusal ends the transfer from inside a callback, and the flags left in
 * Transfer decide the error reported after curl_easy_perform returns.
 */
#include "shell/http/http_client.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace korvel::shell {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves nothing for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Header names are folded only for ASCII letters ('A' | 0x20 is 'a'); every other byte must match
// exactly.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto fold = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
           };
           return fold(x) == fold(y);
         });
}

// Header lines arrive with their CR LF, which is why the line-end characters are trimmed only from
// the back.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The state for one call lives on http_get's stack, and libcurl hands its address to every
// callback, so it must outlive curl_easy_perform.
struct Transfer {
  const HttpGet* request = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  CURL* easy = nullptr;
  HttpResponse response;
  bool started = false;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> length;
  bool too_large = false;

  bool cancelled() const { return cancel != nullptr && cancel->load(); }

  std::optional<std::uint64_t> announced_length() const {
    curl_off_t announced = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced < 0) return std::nullopt;
    return static_cast<std::uint64_t>(announced);
  }

  // Runs on_start at most once, either on the first streamed chunk or, for an empty 2xx body,
  // after the transfer.
  void start() {
    if (started) return;
    started = true;
    length = announced_length();
    if (request->on_start) request->on_start(length);
  }

  long status() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
};

// One header line; a status line starts the headers of a new response (after a redirect or a
// "100 Continue"), so only the last response's headers are kept.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // "HTTP/1.1 404 Not Found\r\n" gives the status text "Not Found"; "HTTP/2 200\r\n" has no second
  // space and gives an empty text.
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();
    std::string_view rest = trim(line);
    std::size_t first = rest.find(' ');
    std::size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
    transfer->response.status_text = second == std::string_view::npos
                                         ? std::string()
                                         : std::string(trim(rest.substr(second + 1)));
    return size * count;
  }
  std::size_t colon = line.find(':');
  // Lines without a colon, such as the blank line that ends the headers, and lines with an empty
  // name are skipped.
  if (colon != std::string_view::npos && colon > 0) {
    transfer->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                            std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // Returning fewer bytes than were offered makes libcurl abort the transfer with a write error;
  // http_get then reads the flags to tell why.
  if (transfer->cancelled()) return 0;  // ends the transfer
  const std::string_view chunk(data, size * count);
  const std::uint64_t limit = transfer->request->body_limit;
  const std::optional<std::uint64_t> announced = transfer->announced_length();
  // limit minus min(limit, received) is the room left without unsigned wrap-around: with a limit
  // of 100 and 90 bytes received, a 20-byte chunk exceeds the 10 left.
  if (chunk.size() > limit - std::min(limit, transfer->received) ||
      (announced && *announced > limit)) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->received += chunk.size();
  const long status = transfer->status();
  // Only a 2xx body streams; an error page goes into response.body so the caller can read it.
  if (transfer->request->on_chunk && status >= 200 && status <= 299) {
    transfer->start();
    transfer->request->on_chunk(chunk);
  } else {
    transfer->response.body.append(chunk);
  }
  return size * count;
}

// A nonzero return aborts the transfer. libcurl calls this callback while no data moves as well,
// so a cancel is seen even on a stalled connection.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancelled() ? 1 : 0;
}

void global_init() {
  static std::once_flag once;
  // curl_global_init must not run concurrently, so every call goes through this once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

ShellResult<HttpResponse> http_get(const HttpGet& request, const std::atomic<bool>* cancel) {
  global_init();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return std::unexpected(ShellError("the HTTP client could not start"));
  Transfer transfer;
  transfer.request = &request;
  transfer.cancel = cancel;
  transfer.easy = easy.get();

  std::unique_ptr<curl_slist, ListFree> headers;
  for (const auto& [name, value] : request.headers) {
    // libcurl sends "Name;" as a header with an empty value, whereas "Name:" with nothing after it
    // would drop the header.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return std::unexpected(ShellError("out of memory"));
    // For a non-empty list, append returns the same head, so releasing first keeps reset from
    // freeing that list. On failure the old list stays owned and is freed.
    headers.release();
    headers.reset(grown);
  }

  char error[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  // Only https is allowed, with peer and host verification on, and followed redirects are held to
  // https too.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef KORVEL_TEST_CA
  if (const char* ca = std::getenv("KORVEL_TEST_CA_FILE"); ca != nullptr && *ca != '\0') {
    curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  }
#endif
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals, which threaded use of the process requires.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // A rate below 1 byte per second for kStallSeconds aborts the transfer.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Korvel/" KORVEL_VERSION);
  if (request.follow_redirects) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  // Refuses an announced length over the limit before any of the body arrives.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));

  // A cancel set before the start skips the connection, and a cancel seen after perform wins over
  // whatever code curl returned.
  if (transfer.cancelled()) return std::unexpected(ShellError(std::string(kRequestCancelled)));
  const CURLcode code = curl_easy_perform(e);
  if (transfer.cancelled()) return std::unexpected(ShellError(std::string(kRequestCancelled)));
  // The body callback's refusal and curl's own maximum-size refusal both read as the same limit
  // error.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(ShellError(body_limit_error(request.url, request.body_limit)));
  }
  if (code != CURLE_OK) {
    const char* detail = error[0] != '\0' ? error : curl_easy_strerror(code);
    if (code == CURLE_PARTIAL_FILE) {
      return std::unexpected(ShellError(
          fmt::format("the transfer was cut short after {} bytes: {}", transfer.received, detail)));
    }
    return std::unexpected(ShellError(fmt::format("{} failed: {}", request.url, detail)));
  }
  transfer.response.status = transfer.status();
  char* effective = nullptr;
  curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);
  transfer.response.url = effective != nullptr ? effective : request.url;
  if (request.on_chunk && transfer.response.status >= 200 && transfer.response.status <= 299) {
    transfer.start();  // an empty body still starts and ends
    // A stream that ends short of its announced length, for example 600 of 1000 bytes, fails even
    // though curl reported success.
    if (transfer.length && *transfer.length != transfer.received) {
      return std::unexpected(
          ShellError(fmt::format("the transfer was cut short: {} of {} bytes arrived",
                                 transfer.received, *transfer.length)));
    }
  }
  return std::move(transfer.response);
}

std::string body_limit_error(std::string_view url, std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // 10485760 reads as "10 MiB" and 1000000 as "1000000 bytes".
  const std::string size =
      limit % kMiB == 0 ? fmt::format("{} MiB", limit / kMiB) : fmt::format("{} bytes", limit);
  return fmt::format("the answer from {} is larger than {} and was refused", url, size);
}

std::optional<std::string_view> header_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The first match wins, and names compare without regard to ASCII case.
    if (same_name(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

}  // namespace korvel::shell
