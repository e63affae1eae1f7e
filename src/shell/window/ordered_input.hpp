#pragma once
// Keeps the user's keys and clicks in the order they were made on their way into the window's
// page (the rule is in input_order.hpp). Every event of the display passes through here before
// GTK dispatches it: a pointer button of the window that comes while keys are still on their
// way to the page is held, with whatever follows it, and handed to GTK unchanged once the page
// has reported each key (a script of the shell's own counts them as they arrive), or once the
// page has given no sign for a second. Seen here, each event of the display is seen once: the
// keys that the view hands back to GTK after the page left them unhandled do not come this way.

#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window/input_order.hpp"

namespace korvel::shell {

class OrderedInput {
 public:
  // For the events of window (a toplevel), whose view's content is content; the counting script
  // runs in the script world named world.
  OrderedInput(GtkWidget* window, WebKitUserContentManager* content, const char* world);
  ~OrderedInput();
  OrderedInput(const OrderedInput&) = delete;
  OrderedInput& operator=(const OrderedInput&) = delete;

  // From the view's key-press handler: this press goes on to the page.
  void key_to_page();
  // A new document in the view: what the old one was sent is not waited for.
  void page_changed();
  // The window is going: GTK dispatches the display's events itself again, and what is held
  // is dropped. Safe while an event of the window is being dispatched from here.
  void stop();

 private:
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

  static void on_event(GdkEvent* event, gpointer self);
  static void on_key_seen(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

  std::optional<InputKind> kind_of(const GdkEvent* event) const;
  void dispatch(GdkEvent* event);
  void release();
  void wait_again();
  void stop_waiting();

  GtkWidget* window_;  // nullptr once stopped
  WebKitUserContentManager* content_;
  const char* world_;
  WebKitUserScript* counter_ = nullptr;
  InputOrder<EventPtr> order_;
  // True while GTK dispatches an event that came from the display through here.
  bool dispatching_ = false;
  bool releasing_ = false;
  guint wait_timer_ = 0;
};

}  // namespace korvel::shell
