#include "shell/window/ordered_input.hpp"

#include <string>
#include <utility>

#include "logger.hpp"
#include "shell/window/window.hpp"

namespace korvel::shell {

namespace {

// How long held input waits for the page's next report of a key before it goes on regardless.
// A page the machine keeps from running (a busy machine, a long script) can take more than a
// second between two keys; three seconds without a sign is a page that is stuck.
constexpr guint kWaitForPageMs = 3000;

// Reports each key as the page begins handling it, ahead of the page's own listeners; the view
// sends the page nothing further until the page has handled it, so whatever is sent after the
// report reaches the page after that key.
constexpr const char* kKeySeenMessage = "keySeen";
constexpr const char* kKeyCounter = R"(
addEventListener('keydown', (event) => {
  if (event.isTrusted) window.webkit.messageHandlers.keySeen.postMessage('');
}, true);
)";

}  // namespace

OrderedInput::OrderedInput(GtkWidget* window, WebKitUserContentManager* content, const char* world)
    : window_(window), content_(content), world_(world) {
  counter_ = webkit_user_script_new_for_world(kKeyCounter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, counter_);
  const std::string signal = std::string("script-message-received::") + kKeySeenMessage;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_key_seen), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_, kKeySeenMessage,
                                                                       world_);
  gdk_event_handler_set(on_event, this, nullptr);
}

OrderedInput::~OrderedInput() {
  stop();
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kKeySeenMessage,
                                                                         world_);
  webkit_user_content_manager_remove_script(content_, counter_);
  webkit_user_script_unref(counter_);
}

void OrderedInput::stop() {
  if (window_ == nullptr) return;
  window_ = nullptr;
  // GTK's own handler again, as gtk_init set it.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                        nullptr);
  stop_waiting();
  order_ = InputOrder<EventPtr>();
}

void OrderedInput::key_to_page() {
  // A key the view hands back to GTK, left unhandled by the page, was counted when it came.
  if (dispatching_) order_.key_sent();
}

void OrderedInput::page_changed() {
  order_.give_up();
  release();
}

void OrderedInput::on_event(GdkEvent* event, gpointer data) {
  auto* self = static_cast<OrderedInput*>(data);
  const std::optional<InputKind> kind = self->kind_of(event);
  if (kind && self->order_.must_wait(*kind)) {
    const bool first = !self->order_.holding();
    self->order_.hold(*kind, EventPtr(gdk_event_copy(event)));
    if (first) self->wait_again();
    return;
  }
  self->dispatch(event);
}

void OrderedInput::on_key_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* self = static_cast<OrderedInput*>(data);
  self->order_.key_handled();
  if (!self->order_.holding()) return;
  self->release();
  // The page is moving: what is still held waits anew.
  if (self->order_.holding()) self->wait_again();
}

// The window's own keyboard and pointer events; nothing for other windows (a file dialog) and
// for what is not input.
std::optional<InputKind> OrderedInput::kind_of(const GdkEvent* event) const {
  GdkWindow* target = event->any.window;
  if (window_ == nullptr || target == nullptr ||
      gdk_window_get_toplevel(target) != gtk_widget_get_window(window_))
    return std::nullopt;
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      return InputKind::kKey;
    case GDK_BUTTON_PRESS:
      return InputKind::kPress;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      return InputKind::kRepeatPress;
    case GDK_BUTTON_RELEASE:
      return InputKind::kRelease;
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      return InputKind::kPointer;
    default:
      return std::nullopt;
  }
}

void OrderedInput::dispatch(GdkEvent* event) {
  const bool outer = std::exchange(dispatching_, true);
  gtk_main_do_event(event);
  dispatching_ = outer;
}

void OrderedInput::release() {
  if (releasing_) return;
  releasing_ = true;
  while (std::optional<EventPtr> event = order_.next()) dispatch(event->get());
  releasing_ = false;
  if (!order_.holding()) {
    stop_waiting();
  } else if (wait_timer_ == 0) {
    wait_again();
  }
}

void OrderedInput::wait_again() {
  stop_waiting();
  wait_timer_ = g_timeout_add(
      kWaitForPageMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<OrderedInput*>(data);
        self->wait_timer_ = 0;
        log::debug(kWindowLogTarget, "input held for the page's keys goes on without them");
        self->order_.give_up();
        self->release();
        return G_SOURCE_REMOVE;
      },
      this);
}

void OrderedInput::stop_waiting() {
  if (wait_timer_ != 0) g_source_remove(std::exchange(wait_timer_, 0));
}

}  // namespace korvel::shell
