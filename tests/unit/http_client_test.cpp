// The page's HTTP client: which addresses it may reach, and GET against a local HTTPS server
// whose own CA this test build trusts (status, headers, exact bytes, cancel, TLS verification,
// the limit on a body's size).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "shell/http/http_client.hpp"
#include "shell/http/http_scope.hpp"
#include "shell/http/plugin_http.hpp"
#include "shell/page/ipc.hpp"
#include "support/reply.hpp"

// The process environment, passed to posix_spawn so the test server starts with this process's
// variables.
extern char** environ;

namespace korvel::shell {
namespace {

namespace fs = std::filesystem;

TEST(HttpScope, OnlyHttpsOnTheApiHostUnderChannel) {
  const std::vector<std::string> patterns = {"https://api.example.test/channel/*"};
  struct Case {
    const char* url;
    const char* sent;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://api.example.test/channel/keys", "https://api.example.test/channel/keys"},
      {"https://api.example.test/channel/manifest", "https://api.example.test/channel/manifest"},
      {"HTTPS://API.Example.TEST/channel/manifest?v=2",
       "https://api.example.test/channel/manifest?v=2"},
      {"https://api.example.test:443/channel/keys", "https://api.example.test/channel/keys"},
      {"http://api.example.test/channel/keys", nullptr},
      {"ftp://api.example.test/channel/keys", nullptr},
      {"https://api.example.test/updates/korvel/stable/latest.json", nullptr},
      {"https://api.example.test/channel", nullptr},
      {"https://api.example.test/Channel/keys", nullptr},
      {"https://api.example.test/channel/../updates/x", nullptr},
      {"https://api.example.test/channel/%2e%2e/updates/x", nullptr},
      {"https://api.example.test/channel/%2E%2E%2Fupdates", nullptr},
      {"https://api.example.test/channel/a/./b", "https://api.example.test/channel/a/b"},
      {"https://api.example.test:8443/channel/keys", nullptr},
      {"https://user:pw@api.example.test/channel/keys", nullptr},
      {"https://api.example.test@evil.test/channel/keys", nullptr},
      {"https://api.example.test.evil.test/channel/keys", nullptr},
      {"https://evil.test/channel/keys?https://api.example.test/channel/", nullptr},
      {"https://evil.test/https://api.example.test/channel/keys", nullptr},
      {"https://api.example.test/channel/keys#frag", nullptr},
      {"https://api.example.test/channel/ke ys", nullptr},
      {"https://api.example.test\\@evil.test/channel/keys", nullptr},
      {"https://api.example.test/channel/keys\r\nHost: evil", nullptr},
      {"/channel/keys", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto checked = check_http_address(c.url, "api.example.test", patterns);
    if (c.sent == nullptr) {
      EXPECT_FALSE(checked) << c.url << " -> " << (checked ? *checked : "");
    } else {
      ASSERT_TRUE(checked) << c.url << ": " << checked.error().message();
      EXPECT_EQ(*checked, c.sent);
    }
  }
  // A configured port is part of the host.
  EXPECT_TRUE(check_http_address("https://localhost:8443/channel/keys", "localhost:8443",
                                 {"https://localhost:8443/channel/*"}));
  // With no port written the address means 443, which does not match the configured host
  // localhost:8443.
  EXPECT_FALSE(check_http_address("https://localhost/channel/keys", "localhost:8443",
                                  {"https://localhost:8443/channel/*"}));
}

// Among duplicate names the first entry in list order wins, which is "1" for X-Dup. A name that is
// absent gives nullopt.
TEST(HttpHeaders, NamesCompareWithoutRegardToCase) {
  const HttpHeaders headers = {
      {"Content-Type", "a"}, {"x-manifest-signature", "b"}, {"X-Dup", "1"}, {"x-dup", "2"}};
  EXPECT_EQ(header_value(headers, "X-Manifest-Signature"), "b");
  EXPECT_EQ(header_value(headers, "CONTENT-TYPE"), "a");
  EXPECT_EQ(header_value(headers, "x-DUP"), "1");
  EXPECT_EQ(header_value(headers, "X-Missing"), std::nullopt);
}

// ---- against a local server ----

void run_ok(const std::vector<std::string>& args) {
  // Fails the current test unless openssl started and exited with status 0, printing its stderr.
  auto ran = platform::run_process("/usr/bin/openssl", args);
  ASSERT_TRUE(ran && ran->exit_status == 0) << (ran ? ran->stderr_bytes : "openssl did not start");
}

// Once per suite, makes a throwaway CA and a localhost certificate signed by it, writes a file to
// serve and starts a Python HTTPS server. Before each test, KORVEL_TEST_CA_FILE points the client
// at that CA.
class LocalServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder is named by process id, so separate processes get separate folders. A leftover
    // from an earlier run with the same id is removed first.
    folder_ = fs::temp_directory_path() / ("korvel-http-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "files");
    const std::string f = folder_.string();
    // A self-signed CA with an unencrypted key (-nodes), valid for two days.
    run_ok({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f + "/ca.key", "-out",
            f + "/ca.pem", "-days", "2", "-subj", "/CN=Korvel Test CA"});
    run_ok({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", f + "/server.key", "-out",
            f + "/server.csr", "-subj", "/CN=localhost"});
    std::ofstream(folder_ / "san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    run_ok({"x509", "-req", "-in", f + "/server.csr", "-CA", f + "/ca.pem", "-CAkey", f + "/ca.key",
            "-CAcreateserial", "-out", f + "/server.pem", "-days", "2", "-extfile",
            f + "/san.ext"});
    // 300000 'p' bytes, the body the /files routes are expected to deliver.
    std::ofstream(folder_ / "files/package", std::ios::binary) << std::string(300000, 'p');

    // Both pipes are close-on-exec, so the child keeps only the descriptors duped onto its stdin
    // and stdout, because dup2 leaves the copies without that flag.
    int to_server[2], from_server[2];
    ASSERT_EQ(::pipe2(to_server, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_server, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    // The server takes the certificate, its key and the folder to serve.
    const std::string script = std::string(KORVEL_SOURCE_DIR) + "/tests/support/https_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, f + "/server.pem",
                                     f + "/server.key", f + "/files"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&server_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_server[0]);
    ::close(from_server[1]);
    // The write end of the server's stdin stays open for the whole suite. Closing it in
    // TearDownTestSuite is what ends the server.
    server_input_ = to_server[1];
    std::string line;
    // The server's first output line is the port it listens on. Reading one byte at a time stops
    // at the newline without consuming anything after it.
    char c = 0;
    while (::read(from_server[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(from_server[0]);
    ASSERT_FALSE(line.empty()) << "the test server did not start";
    base_ = "https://localhost:" + line;
  }

  static void TearDownTestSuite() {
    if (server_input_ >= 0) ::close(server_input_);  // the server ends with its input
    // Reaps the server once its input is closed. server_ is still 0 if it was never spawned.
    if (server_ > 0) ::waitpid(server_, nullptr, 0);
    fs::remove_all(folder_);
  }

  // Set before each test because TlsIsVerified unsets and resets it.
  void SetUp() override { ::setenv("KORVEL_TEST_CA_FILE", (folder_ / "ca.pem").c_str(), 1); }
  void TearDown() override { ::unsetenv("KORVEL_TEST_CA_FILE"); }

  // Static inline members shared by every test in the suite and by the derived fixture.
  static inline fs::path folder_;
  static inline std::string base_;
  static inline pid_t server_ = 0;
  // -1 marks the pipe to the server as not open.
  static inline int server_input_ = -1;
};

TEST_F(LocalServer, GetGivesStatusHeadersAndExactBytes) {
  auto response = http_get({base_ + "/channel/bytes", {}, false, {}, {}});
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->status_text, "OK");
  std::string expected;
  // Every byte value 0..255 followed by CRLFCRLF, 260 bytes in all, so NULs and a header-like
  // blank line inside the body must come through exactly.
  for (int i = 0; i < 256; ++i) expected += static_cast<char>(i);
  expected += "\r\n\r\n";
  EXPECT_EQ(response->body, expected);
  EXPECT_EQ(header_value(response->headers, "x-manifest-signature"), "hdr..sig");
  int dups = 0;
  // Both duplicate headers arrive as separate entries, whatever the case of each.
  for (const auto& [name, value] : response->headers) dups += name == "x-dup" || name == "X-Dup";
  EXPECT_EQ(dups, 2);

  auto missing = http_get({base_ + "/channel/missing", {}, false, {}, {}});
  ASSERT_TRUE(missing) << missing.error().message();  // a status is an answer, not a failure
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->status_text, "Not Found");
  EXPECT_EQ(missing->body, "nope");

  auto redirect = http_get({base_ + "/channel/redirect", {}, false, {}, {}});
  ASSERT_TRUE(redirect) << redirect.error().message();
  EXPECT_EQ(redirect->status, 302);  // not followed: it could leave the scope
}

// Without the test CA, the server's chain is not trusted and the GET fails.
TEST_F(LocalServer, TlsIsVerified) {
  ::unsetenv("KORVEL_TEST_CA_FILE");
  auto untrusted = http_get({base_ + "/channel/bytes", {}, false, {}, {}});
  ASSERT_FALSE(untrusted);
  // The certificate names localhost and 127.0.0.1 only.
  ::setenv("KORVEL_TEST_CA_FILE", (folder_ / "ca.pem").c_str(), 1);
  const std::string other_name = "https://127.0.0.2:" + base_.substr(base_.rfind(':') + 1);
  EXPECT_FALSE(http_get({other_name + "/channel/bytes", {}, false, {}, {}}));
}

// on_start must run once, before any chunk, with the announced length or nullopt. on_chunk
// receives the body piece by piece.
TEST_F(LocalServer, ChunksAndLengthAndCutShortTransfers) {
  for (const char* route : {"/files/package", "/files-nolength/package"}) {
    // The outer optional tells whether on_start ran, and the inner one holds the length it
    // reported.
    std::optional<std::optional<std::uint64_t>> started;
    std::string received;
    int chunks = 0;
    HttpGet get{base_ + route, {}, false, {}, {}};
    get.on_start = [&](std::optional<std::uint64_t> length) {
      EXPECT_FALSE(started) << "started twice";
      EXPECT_EQ(chunks, 0);
      started = length;
    };
    get.on_chunk = [&](std::string_view chunk) {
      ++chunks;
      received.append(chunk);
    };
    auto response = http_get(get);
    ASSERT_TRUE(response) << route << ": " << response.error().message();
    ASSERT_TRUE(started) << route;
    // Only the /files/ route announces its length. The /files-nolength/ route sends the same bytes
    // without one.
    if (std::string_view(route).starts_with("/files/")) {
      EXPECT_EQ(*started, 300000u);
    } else {
      EXPECT_EQ(*started, std::nullopt);
    }
    EXPECT_EQ(received, std::string(300000, 'p')) << route;
    EXPECT_GE(chunks, 1);
  }

  // The /files-short/ route ends before its body is complete, and the failure message must contain
  // "cut short".
  HttpGet short_get{base_ + "/files-short/package", {}, false, {}, {}};
  short_get.on_chunk = [](std::string_view) {};
  auto cut = http_get(short_get);
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().message().find("cut short"), std::string::npos) << cut.error().message();
}

TEST_F(LocalServer, AnAnswerPastTheBodyLimitIsRefused) {
  // At the limit the body arrives whole; one byte more fails, whether the server announces the
  // length or not, and whether the body is kept or handed over.
  for (const std::string route : {"/channel/big/300000", "/channel/big-nolength/300000"}) {
    for (const bool streamed : {false, true}) {
      // A limit equal to the body size, 300000, succeeds. A limit one byte short must fail.
      for (const std::uint64_t limit : {300000u, 299999u}) {
        const std::string where =
            route + (streamed ? " streamed" : " kept") + " under " + std::to_string(limit);
        std::uint64_t handed_over = 0;
        HttpGet get{base_ + route, {}, false, {}, {}};
        get.body_limit = limit;
        // With on_chunk set, the body is handed over rather than kept, so its size is counted from
        // the chunks.
        if (streamed) get.on_chunk = [&](std::string_view chunk) { handed_over += chunk.size(); };
        auto response = http_get(get);
        if (limit == 300000u) {
          ASSERT_TRUE(response) << where << ": " << response.error().message();
          EXPECT_EQ(streamed ? handed_over : response->body.size(), 300000u) << where;
        } else {
          ASSERT_FALSE(response) << where;
          EXPECT_EQ(response.error().message(), body_limit_error(base_ + route, limit)) << where;
          // Even when refused, no more than the limit was handed to on_chunk.
          EXPECT_LE(handed_over, limit) << where;
        }
      }
    }
  }
  // A limit of exactly 16 * 1024 * 1024 reads "16 MiB", while 299999 is written out in bytes.
  EXPECT_EQ(body_limit_error("https://h/x", 16 * 1024 * 1024),
            "the answer from https://h/x is larger than 16 MiB and was refused");
  EXPECT_EQ(body_limit_error("https://h/x", 299999),
            "the answer from https://h/x is larger than 299999 bytes and was refused");
}

TEST_F(LocalServer, CancelEndsATransferInProgress) {
  std::atomic<bool> cancel{false};
  HttpGet get{base_ + "/channel/slow", {}, false, {}, {}};
  get.on_chunk = [&](std::string_view) { cancel = true; };  // from the first chunk on
  // The flag is set from the first chunk, and the transfer then ends with kRequestCancelled.
  auto response = http_get(get, &cancel);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), kRequestCancelled);

