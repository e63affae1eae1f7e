/*
 * Queues events under the mutex from any thread, and lets the first emit of a batch schedule a
 * single flush on the main loop. That flush takes the whole queue, matches each event against the
 * listeners by name, and evaluates one delivery script in the attached view.
 */
#include "shell/window/events.hpp"

#include <algorithm>

#include "shell/page/ipc.hpp"
#include "shell/window/main_thread.hpp"

namespace korvel::shell {

bool EventHub::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.emplace_back(std::string(event), std::move(payload_json));
    // A flush is already pending and will pick this event up.
    if (flush_scheduled_) return true;
    flush_scheduled_ = true;
  }
  // The shared pointer keeps the hub alive until the flush runs, so the hub must be owned by a
  // shared_ptr.
  dispatch([self = shared_from_this()] { self->flush(); });
  return true;
}

void EventHub::attach(WebKitWebView* view) {
  view_ = GRef<WebKitWebView>::retain(view);
  std::lock_guard lock(mutex_);
  closed_ = false;
}

void EventHub::detach() {
  view_ = {};
  listeners_.clear();
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

void EventHub::listen(long long id, std::string event) {
  listeners_.emplace_back(id, std::move(event));
}

void EventHub::unlisten(long long id) {
  std::erase_if(listeners_, [id](const auto& listener) { return listener.first == id; });
}

void EventHub::flush() {
  std::vector<std::pair<std::string, std::string>> events;
  {
    std::lock_guard lock(mutex_);
    events.swap(queue_);
    flush_scheduled_ = false;
  }
  if (!view_) return;
  std::vector<Delivery> batch;
  for (auto& [event, payload] : events) {
    std::vector<long long> ids;
    for (const auto& [id, name] : listeners_) {
      if (name == event) ids.push_back(id);
    }
    if (!ids.empty()) batch.emplace_back(std::move(ids), std::move(payload));
  }
  // Events with no listener are dropped without running any script.
  if (batch.empty()) return;
  std::string script = delivery_script(batch);
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace korvel::shell
