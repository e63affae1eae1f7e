#pragma once
// Events from the native side to the page's listeners. emit() may be called from any thread;
// events are queued and handed to the page in one script per turn of the main loop, in the
// order they were emitted.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "app.hpp"
#include "shell/window/gobject.hpp"

namespace korvel::shell {

class EventHub final : public EventSink, public std::enable_shared_from_this<EventHub> {
 public:
  // Any thread. False once no page can receive events any more.
  bool emit(std::string_view event, std::string payload_json) override;

  // The rest is for the main thread only.
  // The page events go to; nullptr when its window is gone.
  void attach(WebKitWebView* view);
  void detach();
  void listen(long long id, std::string event);
  void unlisten(long long id);
  // A new document in the view: the old page's listeners are gone with it.
  void forget_listeners() { listeners_.clear(); }

 private:
  void flush();

  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> queue_;  // event, payload
  bool flush_scheduled_ = false;
  bool closed_ = false;

  GRef<WebKitWebView> view_;
  std::vector<std::pair<long long, std::string>> listeners_;  // id, event; in subscription order
};

}  // namespace korvel::shell
