#pragma once
// The main window: a GTK window holding the webview that shows the program's page. The view
// never leaves that page (every navigation but the window's own load is refused, see
// navigation.hpp), hands links that would open a new window to the opener, and turns files
// dropped from the desktop into the drag-drop event with their native paths (a dropped link
// is ignored). The view offers no way to reload or leave the
// page: no context menu outside text fields (in them only the editing items) and no reload
// keys, since a reload would throw away everything the user has done.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/context.hpp"
#include "shell/window/drawing_mode.hpp"
#include "shell/window/events.hpp"
#include "shell/window/gobject.hpp"
#include "shell/window/ordered_input.hpp"
#include "shell/window/splash_paint.hpp"

namespace korvel::shell {

// The log target of the window and what it does at start-up.
inline constexpr std::string_view kWindowLogTarget = "korvel_lib::window";

struct WindowHooks {
  // A link that would open a new window; true when someone took it.
  std::function<bool(const std::string& address)> open_link;
  // The window has been destroyed.
  std::function<void()> closed;
};

// What the start-up splash is drawn from. It is drawn in the window's own theme: the page's
// choice is the page's, and takes over when the page paints.
struct SplashSource {
  std::string version;    // shown in the corner
  std::string_view logo;  // the brand logo (an encoded image); none when empty
};

class MainWindow {
 public:
  // Creates and shows the window with the start-up splash, and returns once the splash is on
  // the screen (or a second has passed): the web engine is started only after that.
  MainWindow(const WindowConfig& config, const SplashSource& splash, EventHub& events,
             WindowHooks hooks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }
  // True while the view shows a page of the app origin.
  bool shows_own_page() const;

  // Puts the web view into the window, under the splash, which stays until the page has
  // painted its own.
  void attach_view(WebKitWebContext* context, WebKitUserContentManager* content, bool automation,
                   const DrawingMode& drawing);
  void load_page();
  // The window's icon from an encoded image (PNG), scaled to 32 x 32; ignored when unreadable.
  void set_icon(std::string_view image);
  // Dark, light, or nothing: the system's choice.
  void set_theme(std::optional<bool> dark);
  void close();

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*,
                                    guint, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_splash_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static void on_page_splash_painted(WebKitUserContentManager*, WebKitJavascriptResult*,
                                     gpointer self);

  void wait_until_splash_drawn();
  void watch_page_splash(WebKitUserContentManager* content);
  void forget_page_splash();
  void dismiss_splash(std::string_view why);

  std::string label_;
  std::string page_uri_;
  // load_page() was called and its navigation has not been let through yet.
  bool own_load_pending_ = false;
  EventHub& events_;
  WindowHooks hooks_;
  GtkWidget* window_ = nullptr;  // owned by GTK's list of toplevels until destroyed
  Rgba background_;
  WebKitWebView* view_ = nullptr;
  // Keys and clicks reach the view's page in the order they were made.
  std::unique_ptr<OrderedInput> input_;

  // The start-up splash, until the page has painted its own (or could not): drawn by a
  // drawing area until the view exists, then over the view.
  struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };
  bool splash_shown_ = true;
  GtkWidget* splash_area_ = nullptr;
  std::unique_ptr<cairo_surface_t, SurfaceFree> splash_picture_;
  std::pair<int, int> splash_picture_size_;
  SplashLook splash_look_;
  GRef<GdkPixbuf> splash_logo_;
  bool splash_drawn_ = false;
  guint splash_deadline_ = 0;  // the timer that takes the splash away in the end
  // The script that tells when the page has painted its splash, and where it is added.
  WebKitUserContentManager* content_ = nullptr;
  WebKitUserScript* splash_observer_ = nullptr;
  bool initial_prefer_dark_ = false;
  // When the page was last loaded again after its web process ended (0: never).
  gint64 reloaded_at_us_ = 0;

  // The drag over the view and its files. The view asks for them as the drag passes over it;
  // on a busy system they may arrive only after the drop, which then waits for them.
  GRef<GdkDragContext> drag_;
  std::vector<std::string> drag_paths_;
  bool drop_waits_for_paths_ = false;
  void emit_drop();
};

}  // namespace korvel::shell
