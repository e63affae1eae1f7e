/*
 * Wraps fn in a heap-allocated task and queues it as a one-shot idle source on GLib's default
 * context; the destroy notify deletes the task.
 */
#include "shell/window/main_thread.hpp"

#include <glib.h>

namespace korvel::shell {

void dispatch(std::function<void()> fn) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(fn)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace korvel::shell
