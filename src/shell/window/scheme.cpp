/*
 * Serves the embedded assets to WebKit under the app's own scheme. register_app_scheme hooks serve
 * onto the web context, with the AppContext as user data, and marks the scheme secure and
 * CORS-enabled. For each request, serve looks the path up in the assets, but only when the full
 * URI passes is_app_uri. It hands the bytes to respond, which builds an in-memory response with
 * no-store caching and, for pages, a Content-Security-Policy header.
 */
#include "shell/window/scheme.hpp"

#include <libsoup/soup.h>

#include "shell/window/csp.hpp"
#include "shell/window/gobject.hpp"

namespace korvel::shell {

namespace {

void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string_view content_type, std::string body, const std::string* policy) {
  // The body moves to the heap so the GBytes can point at its buffer without a copy; the free func
  // deletes the string once the last reference to the bytes is gone.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GRef<GInputStream> stream =
      GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes, so this drops only the local one and the
  // buffer lives on.
  g_bytes_unref(bytes);

  GRef<WebKitURISchemeResponse> response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                        std::string(reason).c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy != nullptr) {
    soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const AppContext& context = *static_cast<const AppContext*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path is looked up as the empty key.
  const std::string_view key = path != nullptr ? path : "";
  // A URI with another host, a port or user info gets the same empty 404 as an unknown path, even
  // though it came through this scheme.
  auto bytes = is_app_uri(webkit_uri_scheme_request_get_uri(request)) ? context.assets.get(key)
                                                                      : std::nullopt;
  if (!bytes) {
    respond(request, 404, "Not Found", "text/plain", {}, nullptr);
    return;
  }
  if (is_page(key)) {
    // The policy is built per page from the configured CSP and the hashes of that page's own
    // scripts.
    const std::string policy =
        content_security_policy(context.config.csp, context.assets.script_hashes(key));
    respond(request, 200, "OK", content_type_for(key), std::move(*bytes), &policy);
  } else {
    respond(request, 200, "OK", content_type_for(key), std::move(*bytes), nullptr);
  }
}

}  // namespace

std::string app_uri(std::string_view path) {
  std::string uri(kAppScheme);
  uri += "://";
  uri += kAppHost;
  uri += '/';
  uri += path;
  return uri;
}

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* host = g_uri_get_host(parsed);
  const bool own = std::string_view(g_uri_get_scheme(parsed)) == kAppScheme && host != nullptr &&
                   std::string_view(host) == kAppHost && g_uri_get_port(parsed) == -1 &&
                   g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return own;
}

void register_app_scheme(WebKitWebContext* web_context, const AppContext& context) {
  const std::string scheme(kAppScheme);
  // No destroy notify is given: the context is only borrowed, which is why it must outlive the web
  // context.
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve,
                                         const_cast<AppContext*>(&context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvel::shell
