#include "shell/window/application.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "logger.hpp"
#include "platform/program.hpp"
#include "shell/page/plugins.hpp"
#include "shell/window/gl_probe.hpp"
#include "shell/window/glib_log.hpp"
#include "shell/window/scheme.hpp"

namespace korvel::shell {

namespace {

constexpr std::string_view kAutomationFlag = "--automation";
// The window's icon is drawn from the front end's logo.
constexpr std::string_view kWindowIconKey = "/brand-logo.png";
constexpr const char* kGdkGlVariable = "GDK_GL";
constexpr const char* kNoGlWarning =
    "Disabled hardware acceleration because GTK failed to initialize GL";

// The shell reads its flags in the process's own arguments, as run() takes none.
bool has_flag(std::string_view flag) {
  const auto& args = platform::program_arguments();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == flag) return true;
  }
  return false;
}

// The webview's storage (the page's local storage among it) under the identifier, in the
// user's data and cache folders.
std::string user_folder(const char* base, const std::string& identifier) {
  GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

// GTK looks for GL as it opens the display (to choose its visuals), which loads the GL driver:
// a tenth of a second or more of the start where GL is rendered in software, for nothing when
// the view paints without it. GTK is told so for its start alone (unless the user has told it
// something else); the processes korvel starts do not inherit it.
bool open_display(const DrawingMode& drawing) {
  const bool without_gl = !drawing.composited && g_getenv(kGdkGlVariable) == nullptr;
  if (without_gl) {
    g_setenv(kGdkGlVariable, "disable", TRUE);
    // WebKit then says that it paints without GL, which was the point.
    expect_glib_warning(kNoGlWarning);
  }
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (without_gl) g_unsetenv(kGdkGlVariable);
  return opened;
}

}  // namespace

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::events(std::shared_ptr<EventHub> events) {
  events_ = std::move(events);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<Application>, std::string> Builder::build(AppContext context) {
  route_glib_logs();
  DrawingMode drawing = choose_drawing_mode(probe_drawing_facts());
  log::info(
      kWindowLogTarget, "web view drawing mode chosen",
      {{"mode", drawing.composited ? "composited" : "not composited"}, {"reason", drawing.reason}});
  if (!open_display(drawing)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(fmt::format(
        "cannot open display {}", display != nullptr && *display != '\0' ? display : "(unset)"));
  }
  std::vector<Plugin> plugins = {app_plugin(), event_plugin(), window_plugin()};
  for (Plugin& plugin : plugins_) plugins.push_back(std::move(plugin));
  auto invoke = invoke_ ? invoke_ : [](std::string_view, std::string, std::shared_ptr<CallReply>) {
    return false;
  };
  auto router = std::make_unique<OperationRouter>(PermissionList(context.config.permissions),
                                                  std::move(plugins), std::move(invoke));
  auto events = events_ ? events_ : std::make_shared<EventHub>();
  return std::unique_ptr<Application>(
      new Application(std::move(context), std::move(events), std::move(setup_), std::move(router),
                      has_flag(kAutomationFlag), std::move(drawing)));
}

Application::Application(AppContext context, std::shared_ptr<EventHub> events, SetupHook setup,
                         std::unique_ptr<OperationRouter> router, bool automation,
                         DrawingMode drawing)
    : context_(std::move(context)),
      events_(std::move(events)),
      setup_(std::move(setup)),
      router_(std::move(router)),
      automation_(automation),
      drawing_(std::move(drawing)) {
  const std::string& identifier = context_.config.identifier;
  const std::string data_dir = user_folder(g_get_user_data_dir(), identifier);
  const std::string cache_dir = user_folder(g_get_user_cache_dir(), identifier);

  // The window and its splash come first: starting the web engine takes most of a second.
  WindowHooks hooks;
  hooks.open_link = [this](const std::string& address) { return router_->open_link(address); };
  hooks.closed = [] { gtk_main_quit(); };
  const auto logo = context_.assets.get(kWindowIconKey);
  const SplashSource splash{context_.config.version.text,
                            logo ? std::string_view(*logo) : std::string_view()};
  window_ =
      std::make_unique<MainWindow>(context_.config.window, splash, *events_, std::move(hooks));
  if (logo) window_->set_icon(*logo);

  data_ = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  web_context_ =
      GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_.get()));
  register_app_scheme(web_context_.get(), context_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                     this);
  }
  ipc_ =
      std::make_unique<IpcChannel>([this](CallMessage message, std::shared_ptr<CallReply> reply) {
        receive(std::move(message), std::move(reply));
      });
}

Application::~Application() {
  if (web_context_) g_signal_handlers_disconnect_by_data(web_context_.get(), this);
}

void Application::run() {
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        static_cast<Application*>(self)->start();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  std::fflush(stdout);
  std::fflush(stderr);
  // The window is gone: the process ends here, without waiting for work still queued.
  std::_Exit(EXIT_SUCCESS);
}

void Application::start() {
  window_->attach_view(web_context_.get(), ipc_->content(), automation_, drawing_);
  services_ = std::make_unique<ShellServices>(
      ShellServices{&context_.config, window_.get(), events_.get()});
  window_->load_page();
  if (setup_) setup_(*this);
}

void Application::receive(CallMessage message, std::shared_ptr<CallReply> reply) {
  if (!window_ || !services_ || window_->view() == nullptr) {
    reply->reject(json_string("the window is closed"));
    return;
  }
  const Caller caller{window_->label(), window_->shows_own_page()};
  router_->route(*services_, caller, std::move(message), std::move(reply));
}

void Application::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer data) {
  auto* self = static_cast<Application*>(data);
  const Version& version = self->context_.config.version;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context_.config.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* Application::on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The session drives the main window; there is no other.
  auto* self = static_cast<Application*>(data);
  if (!self->window_ || self->view_handed_to_automation_) return nullptr;
  self->view_handed_to_automation_ = true;
  return self->window_->view();
}

}  // namespace korvel::shell
