/*
 * Keeps the page's HTTP requests between calls: fetch checks a request and stores it under a new
 * id, fetch_send runs it on a pool thread, and the answer's body then waits under a second id
 * until fetch_read_body takes it or fetch_cancel_body drops it. All five operations share one
 * HttpTable, whose maps and id counter are touched only under its mutex. Request ids and body ids
 * come from one counter, so an id names at most one of the two.
 */
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "json_text.hpp"
#include "shell/http/http_client.hpp"
#include "shell/http/http_scope.hpp"
#include "shell/http/plugin_http.hpp"

namespace korvel::shell {

namespace {

struct Request {
  HttpGet get;
  // Atomic because fetch_cancel sets it on the calling thread while http_get reads it on a pool
  // thread.
  std::atomic<bool> cancel{false};
  // Read and set only under the table's mutex; it makes a second fetch_send for the same id fail
  // and tells fetch_cancel whether to drop the entry.
  bool sent = false;
};

// Requests and received bodies by id; shared by the main thread and the transfers.
struct HttpTable {
  std::mutex mutex;
  long long next = 1;
  std::map<long long, std::shared_ptr<Request>> requests;
  std::map<long long, std::string> bodies;
  // Transfers run here, off the main thread; never destroyed, as the process ends without
  // waiting for them.
  asio::thread_pool* pool = new asio::thread_pool(2);
};

// False on CR, LF or NUL: a line break in a header name or value would end the header line early
// and let the rest be read as another header.
bool clean_header_text(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// Missing and non-integer values such as 1.5 or "1" fail with the invalid-arguments texts.
ShellResult<long long> rid_of(const OperationCall& call) {
  auto it = call.args.find("rid");
  if (it == call.args.end()) return std::unexpected(call.missing("rid"));
  if (!it->is_number_integer()) return std::unexpected(call.invalid("rid", "expected an integer"));
  return it->get<long long>();
}

// Accepts only a body-less GET to an address check_http_address allows for this host and the
// grant's scope; the stored URL is that check's normal form, so what is sent is what was checked.
ShellResult<HttpGet> read_request(const OperationCall& call) {
  auto config = call.args.find("clientConfig");
  if (config == call.args.end()) return std::unexpected(call.missing("clientConfig"));
  if (!config->is_object())
    return std::unexpected(call.invalid("clientConfig", "expected an object"));
  if (auto method = config->find("method"); method != config->end() && !method->is_null()) {
    std::string name = method->is_string() ? method->get<std::string>() : std::string();
    // ASCII upper-casing, so "get" and "Get" pass; a method that is not a string becomes empty and
    // is refused.
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (name != "GET")
      return std::unexpected(ShellError("http request not allowed: only GET is supported"));
  }
  if (auto data = config->find("data"); data != config->end() && !data->is_null()) {
    return std::unexpected(ShellError("http request not allowed: a GET request carries no body"));
  }
  auto url = config->find("url");
  if (url == config->end() || !url->is_string()) {
    return std::unexpected(call.invalid("clientConfig", "expected \"url\" to be a string"));
  }
  auto address =
      check_http_address(url->get<std::string>(), call.shell.config->api_host, call.grant.scope);
  if (!address) return std::unexpected(address.error());

  HttpGet get;
  get.url = std::move(*address);
  if (auto headers = config->find("headers"); headers != config->end() && !headers->is_null()) {
    const std::string reason = "expected \"headers\" to be a list of [name, value] texts";
    if (!headers->is_array()) return std::unexpected(call.invalid("clientConfig", reason));
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return std::unexpected(call.invalid("clientConfig", reason));
      }
      std::string name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
      // An empty name, or one with a colon or a space, could not be sent as a single header name.
      if (name.empty() || name.find(':') != std::string::npos ||
          name.find(' ') != std::string::npos || !clean_header_text(name) ||
          !clean_header_text(value)) {
        return std::unexpected(
            ShellError(fmt::format("http request not allowed: bad header \"{}\"", name)));
      }
      get.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  return get;
}

// [byte, ...] written straight as text: a JSON value per byte would take sixteen times the
// body's size before the text.
std::string byte_array_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 + 2);
  text += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ',';
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Digits go out without leading zeros: 205 gives '2', '0', '5' and 7 gives only '7', so bytes
    // 7 and 205 become "[7,205]"; an empty body gives "[]".
    if (byte >= 100) text += static_cast<char>('0' + byte / 100);
    if (byte >= 10) text += static_cast<char>('0' + byte / 10 % 10);
    text += static_cast<char>('0' + byte % 10);
  }
  text += ']';
  return text;
}

