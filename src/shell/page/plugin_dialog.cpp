#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "json_text.hpp"
#include "shell/page/plugins.hpp"
#include "shell/window/gobject.hpp"
#include "shell/window/window.hpp"

namespace korvel::shell {

namespace {

// "*.[mM][pP]4": GTK 3's patterns are case-sensitive, and a file named CLIP.MP4 is as much an
// MP4 file as clip.mp4.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      pattern += c;
      continue;
    }
    const char lower = static_cast<char>(c | 0x20);
    pattern += '[';
    pattern += lower;
    pattern += static_cast<char>(lower - 'a' + 'A');
    pattern += ']';
  }
  return pattern;
}

ShellResult<std::vector<GRef<GtkFileFilter>>> read_filters(const OperationCall& call) {
  std::vector<GRef<GtkFileFilter>> filters;
  auto it = call.args.find("filters");
  if (it == call.args.end() || it->is_null()) return filters;
  const std::string reason = "expected a list of {\"name\", \"extensions\"}";
  if (!it->is_array()) return std::unexpected(call.invalid("filters", reason));
  for (const auto& entry : *it) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("extensions") || !entry["extensions"].is_array()) {
      return std::unexpected(call.invalid("filters", reason));
    }
    // A new filter is floating; sinking it makes that reference ours.
    auto filter =
        GRef<GtkFileFilter>::adopt(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
    gtk_file_filter_set_name(filter.get(), entry["name"].get<std::string>().c_str());
    for (const auto& extension : entry["extensions"]) {
      if (!extension.is_string()) return std::unexpected(call.invalid("filters", reason));
      gtk_file_filter_add_pattern(filter.get(),
                                  any_case_pattern(extension.get<std::string>()).c_str());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

struct OpenDialog {
  GRef<GtkFileChooserNative> dialog;
  std::shared_ptr<CallReply> reply;
  bool multiple = false;
};

// The folder a chooser opens in: the one the last accepted choice came from (the files' own
// folder, or a chosen folder's parent), else the home folder. Only the main thread opens
// choosers.
std::string& last_folder() {
  static std::string folder;
  return folder;
}

std::string starting_folder() {
  const std::string& last = last_folder();
  if (!last.empty() && g_file_test(last.c_str(), G_FILE_TEST_IS_DIR)) return last;
  return g_get_home_dir();
}

void remember_folder_of(const std::string& path) {
  GCharPtr parent(g_path_get_dirname(path.c_str()));
  last_folder() = parent.get();
}

// The chooser is let go of only at a later turn of the loop: its response comes from inside
// the key or button event that accepted it, and GTK still hands that event on to the chooser's
// window after this handler returns, so destroying it here would leave GTK an unrealized
// widget to deliver it to.
void release_later(std::unique_ptr<OpenDialog> open) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        delete static_cast<OpenDialog*>(data);
        return G_SOURCE_REMOVE;
      },
      open.release(), nullptr);
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
  g_signal_handlers_disconnect_by_data(native, data);
  gtk_native_dialog_hide(native);
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    std::vector<std::string> paths;
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
    }
    g_slist_free_full(files, g_free);
    if (!paths.empty()) remember_folder_of(paths.front());
    if (open->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  open->reply->resolve(compact_json(answer));
  release_later(std::move(open));
}

void open(const OperationCall& call) {
  auto title = call.text("title");
  if (!title) return call.fail(title.error());
  auto multiple = call.flag("multiple");
  if (!multiple) return call.fail(multiple.error());
  auto directory = call.flag("directory");
  if (!directory) return call.fail(directory.error());
  auto filters = read_filters(call);
  if (!filters) return call.fail(filters.error());

  const bool folder = directory->value_or(false);
  auto open = std::make_unique<OpenDialog>();
  open->dialog = GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      title->has_value() ? (*title)->c_str() : nullptr, call.shell.window->window(),
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr));
  open->reply = call.reply;
  open->multiple = multiple->value_or(false);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, open->multiple ? TRUE : FALSE);
  if (!folder) {
    for (const auto& filter : *filters) gtk_file_chooser_add_filter(chooser, filter.get());
  }
  // Without a folder of its own GTK's chooser opens on its Recent list, and leaving that list
  // by the keyboard (Ctrl+L, or typing "/" or "~" to enter a path) focuses the location entry
  // before it is realized: the key's release then reaches an unrealized widget, which GTK
  // reports as a failed WIDGET_REALIZED_FOR_EVENT assertion. A real folder to start in avoids
  // both that and a list of unrelated recent files.
  gtk_file_chooser_set_current_folder(chooser, starting_folder().c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->dialog.get()), TRUE);

  GtkNativeDialog* native = GTK_NATIVE_DIALOG(open->dialog.get());
  g_signal_connect(native, "response", G_CALLBACK(on_response), open.release());
  gtk_native_dialog_show(native);
}

}  // namespace

Plugin dialog_plugin() {
  return {"dialog", {{"open", open}}, {}};
}

}  // namespace korvel::shell
