#pragma once
// The asynchronous runtime of the commands: a pool of worker threads for command tasks and
// event emission, and a pool for blocking file work (the update of one file).
//
// The blocking pool has no fixed size: work posted while every one of its threads is busy gets a
// thread of its own, and a thread that has had nothing to do for a while ends. What bounds it is
// its callers' own limits (each write call runs at most its own number of files at once), so two
// calls together run up to the sum of their limits.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/thread_pool.hpp>

namespace korvel {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs work on an idle thread of the pool, or on a new one when none is idle. work must not
  // throw.
  void post(std::function<void()> work);
  // Waits until nothing is queued or running, then ends every thread.
  void join();

 private:
  void serve();
  void reap_locked(std::vector<std::thread>& out);

  const std::chrono::milliseconds keep_alive_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread> ended_;  // threads that left serve(), to be joined
};

class Runtime {
 public:
  explicit Runtime(std::size_t workers = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool& workers() { return workers_; }
  BlockingPool& blocking() { return blocking_; }
  // Waits for all queued work to end.
  void join();

 private:
  asio::thread_pool workers_;
  BlockingPool blocking_;
};

}  // namespace korvel