  // A flag that is already set before the call gives the same kRequestCancelled error.
  std::atomic<bool> before{true};
  auto never = http_get({base_ + "/channel/bytes", {}, false, {}, {}}, &before);
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().message(), kRequestCancelled);
}

// ---- the page's operations, through the router as the page reaches them ----

// The envelope of one answer, as the page receives it, waited for (transfers answer from their
// own thread).
nlohmann::json envelope_of(const test::AwaitedReply& reply) {
  // An "ok" key wraps the text with ok_envelope, and anything else with err_envelope, before
  // parsing it as JSON.
  const auto [key, text] = reply.answer();
  return nlohmann::json::parse(key == "ok" ? ok_envelope(text) : err_envelope(text));
}

// Reaches the http plugin through an OperationRouter that grants the five operations to the "main"
// caller, scoped to /channel/ on the local server.
class HttpOperations : public LocalServer {
 protected:
  HttpOperations() {
    config_.api_host = "localhost" + base_.substr(base_.rfind(':'));
    std::vector<Permission> grants;
    for (const char* op :
         {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
      grants.push_back(Permission{std::string("plugin:http|") + op,
                                  {"main"},
                                  false,
                                  {"https://" + config_.api_host + "/channel/*"}});
    }
    router_ = std::make_unique<OperationRouter>(
        PermissionList(std::move(grants)), std::vector<Plugin>{http_plugin()},
        [](std::string_view, std::string, std::shared_ptr<CallReply>) { return false; });
  }

  // Returns as soon as the router takes the call, so the reply may be filled in later from a
  // transfer's thread. The config is the only service given.
  std::shared_ptr<test::AwaitedReply> start(const std::string& op, const nlohmann::json& args) {
    auto reply = std::make_shared<test::AwaitedReply>();
    ShellServices shell{&config_, nullptr, nullptr};
    router_->route(shell, Caller{"main", true}, CallMessage{"plugin:http|" + op, args.dump()},
                   reply);
    return reply;
  }
  nlohmann::json call(const std::string& op, const nlohmann::json& args) {
    return envelope_of(*start(op, args));
  }
  // Builds a clientConfig with method GET and the url. The answer's "ok" is the request's rid.
  nlohmann::json fetch(const std::string& url) {
    return call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}}}});
  }

  AppConfig config_;
  std::unique_ptr<OperationRouter> router_;
};

