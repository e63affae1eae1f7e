#include "shell/window/window.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json_text.hpp"
#include "logger.hpp"
#include "shell/page/ipc.hpp"
#include "shell/window/drawing_mode.hpp"
#include "shell/window/navigation.hpp"
#include "shell/window/scheme.hpp"

namespace korvel::shell {

namespace {

constexpr int kIconSize = 32;
constexpr int kSplashLogoSize = 96;
// How long the window waits for its splash to reach the screen before it goes on regardless.
constexpr guint kSplashWaitMs = 1000;
// The page's splash finishes by itself after 8 s; the window's goes by then too.
constexpr guint kSplashLongestMs = 8000;
// A page whose web process ends again this soon after being loaded again stays as it is.
constexpr gint64 kReloadAgainAfterUs = 10 * G_USEC_PER_SEC;

GtkSettings* settings() {
  return gtk_settings_get_default();
}

bool prefer_dark() {
  gboolean dark = FALSE;
  g_object_get(settings(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

void set_prefer_dark(bool dark) {
  g_object_set(settings(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

// The window's own background, so that nothing lighter shows before the view has painted.
void paint_background(GtkWidget* window, const Rgba& colour) {
  GRef<GtkCssProvider> css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  const std::string rule = fmt::format("window {{ background-color: rgba({}, {}, {}, {:.3f}); }}",
                                       colour.red, colour.green, colour.blue, colour.alpha / 255.0);
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Painting without compositing is WebKit's hardware acceleration policy "never"; it is set
// before the view exists, so that the view never looks for GL.
GRef<WebKitSettings> drawing_settings(const DrawingMode& mode) {
  GRef<WebKitSettings> settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  if (!mode.composited) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

// An encoded image (PNG) decoded at size x size; nothing when unreadable.
GRef<GdkPixbuf> decode_image(std::string_view image, int size) {
  GRef<GdkPixbufLoader> loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), size, size);
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(image.data()), image.size(), nullptr);
  const bool read = gdk_pixbuf_loader_close(loader.get(), nullptr) && written;
  return GRef<GdkPixbuf>::retain(read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr);
}

// The shell's own script, in a world of its own that the page's scripts cannot see: it tells
// the window when the page has painted its splash. The first paint with content is reported
// after the frame that showed it has gone to the window; a logo that loads after it is in the
// frame drawn after its load, two frames on. A page without the splash counts as painted once
// it has painted at all.
constexpr const char* kShellWorld = "korvel-shell";
constexpr const char* kSplashPaintedMessage = "splashPainted";
constexpr const char* kSplashObserver = R"(
new PerformanceObserver((entries, observer) => {
  if (entries.getEntriesByName('first-contentful-paint').length === 0) return;
  observer.disconnect();
  const painted = () => window.webkit.messageHandlers.splashPainted.postMessage('');
  const logo = document.querySelector('#splash img');
  if (!logo || logo.complete) return painted();
  const later = () => requestAnimationFrame(() => requestAnimationFrame(painted));
  logo.addEventListener('load', later, {once: true});
  logo.addEventListener('error', later, {once: true});
}).observe({type: 'paint', buffered: true});
)";

// Tells the app's pages that the view composites its layers, before their own scripts run.
constexpr const char* kCompositedMark = R"(
Object.defineProperty(window, '__KORVEL_COMPOSITED__', {value: true});
)";

void mark_composited(WebKitUserContentManager* content) {
  const std::string pattern = app_uri("*");
  const char* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kCompositedMark, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

bool reduced_motion() {
  gboolean animations = TRUE;
  g_object_get(settings(), "gtk-enable-animations", &animations, nullptr);
  return animations == FALSE;
}

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

// Leaves only the editing items, in their order, with one separator between runs of them;
// true when any is left.
bool keep_editing_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> kept;  // NO_ACTION stands for a separator
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (webkit_context_menu_item_is_separator(entry)) {
      if (!kept.empty() && kept.back() != WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION)
        kept.push_back(WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION);
      continue;
    }
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
    if (is_editing_action(action)) kept.push_back(action);
  }
  if (!kept.empty() && kept.back() == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) kept.pop_back();
  webkit_context_menu_remove_all(menu);
  for (WebKitContextMenuAction action : kept) {
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  return !kept.empty();
}

// F5, Ctrl+R and their Shift and Ctrl forms: the keys that reload a page elsewhere.
bool is_reload_key(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (key == GDK_KEY_F5) return true;
  return key == GDK_KEY_r && (modifiers & GDK_CONTROL_MASK) != 0;
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, const SplashSource& splash, EventHub& events,
                       WindowHooks hooks)
    : label_(config.label),
      page_uri_(app_uri(config.url)),
      events_(events),
      hooks_(std::move(hooks)) {
  // The theme must be chosen before the widgets exist; the system's own choice is kept for a
  // later "follow the system".
  initial_prefer_dark_ = prefer_dark();
  set_prefer_dark(config.theme == "dark");

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  GdkGeometry minimum{};
  minimum.min_width = config.min_width;
  minimum.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  paint_background(window_, config.background);
  background_ = config.background;

  splash_look_.dark = config.theme == "dark";
  splash_look_.reduced_motion = reduced_motion();
  splash_look_.version = splash.version;
  if (!splash.logo.empty()) {
    splash_logo_ =
        decode_image(splash.logo, kSplashLogoSize * gtk_widget_get_scale_factor(window_));
    splash_look_.logo = splash_logo_.get();
  }
  splash_area_ = gtk_drawing_area_new();
  g_signal_connect(splash_area_, "draw", G_CALLBACK(on_splash_draw), this);
  gtk_container_add(GTK_CONTAINER(window_), splash_area_);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_show_all(window_);
  wait_until_splash_drawn();
}

void MainWindow::attach_view(WebKitWebContext* context, WebKitUserContentManager* content,
                             bool automation, const DrawingMode& drawing) {
  if (window_ == nullptr || view_ != nullptr) return;
  GRef<WebKitSettings> settings = drawing_settings(drawing);
  if (drawing.composited) mark_composited(content);
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings.get(), "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  const GdkRGBA background{background_.red / 255.0, background_.green / 255.0,
                           background_.blue / 255.0, background_.alpha / 255.0};
  webkit_web_view_set_background_color(view_, &background);
  // The view takes the splash's place and draws the splash over its own pages until the page
  // has painted its own. Covered by another widget, the view would count as hidden and
  // paint nothing.
  gtk_container_remove(GTK_CONTAINER(window_), std::exchange(splash_area_, nullptr));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (splash_shown_) {
    g_signal_connect_after(view_, "draw", G_CALLBACK(on_splash_draw), this);
    watch_page_splash(content);
  }

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (automation) g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  input_ = std::make_unique<OrderedInput>(window_, content, kShellWorld);
  events_.attach(view_);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // Whatever the page does, the splash goes when the page's own would have finished.
  splash_deadline_ = g_timeout_add(
      kSplashLongestMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MainWindow*>(data);
        self->splash_deadline_ = 0;
        self->dismiss_splash("its longest time");
        return G_SOURCE_REMOVE;
      },
      this);
}

MainWindow::~MainWindow() {
  if (splash_deadline_ != 0) g_source_remove(splash_deadline_);
  forget_page_splash();
  input_.reset();
  if (window_ != nullptr) {
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    if (splash_area_ != nullptr) g_signal_handlers_disconnect_by_data(splash_area_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

bool MainWindow::shows_own_page() const {
  return view_ != nullptr && is_app_uri(webkit_web_view_get_uri(view_));
}

void MainWindow::load_page() {
  own_load_pending_ = true;
  webkit_web_view_load_uri(view_, page_uri_.c_str());
}

void MainWindow::set_icon(std::string_view image) {
  if (window_ == nullptr) return;
  GRef<GdkPixbuf> icon = decode_image(image, kIconSize);
  if (icon) gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
}

void MainWindow::set_theme(std::optional<bool> dark) {
  set_prefer_dark(dark.value_or(initial_prefer_dark_));
}

void MainWindow::close() {
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri != nullptr ? uri : "";

  const bool new_window =
      type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      (webkit_navigation_action_get_navigation_type(action) ==
           WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
       (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0);
  const NavigationVerdict verdict = decide_navigation(
      {address, new_window, self->own_load_pending_ ? self->page_uri_ : std::string_view()});
  if (verdict == NavigationVerdict::kLoad) {
    self->own_load_pending_ = false;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == NavigationVerdict::kOpenOutside && self->hooks_.open_link) {
    self->hooks_.open_link(address);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->events_.forget_listeners();
  if (self->input_) self->input_->page_changed();
}

void MainWindow::on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint,
                                       GtkSelectionData* selection, guint, guint, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  GStrvPtr uris(gtk_selection_data_get_uris(selection));
  if (!uris) return;  // the view also asks for the drag's other forms
  if (self->drag_.get() != drag) {
    self->drag_ = GRef<GdkDragContext>::retain(drag);
    self->drop_waits_for_paths_ = false;
  }
  self->drag_paths_.clear();
  for (char** uri = uris.get(); *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) self->drag_paths_.emplace_back(path.get());
  }
  if (self->drop_waits_for_paths_) self->emit_drop();
}

gboolean MainWindow::on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint,
                                  gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->drag_.get() == drag && !self->drag_paths_.empty()) {
    self->emit_drop();
  } else {
    self->drag_ = GRef<GdkDragContext>::retain(drag);
    self->drag_paths_.clear();
    self->drop_waits_for_paths_ = true;
  }
  return FALSE;  // the page's own drop handling still runs
}

void MainWindow::emit_drop() {
  if (!drag_paths_.empty()) {
    nlohmann::ordered_json payload;
    payload["type"] = "drop";
    payload["paths"] = drag_paths_;
    events_.emit(kDragDropEvent, compact_json(payload));
  }
  drag_ = {};
  drag_paths_.clear();
  drop_waits_for_paths_ = false;
}

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  return keep_editing_items(menu) ? FALSE : TRUE;
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (is_reload_key(event)) return TRUE;
  auto* self = static_cast<MainWindow*>(data);
  if (self->input_) self->input_->key_to_page();
  return FALSE;
}

void MainWindow::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
}

// A crashed page would leave an empty window and nothing in the log: the end is logged, and the
// page is loaded again (what it held is gone with its process; the files are untouched).
void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const std::string why =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit exceeded" : "crashed";
  const gint64 now = g_get_monotonic_time();
  if (self->reloaded_at_us_ != 0 && now - self->reloaded_at_us_ < kReloadAgainAfterUs) {
    log::error(kWindowLogTarget, "The page's web process ended again; the page is not loaded again",
               {{"reason", why}});
    return;
  }
  log::error(kWindowLogTarget, "The page's web process ended; loading the page again",
             {{"reason", why}});
  self->reloaded_at_us_ = now;
  self->load_page();
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // It may be dispatching the very event that closed the window: stopped, not destroyed.
  if (self->input_) self->input_->stop();
  self->events_.detach();
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->splash_area_ = nullptr;
  if (self->hooks_.closed) self->hooks_.closed();
}

gboolean MainWindow::on_splash_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->splash_shown_) return FALSE;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // Painted once per size, then copied: the view draws again with every frame of its page.
  if (!self->splash_picture_ || self->splash_picture_size_ != std::pair(width, height)) {
    const int scale = gtk_widget_get_scale_factor(widget);
    self->splash_picture_.reset(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * scale, height * scale));
    cairo_surface_set_device_scale(self->splash_picture_.get(), scale, scale);
    cairo_t* picture = cairo_create(self->splash_picture_.get());
    paint_splash(picture, width, height, self->splash_look_);
    cairo_destroy(picture);
    self->splash_picture_size_ = {width, height};
  }
  cairo_set_source_surface(cr, self->splash_picture_.get(), 0, 0);
  cairo_paint(cr);
  if (!self->splash_drawn_) {
    self->splash_drawn_ = true;
    log::debug(kWindowLogTarget, "start-up splash drawn");
  }
  return TRUE;
}

