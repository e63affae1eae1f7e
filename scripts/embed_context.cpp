// Turns config/korvel.json and the front end's build output into C++: the compiled-in
// configuration with its build settings filled in, the permission list resolved into one entry
// per granted operation, the five front-end files as raw brotli streams and the SHA-256 script
// hashes of the content security policy. Run by the build; rewrites its output only when an
// input changed.
//
//   korvel_embed_context --config FILE --output FILE --version X.Y.Z
//                        --api-host HOST --updater-pubkey BASE64 [--dist DIR] [--placeholder]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  fs::path config;
  fs::path output;
  std::optional<fs::path> dist;
  std::string version;
  std::string api_host;
  std::string updater_pubkey;
  bool placeholder = false;
};

struct Asset {
  std::string key;
  std::string bytes;
  bool text = true;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string sha256(const std::string& bytes) {
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string brotli(const Asset& asset) {
  std::string out(BrotliEncoderMaxCompressedSize(asset.bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             asset.text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             asset.bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(asset.bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw Failure("brotli compression failed for " + asset.key);
  }
  out.resize(size);
  return out;
}

// A C++ string literal; every byte outside plain printable ASCII as a three-digit octal escape,
// which never runs into the character after it.
std::string cpp_literal(const std::string& bytes) {
  std::string out = "\"";
  int column = 0;
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out += "\"\n    \"";
      column = 0;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      column += 2;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
      column += 1;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
      column += 4;
    }
  }
  out += '"';
  return out;
}

// ---- configuration ----

std::string substitute(std::string text, const Options& options) {
  const std::map<std::string, std::string> settings = {
      {"KORVEL_API_HOST", options.api_host},
      {"KORVEL_UPDATER_PUBKEY", options.updater_pubkey},
  };
  std::size_t at = 0;
  while ((at = text.find("${", at)) != std::string::npos) {
    std::size_t end = text.find('}', at);
    if (end == std::string::npos) throw Failure("unterminated ${ in " + text);
    std::string name = text.substr(at + 2, end - at - 2);
    auto setting = settings.find(name);
    if (setting == settings.end()) throw Failure("unknown build setting ${" + name + "}");
    text.replace(at, end - at + 1, setting->second);
    at += setting->second.size();
  }
  return text;
}

void substitute_all(Json& value, const Options& options) {
  if (value.is_string()) {
    value = substitute(value.get<std::string>(), options);
  } else if (value.is_structured()) {
    for (auto& item : value) substitute_all(item, options);
  }
}

const Json& member(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) {
    throw Failure(std::string("config: missing \"") + key + "\"");
  }
  return object.at(key);
}

std::string text_of(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw Failure(std::string("config: \"") + key + "\" must be a text");
  return value.get<std::string>();
}

int size_of(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_number_integer() || value.get<long long>() <= 0 ||
      value.get<long long>() > 100000) {
    throw Failure(std::string("config: \"") + key + "\" must be a positive whole number");
  }
  return value.get<int>();
}

// A host name, optionally followed by ":" and a port (test builds serve on a port of their own).
void check_api_host(const std::string& host) {
  const std::size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  bool ok = !name.empty() && name.front() != '.' && name.front() != '-';
  for (char c : name) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-');
  }
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    ok = ok && !port.empty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoi(port) > 0 && std::stoi(port) <= 65535;
  }
  if (!ok) {
    throw Failure("KORVEL_API_HOST must be a plain host name, optionally with :port, got \"" +
                  host + "\"");
  }
}

// A minisign public key file, base64: a comment line and a key line holding "Ed", an 8-byte key
// id and the 32-byte Ed25519 key.
void check_pubkey(const std::string& pubkey) {
  auto file = unbase64(pubkey);
  bool ok = file.has_value();
  if (ok) {
    std::istringstream lines(*file);
    std::string comment, key;
    std::getline(lines, comment);
    std::getline(lines, key);
    auto raw = unbase64(key);
    ok = comment.starts_with("untrusted comment:") && raw && raw->size() == 42 &&
         raw->starts_with("Ed");
  }
  if (!ok) throw Failure("KORVEL_UPDATER_PUBKEY must be a base64-encoded minisign public key");
}

