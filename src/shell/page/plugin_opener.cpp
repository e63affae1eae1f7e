/*
 * Provides the opener plugin: opening an address with the desktop's default handler, showing files
 * in the file manager, and handing new-window links of a few schemes to the system. Each
 * asynchronous step carries a heap Pending that holds the reply and the paths. Each callback takes
 * it back into a unique_ptr and then either answers or passes it to the next step.
 * reveal_item_in_dir goes from the session bus to the FileManager1 ShowItems call. When either of
 * those fails, it falls back to launching the first item's folder.
 */
#include <array>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/page/plugins.hpp"
#include "shell/window/gobject.hpp"

namespace korvel::shell {

namespace {

constexpr std::array<std::string_view, 4> kSystemLinkSchemes = {"http", "https", "mailto", "tel"};

// Passed through GIO user data as a raw pointer. Whichever callback receives it adopts it again,
// so it is freed once its step has answered or handed it on.
struct Pending {
  std::shared_ptr<CallReply> reply;
  std::vector<std::string> paths;
};

void answer_launch(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  // A failed launch rejects with GLib's error message as a JSON string; a successful one answers
  // null.
  if (!g_app_info_launch_default_for_uri_finish(result, &raw)) {
    GErrorPtr error(raw);
    pending->reply->reject(json_string(error->message));
    return;
  }
  pending->reply->resolve("null");
}

void launch(const std::string& uri, std::unique_ptr<Pending> pending) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, answer_launch,
                                          pending.release());
}

// Without a file manager that shows items, the folder of the first item is opened instead.
void open_folder_of_first(std::unique_ptr<Pending> pending) {
  GRef<GFile> file = GRef<GFile>::adopt(g_file_new_for_path(pending->paths.front().c_str()));
  GRef<GFile> folder = GRef<GFile>::adopt(g_file_get_parent(file.get()));
  // The root folder has no parent, so in that case the item itself is launched.
  GCharPtr uri(g_file_get_uri(folder ? folder.get() : file.get()));
  launch(uri.get(), std::move(pending));
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw);
  // Any failure of ShowItems, for instance when nothing on the bus serves it, falls back to
  // opening the first item's folder. The error is only freed.
  if (reply == nullptr) {
    GErrorPtr error(raw);
    open_folder_of_first(std::move(pending));
    return;
  }
  g_variant_unref(reply);
  pending->reply->resolve("null");
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  GRef<GDBusConnection> bus = GRef<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
  if (!bus) {
    GErrorPtr error(raw);
    open_folder_of_first(std::move(pending));
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& path : pending->paths) {
    // A path that cannot be turned into a file URI is left out of the list rather than failing the
    // call.
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (uri) g_variant_builder_add(&uris, "s", uri.get());
  }
  // The second argument of ShowItems is the startup id, sent here as an empty string.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, on_shown, pending.release());
}

void reveal_item_in_dir(const OperationCall& call) {
  std::vector<std::string> paths;
  auto path = call.text("path");
  if (!path) return call.fail(path.error());
  // A "path" string takes precedence, and "paths" is read only when "path" is missing. A "paths"
  // value that is not an array is ignored, so the call ends as a missing path.
  if (path->has_value()) {
    paths.push_back(**path);
  } else if (auto list = call.args.find("paths"); list != call.args.end() && list->is_array()) {
    for (const auto& item : *list) {
      if (!item.is_string()) return call.fail(call.invalid("paths", "expected a list of strings"));
      paths.push_back(item.get<std::string>());
    }
  }
  if (paths.empty()) {
    return call.fail(call.missing("path"));
  }
  // Every item is checked before any bus work starts, so a single relative path refuses the whole
  // call.
  for (const std::string& item : paths) {
    if (!g_path_is_absolute(item.c_str())) {
      return call.fail(call.invalid("path", "expected an absolute path"));
    }
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Pending{call.reply, std::move(paths)});
}

void open_url(const OperationCall& call) {
  auto url = call.text("url");
  if (!url) return call.fail(url.error());
  if (!url->has_value()) {
    return call.fail(call.missing("url"));
  }
  // The grant's address patterns apply here; a grant without patterns lets any url through.
  if (auto allowed = check_scope(call.grant, **url); !allowed) return call.fail(allowed.error());
  launch(**url, std::make_unique<Pending>(Pending{call.reply, {}}));
}

bool open_link(const std::string& address) {
  const char* scheme = g_uri_peek_scheme(address.c_str());  // lower-cased and interned
  // An address without a scheme that GLib can read is not taken, and the link is left to the
  // caller.
  if (scheme == nullptr) return false;
  const std::string_view name(scheme);
  bool system = false;
  for (std::string_view allowed : kSystemLinkSchemes) system = system || name == allowed;
  if (!system) return false;
  // No callback is given, so the outcome is neither awaited nor reported. Returning true marks the
  // link as taken.
  g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace

Plugin opener_plugin() {
  return {
      "opener", {{"reveal_item_in_dir", reveal_item_in_dir}, {"open_url", open_url}}, open_link};
}

}  // namespace korvel::shell
