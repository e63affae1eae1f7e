// The shell's parts that need no window: the embedded-file store, the content security policy,
// where the window's view may navigate, the permission list and the routing of calls from the
// page.

#include <memory>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/page/ipc.hpp"
#include "shell/page/operations.hpp"
#include "shell/page/permissions.hpp"
#include "shell/window/assets.hpp"
#include "shell/window/csp.hpp"
#include "shell/window/navigation.hpp"

namespace korvel::shell {
namespace {

// Compresses at quality 9 with the default window into a buffer sized by the encoder's worst-case
// bound plus slack, then trims it to the length written; a failed compression is reported through
// EXPECT_TRUE, so the helper itself does not stop the test.
std::vector<unsigned char> brotli(const std::string& bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  // Goes in as the buffer's capacity and comes back from the encoder as the number of bytes it
  // wrote, which the resize below keeps.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Each stored file comes back as exactly its original bytes, binary and empty ones included, and a
// lookup matches the key byte for byte: case, a missing or trailing slash, dot segments and a
// query string all miss.
TEST(EmbeddedAssets, GetsEachFileExactlyAndNothingElse) {
  const std::string page = "<!doctype html><title>Korvel</title>\n";
  // A PNG signature with a NUL byte followed by 3000 zero bytes, so the comparison checks that the
  // contents come back at full length past embedded zeros.
  std::string logo = "\x89PNG\r\n\x1a\n";
  logo += std::string(3000, '\0') + "IEND";
  const auto page_stored = brotli(page), logo_stored = brotli(logo), empty_stored = brotli("");
  // Each entry is the key, the compressed bytes and the uncompressed length; the empty file is
  // stored as a real compressed stream of length 0.
  const EmbeddedFile files[] = {{"/index.html", page_stored, page.size()},
                                {"/brand-logo.png", logo_stored, logo.size()},
                                {"/empty.js", empty_stored, 0}};
  // The second argument is the list of script hashes, which script_hashes hands back for the page
  // in the order given.
  EmbeddedAssets assets(files, {"'sha256-bundle'", "'sha256-boot'"});

  EXPECT_EQ(assets.get("/index.html"), page);
  EXPECT_EQ(assets.get("/brand-logo.png"), logo);
  EXPECT_EQ(assets.get("/empty.js"), std::string());
  for (const char* key : {"/", "", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/",
                          "/../index.html", "/index.html?x=1"}) {
    EXPECT_EQ(assets.get(key), std::nullopt) << key;
  }
  // One listing entry per stored file, with no extra entry for the root or anything else.
  EXPECT_EQ(assets.list().size(), 3u);
  EXPECT_EQ(assets.script_hashes("/index.html"),
            (std::vector<std::string>{"'sha256-bundle'", "'sha256-boot'"}));
}

// Bytes that are not a valid compressed stream give nullopt rather than partial or garbled
// contents, whatever length the entry claims.
TEST(EmbeddedAssets, CorruptStreamGivesNothing) {
  const unsigned char garbage[] = {0xff, 0xfe, 0x00, 0x42};
  const EmbeddedFile files[] = {{"/index.html", garbage, 10}};
  EXPECT_EQ(EmbeddedAssets(files, {}).get("/index.html"), std::nullopt);
}

// The type follows the extension alone, so hashed bundle names still map to script and style;
// is_page is true for the HTML page and false for a script.
TEST(EmbeddedAssets, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/index-CZPD4MVC.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/index-9HUxSSjp.css"), "text/css");
  EXPECT_EQ(content_type_for("/brand-logo.png"), "image/png");
  EXPECT_TRUE(is_page("/index.html"));
  EXPECT_FALSE(is_page("/splash-boot.js"));
}

// Directives come out in the given order, joined by "; ", and the hashes are appended only to
// script-src, after its own sources and in their given order.
TEST(ContentSecurityPolicy, DirectivesInOrderWithHashesAndNoLoopbackOrigin) {
  const std::vector<CspDirective> directives = {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"connect-src", "'self' ipc:"},
      {"img-src", "'self' data: blob: asset:"},
      {"font-src", "'self' data:"},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
      {"frame-ancestors", "'none'"},
      {"form-action", "'none'"},
      {"frame-src", "'none'"},
      {"worker-src", "'none'"},
  };
  const std::vector<std::string> hashes = {"'sha256-BUNDLE'", "'sha256-BOOT'"};
  // WebKit sends every *.localhost address to this machine's loopback: the policy names none.
  EXPECT_EQ(content_security_policy(directives, hashes),
            "default-src 'self'; script-src 'self' 'sha256-BUNDLE' 'sha256-BOOT'; "
            "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:; "
            "img-src 'self' data: blob: asset:; font-src 'self' data:; "
            "object-src 'none'; base-uri 'self'; frame-ancestors 'none'; form-action 'none'; "
            "frame-src 'none'; worker-src 'none'");
}

// A load in the view goes through only when it is not for a new window and its address equals the
// awaited address exactly; any other address in the view is refused, and every new-window request
// opens outside, even one for the page itself.
TEST(Navigation, OnlyTheWindowsOwnLoadOfItsPageGoesThrough) {
  const std::string_view page = "korvel://localhost/index.html";
  using enum NavigationVerdict;
  // awaited is the address the window is itself waiting to load, and it is empty once the page has
  // loaded; new_window marks a request for a window of its own.
  struct Case {
    std::string_view address;
    bool new_window;
    std::string_view awaited;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {page, false, page, kLoad},  // at start, and again after the web process ended
      // The page itself, once loaded: a dropped link to it, a reload by script, a plain link.
      {page, false, "", kRefuse},
      {"korvel://localhost/index.html#x", false, "", kRefuse},
      {"korvel://localhost/brand-logo.png", false, "", kRefuse},
      {"korvel://localhost/index.html?", false, page, kRefuse},
      {"about:blank", false, "", kRefuse},
      {"about:blank", false, page, kRefuse},
      {"about:srcdoc", false, "", kRefuse},
      {"file:///home/user/clip.mp4", false, "", kRefuse},  // a file dropped on the view
      {"http://ipc.localhost/", false, "", kRefuse},
      {"https://example.com/", false, "", kRefuse},
      {"data:text/html,x", false, "", kRefuse},
      {"javascript:void(0)", false, "", kRefuse},
      {"", false, "", kRefuse},
      {"https://example.com/", true, "", kOpenOutside},
      {"mailto:a@example.com", true, page, kOpenOutside},
      {page, true, page, kOpenOutside},
  };
  // The failure message names all three inputs, since several cases share an address.
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation({c.address, c.new_window, c.awaited}), c.verdict)
        << c.address << " new window " << c.new_window << " awaited " << c.awaited;
  }
}