std::array<int, 3> parse_version(const std::string& text) {
  std::array<int, 3> parts{};
  char dot1 = 0, dot2 = 0, rest = 0;
  std::istringstream in(text);
  if (!(in >> parts[0] >> dot1 >> parts[1] >> dot2 >> parts[2]) || dot1 != '.' || dot2 != '.' ||
      (in >> rest)) {
    throw Failure("config: version \"" + text + "\" is not major.minor.patch");
  }
  return parts;
}

std::string parse_colour(const std::string& text) {
  bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
            std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(c); });
  if (!ok) throw Failure("config: backgroundColor must be #rrggbb or #rrggbbaa");
  auto byte = [&](std::size_t at) {
    return std::to_string(std::stoi(text.substr(at, 2), nullptr, 16));
  };
  std::string alpha = text.size() == 9 ? byte(7) : "255";
  return "{" + byte(1) + ", " + byte(3) + ", " + byte(5) + ", " + alpha + "}";
}

struct Grant {
  std::string operation;
  std::vector<std::string> scope;
};

std::vector<Grant> resolve_grants(const Json& grants) {
  std::vector<Grant> out;
  auto add = [&](const std::string& facility, const Json& name, const Json* scope) {
    if (!name.is_string()) throw Failure("config: grant names must be texts in " + facility);
    Grant grant{"plugin:" + facility + "|" + name.get<std::string>(), {}};
    if (scope != nullptr) {
      for (const Json& pattern : *scope) {
        if (!pattern.is_string()) throw Failure("config: scope patterns must be texts");
        grant.scope.push_back(pattern.get<std::string>());
      }
    }
    for (const Grant& known : out) {
      if (known.operation == grant.operation)
        throw Failure("config: " + grant.operation + " granted twice");
    }
    out.push_back(std::move(grant));
  };
  for (const auto& [facility, entries] : grants.items()) {
    if (!entries.is_array()) throw Failure("config: grants of " + facility + " must be a list");
    for (const Json& entry : entries) {
      if (entry.is_object()) {
        const Json& scope = member(entry, "scope");
        for (const Json& name : member(entry, "allow")) add(facility, name, &scope);
      } else {
        add(facility, entry, nullptr);
      }
    }
  }
  return out;
}

std::string string_list(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += cpp_literal(items[i]);
  }
  return out + "}";
}

std::string config_function(const Json& config, const Options& options) {
  const Json& window = member(config, "window");
  const Json& permissions = member(config, "permissions");
  const Json& updater = member(config, "updater");
  std::string version = text_of(config, "version");
  if (version != options.version) {
    throw Failure("config: version " + version + " differs from the project version " +
                  options.version);
  }
  auto parts = parse_version(version);
  int width = size_of(window, "width"), height = size_of(window, "height");
  int min_width = size_of(window, "minWidth"), min_height = size_of(window, "minHeight");
  if (min_width > width || min_height > height) {
    throw Failure("config: the window's minimum size exceeds its size");
  }
  std::string theme = text_of(window, "theme");
  if (theme != "dark" && theme != "light") throw Failure("config: theme must be dark or light");
  std::string updater_pubkey = text_of(updater, "pubkey");
  check_pubkey(updater_pubkey);

  std::vector<std::string> windows;
  for (const Json& label : member(permissions, "windows"))
    windows.push_back(label.get<std::string>());
  const bool remote = member(permissions, "remote").get<bool>();

  std::ostringstream out;
  out << "AppConfig compiled_config() {\n"
      << "  AppConfig c;\n"
      << "  c.product_name = " << cpp_literal(text_of(config, "productName")) << ";\n"
      << "  c.version = {" << parts[0] << ", " << parts[1] << ", " << parts[2] << ", "
      << cpp_literal(version) << "};\n"
      << "  c.identifier = " << cpp_literal(text_of(config, "identifier")) << ";\n"
      << "  c.api_host = " << cpp_literal(text_of(config, "apiHost")) << ";\n"
      << "  c.window.label = " << cpp_literal(text_of(window, "label")) << ";\n"
      << "  c.window.url = " << cpp_literal(text_of(window, "url")) << ";\n"
      << "  c.window.title = " << cpp_literal(text_of(window, "title")) << ";\n"
      << "  c.window.width = " << width << ";\n"
      << "  c.window.height = " << height << ";\n"
      << "  c.window.min_width = " << min_width << ";\n"
      << "  c.window.min_height = " << min_height << ";\n"
      << "  c.window.center = " << (member(window, "center").get<bool>() ? "true" : "false")
      << ";\n"
      << "  c.window.theme = " << cpp_literal(theme) << ";\n"
      << "  c.window.background = " << parse_colour(text_of(window, "backgroundColor")) << ";\n";
  for (const auto& [name, sources] : member(member(config, "security"), "csp").items()) {
    out << "  c.csp.push_back({" << cpp_literal(name) << ", "
        << cpp_literal(sources.get<std::string>()) << "});\n";
  }
  for (const Grant& grant : resolve_grants(member(permissions, "grants"))) {
    out << "  c.permissions.push_back({" << cpp_literal(grant.operation) << ", "
        << string_list(windows) << ", " << (remote ? "true" : "false") << ", "
        << string_list(grant.scope) << "});\n";
  }
  out << "  c.updater.endpoint = " << cpp_literal(text_of(updater, "endpoint")) << ";\n"
      << "  c.updater.pubkey = " << cpp_literal(updater_pubkey) << ";\n"
      << "  return c;\n"
      << "}\n";
  return out.str();
}

