/*
 * Serves the updater plugin's four operations from one shared Updater. The first call copies the
 * shell's config and event hub into it. Each job is posted to its one-thread pool, so checks,
 * downloads and installs run one after another, off the caller's thread, and answer through the
 * reply they captured. check stores each offer under a fresh rid, and the other operations look it
 * up by that rid. download fills the offer's package only once the signature holds, and install
 * refuses an offer whose package is empty; a successful install answers, then asks the main window
 * to close.
 */
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "json_text.hpp"
#include "shell/http/http_client.hpp"
#include "shell/http/http_scope.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/plugin_updater.hpp"
#include "shell/updater/update_install.hpp"
#include "shell/updater/update_manifest.hpp"
#include "shell/window/events.hpp"
#include "shell/window/main_thread.hpp"
#include "shell/window/window.hpp"

namespace korvel::shell {

namespace {

// The offer map and the queued jobs share each offer through shared_ptr, so a job keeps its offer
// alive while it runs.
struct PendingUpdate {
  long long rid = 0;
  UpdateOffer offer;
  std::optional<std::string> package;  // set once received and verified
};

// What the updater's calls share. Its work runs on its own thread, one job at a time, so a
// download and an install never overlap; the pool is never destroyed, as the process ends
// without waiting for it.
struct Updater {
  const AppConfig* config = nullptr;
  EventHub* events = nullptr;
  std::mutex mutex;
  // rids start at 1 and grow only under the mutex, so each offer gets its own number.
  long long next = 1;
  std::map<long long, std::shared_ptr<PendingUpdate>> updates;
  asio::thread_pool* pool = new asio::thread_pool(1);
};

// An endpoint rejected by check_https_address or a running version that does not parse fails
// before any request. Only a 2xx answer is read; an empty optional means nothing newer is offered.
ShellResult<std::optional<UpdateOffer>> check(const AppConfig& config) {
  auto endpoint = check_https_address(config.updater.endpoint);
  if (!endpoint) return std::unexpected(endpoint.error());
  auto running = parse_semver(config.version.text);
  if (!running) {
    return std::unexpected(ShellError(
        fmt::format("the program's version {} is not a semantic version", config.version.text)));
  }
  HttpGet get;
  get.url = *endpoint;
  get.follow_redirects = true;
  auto response = http_get(get);
  if (!response)
    return std::unexpected(
        ShellError(fmt::format("the update check failed: {}", response.error().message())));
  if (response->status < 200 || response->status > 299) {
    return std::unexpected(ShellError(
        fmt::format("the update server answered {} for {}", response->status, *endpoint)));
  }
  return read_update_manifest(response->body, *running, current_platform());
}

// ordered_json keeps insertion order, so "rid" comes first: rid 3 with {"event":"Finished"}
// becomes {"rid":3,"event":"Finished"}.
void emit(EventHub* events, long long rid, nlohmann::ordered_json payload) {
  nlohmann::ordered_json event = {{"rid", rid}};
  event.update(payload);
  events->emit(kUpdateDownloadEvent, compact_json(event));
}

// Receives the package with its events and accepts it only when its signature holds.
ShellResult<void> download(Updater& updater, PendingUpdate& update) {
  const long long rid = update.rid;
  const std::string& version = update.offer.version;
  auto key = parse_minisign_key_file_base64(updater.config->updater.pubkey);
  if (!key)
    return std::unexpected(
        ShellError(fmt::format("the update key is unusable: {}", key.error().message())));

  std::string package;
  HttpGet get;
  get.url = update.offer.url;
  get.follow_redirects = true;
  get.body_limit = kUpdatePackageLimit;
  // Both callbacks capture locals by reference, which holds because http_get runs them before this
  // frame returns.
  get.on_start = [&](std::optional<std::uint64_t> length) {
    emit(updater.events, rid,
         {{"event", "Started"},
          {"data",
           {{"contentLength",
             length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json(nullptr)}}}});
  };
  get.on_chunk = [&](std::string_view chunk) {
    package.append(chunk);
    emit(updater.events, rid, {{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
  };
  auto response = http_get(get);
  if (!response) {
    return std::unexpected(ShellError(
        fmt::format("the download of update {} failed: {}", version, response.error().message())));
  }
  if (response->status < 200 || response->status > 299) {
    return std::unexpected(ShellError(fmt::format(
        "the download of update {} failed: the server answered {}", version, response->status)));
  }
  // Finished is sent before the signature check, so a refusal can still follow it.
  emit(updater.events, rid, {{"event", "Finished"}});
  if (auto verified = verify_minisign(*key, update.offer.signature, package); !verified) {
    return std::unexpected(
        ShellError(fmt::format("the update {} is refused and was not installed: {}", version,
                               verified.error().message())));
  }
  update.package = std::move(package);
  return {};
}

ShellResult<void> install(const PendingUpdate& update) {
  if (!update.package) {
    return std::unexpected(ShellError(
        fmt::format("the update {} has not been downloaded and verified", update.offer.version)));
  }
  auto target = running_program();
  if (!target) return std::unexpected(target.error());
  if (auto installed = install_package(*update.package, *target); !installed) {
    return std::unexpected(
        ShellError(fmt::format("the update {} could not be installed: {}", update.offer.version,
                               installed.error().message())));
  }
  return {};
}

ShellResult<std::shared_ptr<PendingUpdate>> find(Updater& updater, const OperationCall& call) {
  auto it = call.args.find("rid");
  if (it == call.args.end()) return std::unexpected(call.missing("rid"));
  if (!it->is_number_integer()) return std::unexpected(call.invalid("rid", "expected an integer"));
  // The lock covers only the lookup. Nothing in this file erases an offer, so a rid stays usable
  // for repeated calls.
  std::lock_guard lock(updater.mutex);
  auto found = updater.updates.find(it->get<long long>());
  if (found == updater.updates.end()) {
    return std::unexpected(
        ShellError(fmt::format("no update {} was offered", it->get<long long>())));
  }
  return found->second;
}

// The answer leaves first; then the window closes and the process ends.
void close_after_install(MainWindow* window) {
  dispatch([window] { dispatch([window] { window->close(); }); });
}

Plugin make_plugin(std::shared_ptr<Updater> updater) {
  // Only the first call's config and event hub are kept; later calls do not replace them.
  auto bind = [updater](const OperationCall& call) {
    if (updater->config == nullptr) {
      updater->config = call.shell.config;
      updater->events = call.shell.events;
    }
  };

  auto check_op = [updater, bind](const OperationCall& call) {
    bind(call);
    asio::post(*updater->pool, [updater, reply = call.reply] {
      auto offer = check(*updater->config);
      if (!offer) return reply->reject(json_string(offer.error().message()));
      if (!*offer) return reply->resolve("null");
      auto pending = std::make_shared<PendingUpdate>();
      pending->offer = std::move(**offer);
      const UpdateOffer& o = pending->offer;
      // rid starts as 0 and is replaced under the lock once the number is taken, so the answer
      // carries the stored rid.
      nlohmann::ordered_json answer = {{"rid", 0},
                                       {"currentVersion", updater->config->version.text},
                                       {"version", o.version},
                                       {"date", o.date},
                                       {"body", o.notes},
                                       {"rawJson", o.raw}};
      {
        std::lock_guard lock(updater->mutex);
        pending->rid = updater->next++;
        answer["rid"] = pending->rid;
        updater->updates.emplace(pending->rid, std::move(pending));
      }
      reply->resolve(compact_json(answer));
    });
  };

  // Builds the rid-based operations from two flags: download (true, false), install (false, true)
  // and download_and_install (true, true). A failed download returns before any install.
  auto job = [updater, bind](bool fetch, bool put_in_place) {
    return [updater, bind, fetch, put_in_place](const OperationCall& call) {
      bind(call);
      auto update = find(*updater, call);
      // A missing, non-integer or unknown rid is answered at once, and no work is queued.
      if (!update) return call.fail(update.error());
      MainWindow* window = call.shell.window;
      asio::post(*updater->pool,
                 [updater, update = *update, fetch, put_in_place, window, reply = call.reply] {
                   if (fetch) {
                     if (auto received = download(*updater, *update); !received) {
                       return reply->reject(json_string(received.error().message()));
                     }
                   }
                   if (put_in_place) {
                     if (auto installed = install(*update); !installed) {
                       return reply->reject(json_string(installed.error().message()));
                     }
                   }
                   reply->resolve("null");
                   if (put_in_place) close_after_install(window);
                 });
    };
  };

  return {"updater",
          {{"check", check_op},
           {"download", job(true, false)},
           {"install", job(false, true)},
           {"download_and_install", job(true, true)}},
          {}};
}

}  // namespace

// Each call builds a separate Updater, with its own offers, rid counter and pool.
Plugin updater_plugin() {
  return make_plugin(std::make_shared<Updater>());
}

}  // namespace korvel::shell
