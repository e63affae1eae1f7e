// korvel-invoke: runs korvel's command dispatcher without a window.
//
// Reads calls from standard input, one JSON object per line: {"cmd": NAME, "args": {...}}.
// Calls run one after another and share one list of trusted paths. For each call it prints,
// one JSON line each, every event as {"event": NAME, "payload": ...} and then the answer as
// {"ok": VALUE} or {"err": VALUE}. It always exits 0.
//
// With KORVEL_INVOKE_EVENT_ACK set (to anything), each event, once printed, waits for one line
// on standard input before the command goes on: a test can change the files between one
// file's progress event and the start of the next (the write command starts a waiting file
// only after the previous one's event).

#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "dispatch.hpp"
#include "json_text.hpp"
#include "paths.hpp"
#include "runtime.hpp"

namespace {

using Json = nlohmann::ordered_json;

std::mutex output_mutex;

void print_line(const Json& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

// An answer line, {KEY: VALUE}. The dispatcher's answers are compact JSON text already, which is
// what writing the parsed value out again would give, so such a text goes out as it came (a
// large answer is not parsed only to be written back); any other text goes out as a string.
void print_answer(const std::string& key, const std::string& text) {
  std::string line = "{" + Json(key).dump() + ":";
  if (Json::accept(text)) {
    line += text;
  } else {
    line += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  line += "}";
  std::lock_guard lock(output_mutex);
  std::cout << line << '\n' << std::flush;
}

Json parse_or_text(const std::string& json_text) {
  Json value = Json::parse(json_text, nullptr, false);
  return value.is_discarded() ? Json(json_text) : value;
}

class PrintingEvents : public korvel::EventSink {
 public:
  bool emit(std::string_view event, std::string payload_json) override {
    print_line(Json{{"event", std::string(event)}, {"payload", parse_or_text(payload_json)}});
    // The main thread waits for the call's answer meanwhile, so standard input is free.
    if (wait_for_ack_) {
      std::lock_guard lock(ack_mutex_);
      std::string ack;
      std::getline(std::cin, ack);
    }
    return true;
  }

 private:
  const bool wait_for_ack_ = std::getenv("KORVEL_INVOKE_EVENT_ACK") != nullptr;
  std::mutex ack_mutex_;
};

class PromiseReply : public korvel::CallReply {
 public:
  void resolve(std::string json_text) override { answer_.set_value({"ok", std::move(json_text)}); }
  void reject(std::string json_text) override { answer_.set_value({"err", std::move(json_text)}); }
  std::future<std::pair<std::string, std::string>> future() { return answer_.get_future(); }

 private:
  std::promise<std::pair<std::string, std::string>> answer_;
};

}  // namespace

int main() {
  korvel::Runtime runtime;
  auto roots = std::make_shared<korvel::TrustedRoots>();
  korvel::AppHandle app{std::make_shared<PrintingEvents>(), korvel::executable_dir().value_or("")};
  korvel::Dispatcher dispatcher(roots, app, runtime);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto call = korvel::parse_json_text(line);
    if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string()) {
      print_line(Json{{"err", "korvel-invoke: expected {\"cmd\": NAME, \"args\": {...}}"}});
      continue;
    }
    const std::string cmd = (*call)["cmd"].get<std::string>();
    std::string args = call->contains("args") ? (*call)["args"].dump() : "{}";

    auto reply = std::make_shared<PromiseReply>();
    auto answer = reply->future();
    if (!dispatcher.invoke_handler(cmd, std::move(args), reply)) {
      print_line(Json{{"err", korvel::command_not_found_text(cmd)}});
      continue;
    }
    auto [key, value] = answer.get();
    print_answer(key, value);
  }
  return 0;
}