// A request runs in three steps. fetch returns a rid, fetch_send performs the GET and returns the
// head with a new rid for the body, and fetch_read_body returns the body as an array of byte
// values.
TEST_F(HttpOperations, FetchSendAndReadTheBody) {
  auto rid = fetch(base_ + "/channel/bytes");
  ASSERT_TRUE(rid.contains("ok")) << rid;
  auto head = call("fetch_send", {{"rid", rid["ok"]}});
  ASSERT_TRUE(head.contains("ok")) << head;
  EXPECT_EQ(head["ok"]["status"], 200);
  EXPECT_EQ(head["ok"]["statusText"], "OK");
  EXPECT_EQ(head["ok"]["url"], base_ + "/channel/bytes");
  EXPECT_TRUE(head["ok"]["headers"].is_array());
  // Headers come back as [name, value] pairs, with the name in the case the server sent.
  EXPECT_NE(head["ok"]["headers"].dump().find(R"(["X-Manifest-Signature","hdr..sig"])"),
            std::string::npos);
  auto body = call("fetch_read_body", {{"rid", head["ok"]["rid"]}});
  ASSERT_TRUE(body["ok"].is_array()) << body;
  std::string bytes;
  for (const auto& b : body["ok"]) bytes += static_cast<char>(b.get<int>());
  EXPECT_EQ(bytes.size(), 260u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[255]), 255);
  // A body is read once.
  EXPECT_TRUE(call("fetch_read_body", {{"rid", head["ok"]["rid"]}}).contains("err"));
}