// Builds a Permission for the operation on the window "main", with an optional address scope; an
// empty scope places no limit on the address, as the dialog case below shows.
Permission grant(std::string operation, std::vector<std::string> scope = {}) {
  return {std::move(operation), {"main"}, false, std::move(scope)};
}

// authorize hands back the matching permission on success; a refusal names the operation together
// with either the caller's window or remote content, the latter when the caller's second field is
// false.
TEST(PermissionList, GrantsOnlyNamedOperationsToTheWindowsOwnPages) {
  PermissionList list({grant("plugin:window|set_theme"), grant("plugin:window|close")});
  const Caller main{"main", true};

  auto allowed = list.authorize("plugin:window|set_theme", main);
  ASSERT_TRUE(allowed.has_value());
  EXPECT_EQ((*allowed)->operation, "plugin:window|set_theme");

  EXPECT_EQ(list.authorize("plugin:window|set_title", main).error().message(),
            "plugin:window|set_title not allowed on window \"main\"");
  EXPECT_EQ(list.authorize("plugin:window|close", Caller{"other", true}).error().message(),
            "plugin:window|close not allowed on window \"other\"");
  EXPECT_EQ(list.authorize("plugin:window|close", Caller{"main", false}).error().message(),
            "plugin:window|close not allowed from remote content");
}