// The first frames of a window are drawn by the main loop; the engine's start that follows
// holds the main thread for a while, so the splash is brought to the screen first.
void MainWindow::wait_until_splash_drawn() {
  bool waited_enough = false;
  const guint timer = g_timeout_add(
      kSplashWaitMs,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &waited_enough);
  while (!splash_drawn_ && !waited_enough && window_ != nullptr)
    g_main_context_iteration(nullptr, TRUE);
  if (!waited_enough) g_source_remove(timer);
  gdk_display_flush(gdk_display_get_default());
}

void MainWindow::watch_page_splash(WebKitUserContentManager* content) {
  content_ = content;
  splash_observer_ = webkit_user_script_new_for_world(
      kSplashObserver, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kShellWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, splash_observer_);
  const std::string signal = std::string("script-message-received::") + kSplashPaintedMessage;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_splash_painted), this);
  webkit_user_content_manager_register_script_message_handler_in_world(
      content, kSplashPaintedMessage, kShellWorld);
}

void MainWindow::forget_page_splash() {
  if (content_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(
      content_, kSplashPaintedMessage, kShellWorld);
  if (splash_observer_ != nullptr) {
    webkit_user_content_manager_remove_script(content_, splash_observer_);
    webkit_user_script_unref(std::exchange(splash_observer_, nullptr));
  }
  content_ = nullptr;
}

void MainWindow::on_page_splash_painted(WebKitUserContentManager*, WebKitJavascriptResult*,
                                        gpointer data) {
  static_cast<MainWindow*>(data)->dismiss_splash("the page's splash painted");
}

void MainWindow::dismiss_splash(std::string_view why) {
  if (!splash_shown_) return;
  splash_shown_ = false;
  log::debug(kWindowLogTarget, "start-up splash handed over to the page",
             {{"after", std::string(why)}});
  splash_picture_.reset();
  splash_logo_ = {};
  splash_look_.logo = nullptr;
  if (splash_deadline_ != 0) g_source_remove(std::exchange(splash_deadline_, 0));
  forget_page_splash();
  if (view_ != nullptr) gtk_widget_queue_draw(GTK_WIDGET(view_));
}

}  // namespace korvel::shell
