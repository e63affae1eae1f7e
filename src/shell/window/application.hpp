#pragma once
// The application on GTK and WebKitGTK: a builder takes the plugins, the command dispatcher and
// the setup hook, then builds the application from the context; run() holds the main thread in
// the event loop until the main window closes, and then ends the process.
//
// Before the web engine starts, the main window is created from the configuration and shows its
// start-up splash; at the loop's start the window's view begins to load the page, then the setup
// hook runs on the main thread. Started with --automation, the web context
// accepts a WebDriver session, which drives the main window's view.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "error.hpp"
#include "shell/context.hpp"
#include "shell/page/operations.hpp"
#include "shell/window/events.hpp"
#include "shell/window/gobject.hpp"
#include "shell/window/ipc_channel.hpp"
#include "shell/window/window.hpp"

namespace korvel::shell {

class Application;
// Runs once on the main thread after the main window exists. Ends the process itself when the
// program must not go on.
using SetupHook = std::function<void(Application&)>;

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& events(std::shared_ptr<EventHub> events);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  // Fails with the shell's text when there is no display to open the window on.
  ShellResult<std::unique_ptr<Application>> build(AppContext context);

 private:
  std::vector<Plugin> plugins_;
  std::shared_ptr<EventHub> events_;
  SetupHook setup_;
  InvokeHandler invoke_;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const AppContext& context() const { return context_; }

  // The event loop; ends the process when the main window has closed.
  [[noreturn]] void run();

 private:
  friend class Builder;
  Application(AppContext context, std::shared_ptr<EventHub> events, SetupHook setup,
              std::unique_ptr<OperationRouter> router, bool automation, DrawingMode drawing);

  void start();
  void receive(CallMessage message, std::shared_ptr<CallReply> reply);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  AppContext context_;
  std::shared_ptr<EventHub> events_;
  SetupHook setup_;
  std::unique_ptr<OperationRouter> router_;
  bool automation_ = false;
  bool view_handed_to_automation_ = false;
  DrawingMode drawing_;

  GRef<WebKitWebsiteDataManager> data_;
  GRef<WebKitWebContext> web_context_;
  std::unique_ptr<IpcChannel> ipc_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ShellServices> services_;
};

}  // namespace korvel::shell
