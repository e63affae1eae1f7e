#pragma once
// The application context: everything the shell needs to open the window and serve the front
// end, compiled into the program from config/ and the front end's build output. It is built
// once at start and read-only afterwards, so any thread may read it.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/window/assets.hpp"

namespace korvel::shell {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string text;
};

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0xff;
};

struct WindowConfig {
  std::string label;  // the name under which the permission list grants operations
  std::string url;    // the page, relative to the app origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  std::string theme;  // "dark" or "light"
  Rgba background;
};

struct CspDirective {
  std::string name;
  std::string sources;
};

// One granted operation ("plugin:opener|open_url") with the windows it is granted to and, for
// operations that take an address, the address patterns it may reach.
struct Permission {
  std::string operation;
  std::vector<std::string> windows;
  bool remote = false;  // false: only the program's own pages may call it
  std::vector<std::string> scope;
};

struct UpdaterConfig {
  std::string endpoint;
  std::string pubkey;  // minisign public key file, base64
};

struct AppConfig {
  std::string product_name;
  Version version;
  std::string identifier;
  std::string api_host;
  WindowConfig window;
  std::vector<CspDirective> csp;
  std::vector<Permission> permissions;
  UpdaterConfig updater;
};

struct AppContext {
  AppConfig config;
  EmbeddedAssets assets;
};

// Both generated at build time (scripts/embed_context.cpp).
AppConfig compiled_config();
EmbeddedAssets embedded_assets();

}  // namespace korvel::shell