TEST_F(HttpOperations, RefusedBeforeAnyConnection) {
  const std::string host = "https://" + config_.api_host;
  struct Case {
    nlohmann::json args;
    const char* message;
  };
  // Each case fails a different check: path outside the scope, a port outside the scope, the http
  // scheme, a method other than GET, a body, a CRLF in a header value, a url that is not a string,
  // or no clientConfig.
  const Case cases[] = {
      {{{"clientConfig", {{"url", host + "/updates/korvel/stable/latest.json"}}}},
       "outside the permitted scope"},
      {{{"clientConfig", {{"url", "https://localhost:1/channel/keys"}}}},
       "outside the permitted scope"},
      {{{"clientConfig", {{"url", "http://" + config_.api_host + "/channel/keys"}}}},
       "not a plain https address"},
      {{{"clientConfig", {{"method", "POST"}, {"url", host + "/channel/keys"}}}},
       "only GET is supported"},
      {{{"clientConfig", {{"url", host + "/channel/keys"}, {"data", "x"}}}}, "carries no body"},
      {{{"clientConfig",
         {{"url", host + "/channel/keys"},
          {"headers",
           nlohmann::json::array({nlohmann::json::array({"X-A", "1\r\nHost: evil"})})}}}},
       "bad header"},
      {{{"clientConfig", {{"url", 5}}}}, "invalid args"},
      {nlohmann::json::object(), "missing required key clientConfig"},
  };
  for (const Case& c : cases) {
    auto reply = start("fetch", c.args);
    // Answered within the call itself: nothing went to the network.
    ASSERT_TRUE(reply->answered()) << c.args;
    auto answer = envelope_of(*reply);
    ASSERT_TRUE(answer.contains("err")) << c.args << " -> " << answer;
    EXPECT_NE(answer["err"].get<std::string>().find(c.message), std::string::npos) << answer;
  }
}