// A scope pattern must match the whole address, with '*' covering any run that includes '/', '?'
// and '#'; a leading blank, another scheme, a host with more after it and a host followed by '@'
// all fail.
TEST(PermissionList, AddressScopes) {
  const Permission opener =
      grant("plugin:opener|open_url", {"mailto:*", "tel:*", "http://*", "https://*"});
  const Permission http = grant("plugin:http|fetch", {"https://api.example.com/channel/*"});
  struct Case {
    const Permission& grant;
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {opener, "mailto:support@example.com", true},
      {opener, "tel:+84123456", true},
      {opener, "http://example.com/", true},
      {opener, "https://example.com/a?b#c", true},
      {opener, "file:///etc/passwd", false},
      {opener, "javascript:alert(1)", false},
      {opener, "ftp://example.com", false},
      {opener, " https://example.com", false},
      {http, "https://api.example.com/channel/keys", true},
      {http, "https://api.example.com/channel/manifest", true},
      {http, "https://api.example.com/updates/korvel/stable/latest.json", false},
      {http, "http://api.example.com/channel/keys", false},
      {http, "https://other.example.com/channel/keys", false},
      {http, "https://api.example.com.evil.test/channel/keys", false},
      {http, "https://api.example.com@evil.test/channel/keys", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_scope(c.grant, c.address).has_value(), c.allowed) << c.address;
  }
  EXPECT_EQ(
      check_scope(opener, "file:///etc/passwd").error().message(),
      "plugin:opener|open_url not allowed: file:///etc/passwd is outside the permitted scope");
  // With no scope in the grant, any address passes.
  EXPECT_TRUE(check_scope(grant("plugin:dialog|open"), "anything").has_value());
}

// '*' matches the empty string; the match backtracks, so a later 'b' can be paired with the
// pattern's 'b'; the text must be used up to its end; stars in a row match empty.
TEST(PermissionList, GlobMatch) {
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("a*b*c", "a--b--b--c"));
  EXPECT_FALSE(glob_match("a*b*c", "a--b--b--cd"));
  EXPECT_FALSE(glob_match("abc", "ab"));
  EXPECT_TRUE(glob_match("ab**", "ab"));
}

// Records how a call was answered.
class RecordingReply final : public CallReply {
 public:
  // Both answers are stored as full envelope text, so tests compare exactly what was answered,
  // kind included.
  void resolve(std::string json) override { answers.push_back(ok_envelope(json)); }
  void reject(std::string json) override { answers.push_back(err_envelope(json)); }
  std::vector<std::string> answers;
};

// The router gets a permission list granting two operations, a plugin "app" that provides only
// "version", and a callback for native commands that claims only korvel_trust_paths.
class Routing : public ::testing::Test {
 protected:
  Routing()
      : router_(
            PermissionList({grant("plugin:app|version"), grant("plugin:window|title")}),
            {Plugin{"app",
                    {{"version",
                      [this](const OperationCall& call) {
                        // Keeps the parsed arguments so a test can check what the handler
                        // received.
                        seen_args_ = call.args;
                        call.resolve("1.1.6");
                      }}},
                    {}}},
            [this](std::string_view command, std::string args, std::shared_ptr<CallReply> reply) {
              // Returning false leaves the command unclaimed, so the router reports it as not
              // found.
              if (command != "korvel_trust_paths") return false;
              invoked_.emplace_back(std::string(command), std::move(args));
              reply->resolve("null");
              return true;
            }) {}

  // Routes one message as window "main", from its own page unless own_page is false, with a fresh
  // reply, and returns every answer that reply recorded.
  std::vector<std::string> call(std::string command, std::string args, bool own_page = true) {
    auto reply = std::make_shared<RecordingReply>();
    ShellServices shell;
    router_.route(shell, Caller{"main", own_page}, CallMessage{std::move(command), std::move(args)},
                  reply);
    return reply->answers;
  }

  OperationRouter router_;
  nlohmann::json seen_args_;
  std::vector<std::pair<std::string, std::string>> invoked_;
};

// A native command reaches the callback without any grant, and its arguments arrive as the raw
// text sent.
TEST_F(Routing, NativeCommandsNeedNoGrant) {
  EXPECT_EQ(call("korvel_trust_paths", R"({"paths":["/a"]})"),
            std::vector<std::string>{R"({"ok":null})"});
  ASSERT_EQ(invoked_.size(), 1u);
  EXPECT_EQ(invoked_[0].second, R"({"paths":["/a"]})");  // handed on as sent
}