nlohmann::json response_json(const HttpResponse& response, long long body_rid) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : response.headers) headers.push_back({name, value});
  return {{"status", response.status},
          {"statusText", response.status_text},
          {"url", response.url},
          {"headers", std::move(headers)},
          {"rid", body_rid}};
}

Plugin make_plugin(std::shared_ptr<HttpTable> table) {
  auto fetch = [table](const OperationCall& call) {
    auto get = read_request(call);
    if (!get) return call.fail(get.error());
    auto request = std::make_shared<Request>();
    request->get = std::move(*get);
    long long rid = 0;
    {
      std::lock_guard lock(table->mutex);
      rid = table->next++;
      table->requests.emplace(rid, std::move(request));
    }
    call.resolve(rid);
  };

  auto send = [table](const OperationCall& call) {
    auto rid = rid_of(call);
    if (!rid) return call.fail(rid.error());
    std::shared_ptr<Request> request;
    {
      std::lock_guard lock(table->mutex);
      auto it = table->requests.find(*rid);
      // Only an entry not yet sent is taken; a second fetch_send, an unknown id, or one cancelled
      // before sending all fail with the same text.
      if (it != table->requests.end() && !it->second->sent) {
        request = it->second;
        request->sent = true;
      }
    }
    if (!request) return call.fail(ShellError(fmt::format("no request {} waits to be sent", *rid)));
    // The reply is copied into the task because the call ends when this lambda returns; the answer
    // comes later from the pool thread.
    asio::post(*table->pool, [table, request, rid = *rid, reply = call.reply] {
      auto response = http_get(request->get, &request->cancel);
      std::lock_guard lock(table->mutex);
      // The entry goes before the answer does, so a later fetch_cancel of this id finds nothing
      // and still answers null.
      table->requests.erase(rid);
      if (!response) {
        reply->reject(json_string(response.error().message()));
        return;
      }
      // A fresh id from the shared counter, taken under the lock; a failed transfer stores no
      // body.
      const long long body_rid = table->next++;
      table->bodies.emplace(body_rid, std::move(response->body));
      reply->resolve(compact_json(response_json(*response, body_rid)));
    });
  };

  auto read_body = [table](const OperationCall& call) {
    auto rid = rid_of(call);
    if (!rid) return call.fail(rid.error());
    std::string body;
    {
      std::lock_guard lock(table->mutex);
      auto it = table->bodies.find(*rid);
      if (it == table->bodies.end()) {
        return call.fail(ShellError(fmt::format("no response body {}", *rid)));
      }
      // Moved out and erased, so each body can be read once; a second read fails as unknown.
      body = std::move(it->second);
      table->bodies.erase(it);
    }
    call.reply->resolve(byte_array_text(body));
  };

  auto cancel = [table](const OperationCall& call) {
    auto rid = rid_of(call);
    if (!rid) return call.fail(rid.error());
    std::lock_guard lock(table->mutex);
    if (auto it = table->requests.find(*rid); it != table->requests.end()) {
      // A transfer in flight stays in the table; its pool thread removes it when http_get returns
      // with the cancellation error.
      it->second->cancel = true;
      // One never sent has nothing to end; it is simply gone.
      if (!it->second->sent) table->requests.erase(it);
    }
    call.resolve_null();
  };

  auto cancel_body = [table](const OperationCall& call) {
    auto rid = rid_of(call);
    if (!rid) return call.fail(rid.error());
    {
      std::lock_guard lock(table->mutex);
      table->bodies.erase(*rid);
    }
    call.resolve_null();
  };

  return {"http",
          {{"fetch", fetch},
           {"fetch_send", send},
           {"fetch_read_body", read_body},
           {"fetch_cancel", cancel},
           {"fetch_cancel_body", cancel_body}},
          {}};
}

}  // namespace

Plugin http_plugin() {
  return make_plugin(std::make_shared<HttpTable>());
}

}  // namespace korvel::shell