// ---- front-end files ----

// A page, a start script, a bundle, a stylesheet and a logo that stand in for the front end
// where a build without it was asked for.
std::vector<Asset> placeholder_assets() {
  // The smallest valid PNG: one transparent pixel.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0d, 0x0a, 0x2d, 0xb4, 0x00,
      0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return {
      {"/index.html",
       "<!doctype html>\n<html lang=\"vi\" class=\"dark\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<title>Korvel</title>\n"
       "<script type=\"module\" src=\"/assets/index-placeholder.js\"></script>\n"
       "<link rel=\"stylesheet\" href=\"/assets/index-placeholder.css\">\n</head>\n<body>\n"
       "<div id=\"splash\"><img src=\"/brand-logo.png\" alt=\"\"></div>\n<div id=\"root\"></div>\n"
       "<script src=\"/splash-boot.js\"></script>\n</body>\n</html>\n",
       true},
      {"/assets/index-placeholder.js",
       "document.getElementById('root').textContent = 'Korvel placeholder';\n"
       "window.__placeholderBundleRan = true;\n",
       true},
      {"/brand-logo.png", std::string(std::begin(kPng), std::end(kPng)), false},
      {"/assets/index-placeholder.css", "html,body{margin:0;background:#16181c;color:#ecedf0}\n",
       true},
      {"/splash-boot.js", "window.__splashBootRan = true;\n", true},
  };
}

std::vector<Asset> dist_assets(const fs::path& dist) {
  if (!fs::is_directory(dist)) {
    throw Failure("the front end's build output " + dist.string() +
                  " is missing: build it first (cd ui && npm ci && npm run build), or configure "
                  "with -DKORVEL_UI_PLACEHOLDER=ON to embed a placeholder page");
  }
  auto one_in_assets = [&](const std::string& extension) {
    std::vector<std::string> found;
    if (fs::is_directory(dist / "assets")) {
      for (const auto& entry : fs::directory_iterator(dist / "assets")) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
          found.push_back(entry.path().filename().string());
        }
      }
    }
    if (found.size() != 1) {
      throw Failure("expected exactly one " + extension + " file in " + (dist / "assets").string() +
                    ", found " + std::to_string(found.size()));
    }
    return "/assets/" + found.front();
  };
  std::vector<Asset> assets = {
      {"/index.html", {}, true},      {one_in_assets(".js"), {}, true},
      {"/brand-logo.png", {}, false}, {one_in_assets(".css"), {}, true},
      {"/splash-boot.js", {}, true},
  };
  for (Asset& asset : assets) asset.bytes = read_file(dist / asset.key.substr(1));
  return assets;
}