// Each refusal is a single err envelope: an unknown native command, one differing only by case or
// by a trailing blank (quoted as sent, hence the double blank), any command from remote content,
// an operation with no grant, and a granted operation that no plugin provides.
TEST_F(Routing, EveryRefusalIsAnErrEnvelope) {
  const std::pair<std::pair<std::string, bool>, std::string> cases[] = {
      {{"korvel_nope", true}, R"({"err":"Command korvel_nope not found"})"},
      {{"Korvel_trust_paths", true}, R"({"err":"Command Korvel_trust_paths not found"})"},
      {{"korvel_trust_paths ", true}, R"({"err":"Command korvel_trust_paths  not found"})"},
      {{"korvel_trust_paths", false},
       R"({"err":"korvel_trust_paths not allowed from remote content"})"},
      {{"plugin:window|set_title", true},
       R"({"err":"plugin:window|set_title not allowed on window \"main\""})"},
      {{"plugin:app|version", false},
       R"({"err":"plugin:app|version not allowed from remote content"})"},
      // Granted, but no plugin provides it.
      {{"plugin:window|title", true}, R"({"err":"Command plugin:window|title not found"})"},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(call(command.first, "{}", command.second), std::vector<std::string>{expected})
        << command.first;
  }
  // The callback never recorded a call, so no refused case reached the native handler as
  // korvel_trust_paths.
  EXPECT_TRUE(invoked_.empty());
}

// The arguments are parsed to JSON before the handler runs; text that is not a JSON object is
// answered with an err envelope naming the command.
TEST_F(Routing, GrantedOperationGetsItsArguments) {
  EXPECT_EQ(call("plugin:app|version", R"({"x":1})"),
            std::vector<std::string>{R"({"ok":"1.1.6"})"});
  EXPECT_EQ(seen_args_, nlohmann::json::parse(R"({"x":1})"));
  EXPECT_EQ(
      call("plugin:app|version", "[1]"),
      std::vector<std::string>{
          R"({"err":"invalid args for command `plugin:app|version`: expected a JSON object"})"});
}

// Only an object whose "cmd" and "args" are both strings is accepted, and args stays unparsed JSON
// text; a missing args, a number for cmd, an object for args and broken JSON are all rejected.
TEST(IpcMessages, ParsesOnlyTheBridgesForm) {
  auto message = parse_call_message(R"({"cmd":"korvel_scan_folder","args":"{\"root\":\"/v\"}"})");
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->command, "korvel_scan_folder");
  EXPECT_EQ(message->args_json, R"({"root":"/v"})");
  for (const char* text : {"", "null", "[]", R"({"cmd":"x"})", R"({"cmd":1,"args":"{}"})",
                           R"({"cmd":"x","args":{}})", "{"}) {
    EXPECT_FALSE(parse_call_message(text).has_value()) << text;
  }
}

// ok_envelope inserts the value text verbatim, keeping key order; json_string replaces an invalid
// UTF-8 byte with U+FFFD; delivery_script passes each event as its ids and its payload as a JSON
// string, in the order given, guarded by a check that the page's bridge exists.
TEST(IpcMessages, EnvelopesKeepTheValueTextAndEventsTheirOrder) {
  EXPECT_EQ(ok_envelope(R"({"z":1,"a":2})"), R"({"ok":{"z":1,"a":2}})");
  EXPECT_EQ(err_envelope(json_string("Command \"x\" not found")),
            R"({"err":"Command \"x\" not found"})");
  EXPECT_EQ(json_string("bad \xff byte"), "\"bad \xef\xbf\xbd byte\"");
  EXPECT_EQ(
      delivery_script({{{1, 3}, R"({"count":1})"}, {{2}, "null"}}),
      R"(window.__KORVEL_IPC__&&window.__KORVEL_IPC__.__deliver([[[1,3],"{\"count\":1}"],[[2],"null"]]);)");
}

}  // namespace
}  // namespace korvel::shell
