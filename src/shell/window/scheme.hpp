#pragma once
// The app origin: the embedded front-end files are served under korvel://localhost/ through a
// URI scheme of the program's own. Pages get the content security policy; a path that is not
// one of the embedded keys gets an empty 404.

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/context.hpp"

namespace korvel::shell {

inline constexpr std::string_view kAppScheme = "korvel";
inline constexpr std::string_view kAppHost = "localhost";

// "korvel://localhost/" followed by path (without its leading "/").
std::string app_uri(std::string_view path);
// True when uri lies on the app origin.
bool is_app_uri(const char* uri);

// Serves context's files on context's web context; context must outlive the web context.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace korvel::shell
