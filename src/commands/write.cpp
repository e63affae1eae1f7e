#include "commands/write.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include <fmt/format.h>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include "commands/write_file.hpp"
#include "json_text.hpp"
#include "logger.hpp"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLogTarget = "korvel_lib::commands::write";

// A counting semaphore whose waiters are served in the order they asked, without holding a
// thread while they wait: a waiter is a continuation, started when a permit frees.
class FairPermits {
 public:
  explicit FairPermits(std::size_t permits) : free_(permits) {}

  void acquire(std::function<void()> start) {
    {
      std::lock_guard lock(mutex_);
      if (free_ == 0) {
        waiting_.push_back(std::move(start));
        return;
      }
      --free_;
    }
    start();
  }

  void release() {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        ++free_;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    next();  // the permit passes straight to the next waiter
  }

 private:
  std::mutex mutex_;
  std::size_t free_;
  std::deque<std::function<void()>> waiting_;
};

// Files being updated right now, by canonical path, across all calls: two edits that name the
// same file through different texts run one after the other.
class BusyFiles {
 public:
  class Hold {
   public:
    Hold(BusyFiles& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (key_.empty()) return;
      {
        std::lock_guard lock(owner_.mutex_);
        owner_.busy_.erase(key_);
      }
      owner_.freed_.notify_all();
    }

   private:
    BusyFiles& owner_;
    std::string key_;
  };

  // key: the file's canonical path, as the trust check resolved it.
  Hold hold(std::string key) {
    if (key.empty()) return Hold(*this, {});
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !busy_.contains(key); });
    busy_.insert(key);
    return Hold(*this, std::move(key));
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::set<std::string> busy_;
};

BusyFiles& busy_files() {
  static BusyFiles files;
  return files;
}

std::string describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

WriteResult failed_result(std::string path, std::string error) {
  WriteResult r;
  r.path = std::move(path);
  r.error = std::move(error);
  return r;
}

// Shared by the tasks of one call. The last file to finish hands the answer to a worker; until
// then the call holds no thread, only the workers' promise of work to come.
struct CallState {
  CallState(std::size_t total, std::size_t permits, Runtime& runtime, WriteAnswer answer)
      : permits(permits),
        slots(total),
        remaining(total),
        runtime(runtime),
        workers_busy(asio::make_work_guard(runtime.workers())),
        answer(std::move(answer)) {}

  FairPermits permits;
  std::mutex slots_mutex;
  std::vector<std::optional<WriteResult>> slots;
  std::size_t remaining;
  Runtime& runtime;
  asio::executor_work_guard<asio::thread_pool::executor_type> workers_busy;
  WriteAnswer answer;

  static void finish_one(const std::shared_ptr<CallState>& state,
                         std::optional<std::pair<std::size_t, WriteResult>> delivered) {
    {
      std::lock_guard lock(state->slots_mutex);
      if (delivered) state->slots[delivered->first] = std::move(delivered->second);
      if (--state->remaining != 0) return;
    }
    asio::post(state->runtime.workers(), [state] {
      state->answer(state->collect());
      state->workers_busy.reset();
    });
  }

  // The answer in slot order; an empty slot stands for a task that delivered nothing.
  nlohmann::ordered_json collect() const {
    Json answer = Json::array();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      if (slots[slot]) {
        answer.push_back(slots[slot]->to_json());
      } else {
        WriteResult missing =
            failed_result("", fmt::format("Tác vụ ghi tại vị trí {} không trả về kết quả", slot));
        answer.push_back(missing.to_json());
      }
    }
    return answer;
  }
};

std::string progress_json(std::size_t index, std::size_t total, const WriteResult& result) {
  Json payload;
  payload["index"] = index;
  payload["total"] = total;
  payload["path"] = result.path;
  payload["status"] = to_text(result.status);
  payload["fallback_level"] = to_text(result.fallback_level);
  return compact_json(payload);
}

}  // namespace

std::size_t write_permits(std::optional<std::uint64_t> max_concurrency) {
  if (!max_concurrency) return 4;
  if (*max_concurrency == 0) return 1;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*max_concurrency, 16));
}

void korvel_write_metadata(std::vector<MetadataEdit> edits, bool keep_backup,
                           std::optional<std::uint64_t> max_concurrency, const TrustedRoots& roots,
                           const AppHandle& app, Runtime& runtime, WriteAnswer answer) {
  auto ffmpeg = app.resolve_resource(kFfmpegResource);
  if (!ffmpeg) {
    return answer(std::unexpected(
        AppError::other(fmt::format("Không tìm được bộ xử lý video: {}", ffmpeg.error()))));
  }

  // Each edit's file as the check approved it: the update writes that file and no other.
  std::vector<std::string> approved;
  for (const auto& edit : edits) {
    auto checked = roots.check(edit.path);
    if (!checked) return answer(std::unexpected(AppError::other(checked.error())));
    approved.push_back(std::move(*checked));
  }

  // Repeated path texts are reduced to their first occurrence; different texts for one file
  // both stay (they are serialised by BusyFiles instead).
  std::vector<MetadataEdit> unique;
  std::vector<std::string> unique_approved;
  {
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      if (!seen.insert(edits[i].path).second) continue;
      unique.push_back(std::move(edits[i]));
      unique_approved.push_back(std::move(approved[i]));
    }
  }
  if (unique.empty()) return answer(Json::array());

  const std::size_t total = unique.size();
  auto state = std::make_shared<CallState>(total, write_permits(max_concurrency), runtime,
                                           std::move(answer));
  auto ffmpeg_path = std::make_shared<const std::string>(std::move(*ffmpeg));

  for (std::size_t index = 0; index < total; ++index) {
    auto edit = std::make_shared<MetadataEdit>(std::move(unique[index]));
    auto file = std::make_shared<const std::string>(std::move(unique_approved[index]));
    std::string path_copy = edit->path;
    auto run = [state, edit, file, index, total, keep_backup, ffmpeg_path, app, trusted = &roots,
                path_copy = std::move(path_copy), &runtime]() {
      runtime.blocking().post([=]() {
        std::optional<std::pair<std::size_t, WriteResult>> delivered;
        try {
          WriteResult result;
          try {
            auto hold = busy_files().hold(*file);
            result = write_one_file(std::move(*edit), *ffmpeg_path, keep_backup,
                                    ApprovedFile{*file, *trusted});
          } catch (...) {
            result = failed_result(path_copy, fmt::format("Tác vụ ghi bị gián đoạn: {}",
                                                          describe(std::current_exception())));
          }
          app.emit("korvel://write-progress", progress_json(index, total, result));
          delivered.emplace(index, std::move(result));
        } catch (...) {
          log::error(kLogTarget, fmt::format("write task panicked (index unknown): {}",
                                             describe(std::current_exception())));
        }
        state->permits.release();
        CallState::finish_one(state, std::move(delivered));
      });
    };
    state->permits.acquire(std::move(run));
  }
}

}  // namespace korvel