std::string assets_code(const std::vector<Asset>& assets) {
  std::ostringstream out;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    std::string stored = brotli(assets[i]);
    out << "// " << assets[i].key << ": " << assets[i].bytes.size() << " bytes, " << stored.size()
        << " stored\n"
        << "constexpr char kFile" << i << "[] =\n    " << cpp_literal(stored) << ";\n\n";
  }
  out << "const EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {" << cpp_literal(assets[i].key)
        << ", {reinterpret_cast<const unsigned char*>(kFile" << i << "), sizeof kFile" << i
        << " - 1}, " << assets[i].bytes.size() << "},\n";
  }
  out << "};\n";
  return out.str();
}

// The bundle's and the start script's digests, in that order.
std::vector<std::string> script_hashes(const std::vector<Asset>& assets) {
  std::vector<std::string> hashes;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Asset& asset : assets) {
      bool bundle = asset.key.starts_with("/assets/") && asset.key.ends_with(".js");
      if ((pass == 0 && bundle) || (pass == 1 && asset.key == "/splash-boot.js")) {
        hashes.push_back("'sha256-" + base64(sha256(asset.bytes)) + "'");
      }
    }
  }
  return hashes;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw Failure(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--config")
      options.config = value();
    else if (arg == "--output")
      options.output = value();
    else if (arg == "--dist")
      options.dist = fs::path(value());
    else if (arg == "--version")
      options.version = value();
    else if (arg == "--api-host")
      options.api_host = value();
    else if (arg == "--updater-pubkey")
      options.updater_pubkey = value();
    else if (arg == "--placeholder")
      options.placeholder = true;
    else
      throw Failure("unknown argument " + arg);
  }
  if (options.config.empty() || options.output.empty() || options.version.empty()) {
    throw Failure("--config, --output and --version are required");
  }
  return options;
}

int generate(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  check_api_host(options.api_host);
  check_pubkey(options.updater_pubkey);

  const std::string config_text = read_file(options.config);
  Json config = Json::parse(config_text, nullptr, false);
  if (config.is_discarded()) throw Failure(options.config.string() + " is not valid JSON");
  substitute_all(config, options);

  fs::path dist = options.dist.value_or(options.config.parent_path() /
                                        text_of(member(config, "build"), "frontendDist"));
  std::vector<Asset> assets = options.placeholder ? placeholder_assets() : dist_assets(dist);

  // Everything the output depends on, this program included.
  std::string inputs = read_file("/proc/self/exe") + '\0' + config_text + '\0' + options.version +
                       '\0' + options.api_host + '\0' + options.updater_pubkey;
  for (const Asset& asset : assets) inputs += '\0' + asset.key + '\0' + asset.bytes;
  const std::string fingerprint = "// fingerprint " + hex(sha256(inputs)) + "\n";
  if (fs::exists(options.output)) {
    std::ifstream existing(options.output);
    std::string first;
    std::getline(existing, first);
    if (first + "\n" == fingerprint) return 0;
  }

  std::ostringstream out;
  out << fingerprint
      << "// Generated by scripts/embed_context.cpp from config/korvel.json and the front end's "
         "build output. Do not edit.\n\n"
      << "#include \"shell/context.hpp\"\n\n"
      << "namespace korvel::shell {\n\nnamespace {\n\n"
      << assets_code(assets) << "\n}  // namespace\n\n"
      << config_function(config, options) << "\n"
      << "EmbeddedAssets embedded_assets() {\n"
      << "  return EmbeddedAssets(kFiles, " << string_list(script_hashes(assets)) << ");\n"
      << "}\n\n}  // namespace korvel::shell\n";

  fs::create_directories(options.output.parent_path());
  fs::path temporary = options.output;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) throw Failure("cannot write " + temporary.string());
  }
  fs::rename(temporary, options.output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    std::fprintf(stderr, "embed_context: libsodium failed to start\n");
    return 1;
  }
  try {
    return generate(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "embed_context: %s\n", error.what());
    return 1;
  }
}