TEST_F(HttpOperations, AnAnswerPastSixteenMiBIsRefusedWithAClearError) {
  for (const char* route : {"/channel/big/", "/channel/big-nolength/"}) {
    const std::string url = base_ + route + std::to_string(16 * 1024 * 1024 + 1);
    auto rid = fetch(url);
    ASSERT_TRUE(rid.contains("ok")) << rid;
    // The refusal comes from fetch_send, as an err with exactly the body_limit_error text for 16
    // MiB, whether or not a length was announced.
    EXPECT_EQ(call("fetch_send", {{"rid", rid["ok"]}}),
              nlohmann::json(
                  {{"err", "the answer from " + url + " is larger than 16 MiB and was refused"}}));
  }
  auto rid = fetch(base_ + "/channel/big/" + std::to_string(16 * 1024 * 1024));
  auto head = call("fetch_send", {{"rid", rid["ok"]}});
  ASSERT_TRUE(head.contains("ok")) << head.dump().substr(0, 200);
  EXPECT_EQ(head["ok"]["status"], 200);
  // A body of exactly 16 MiB is accepted. Left unread, it is dropped by fetch_cancel_body, which
  // answers ok null.
  EXPECT_EQ(call("fetch_cancel_body", {{"rid", head["ok"]["rid"]}}),
            nlohmann::json::parse(R"({"ok":null})"));
}

TEST_F(HttpOperations, CancelEndsARequest) {
  auto unsent = fetch(base_ + "/channel/bytes");
  // A request can be cancelled before it is sent. Its rid is then refused by fetch_send.
  EXPECT_EQ(call("fetch_cancel", {{"rid", unsent["ok"]}}), nlohmann::json::parse(R"({"ok":null})"));
  EXPECT_TRUE(call("fetch_send", {{"rid", unsent["ok"]}}).contains("err"));
}

}  // namespace
}  // namespace korvel::shell
