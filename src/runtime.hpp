#pragma once
// The asynchronous runtime of the commands: a pool of worker threads for command tasks and
// event emission, and a separate pool for blocking file work (the update of one file).

#include <cstddef>
#include <mutex>
#include <optional>

#include <asio/thread_pool.hpp>

namespace korvel {

class Runtime {
 public:
  explicit Runtime(std::size_t workers = 0, std::size_t blocking = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool& workers() { return workers_; }
  // Started on first use: only writes need it.
  asio::thread_pool& blocking();
  // Waits for all queued work to end.
  void join();

 private:
  asio::thread_pool workers_;
  std::size_t blocking_threads_;
  std::once_flag blocking_started_;
  std::optional<asio::thread_pool> blocking_;
};

}  // namespace korvel
