#include "runtime.hpp"

#include <algorithm>
#include <system_error>

namespace korvel {

namespace {
std::size_t or_cores(std::size_t n, std::size_t minimum) {
  if (n != 0) return n;
  return std::max<std::size_t>(minimum, std::thread::hardware_concurrency());
}
}  // namespace

BlockingPool::BlockingPool(std::chrono::milliseconds keep_alive) : keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  join();
}

void BlockingPool::post(std::function<void()> work) {
  std::vector<std::thread> ended;
  std::function<void()> run_here;
  {
    std::lock_guard lock(mutex_);
    reap_locked(ended);
    queue_.push_back(std::move(work));
    ++running_;
    stopping_ = false;
    if (idle_ > queue_.size() - 1) {
      wake_.notify_one();
    } else {
      try {
        std::thread thread([this] { serve(); });
        auto id = thread.get_id();
        threads_.emplace(id, std::move(thread));
      } catch (const std::system_error&) {
        // No thread to be had: a busy thread of the pool takes the work when it is free, and
        // with none at all the caller runs it itself.
        if (threads_.empty()) {
          run_here = std::move(queue_.back());
          queue_.pop_back();
        }
      }
    }
  }
  for (auto& thread : ended) thread.join();
  if (run_here) {
    run_here();
    std::lock_guard lock(mutex_);
    if (--running_ == 0) drained_.notify_all();
  }
}

void BlockingPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      ++idle_;
      const bool woken =
          wake_.wait_for(lock, keep_alive_, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woken || queue_.empty()) break;  // idle too long, or the pool is ending
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    if (--running_ == 0) drained_.notify_all();
  }
  // Hand this thread's handle over to be joined by whoever comes next.
  auto self = threads_.find(std::this_thread::get_id());
  ended_.push_back(std::move(self->second));
  threads_.erase(self);
}

void BlockingPool::reap_locked(std::vector<std::thread>& out) {
  for (auto& thread : ended_) out.push_back(std::move(thread));
  ended_.clear();
}

void BlockingPool::join() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return running_ == 0; });
    stopping_ = true;
    wake_.notify_all();
    reap_locked(threads);
    for (auto& [id, thread] : threads_) threads.push_back(std::move(thread));
    // The threads still in the map remove their (now empty) entries as they leave.
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(mutex_);
  threads_.clear();
  ended_.clear();
}

Runtime::Runtime(std::size_t workers) : workers_(or_cores(workers, 4)) {}

Runtime::~Runtime() {
  join();
}

void Runtime::join() {
  // Workers first: their tasks may still hand work to the blocking pool, whose work in turn
  // answers calls on the workers (a write call keeps the workers busy until it has answered).
  workers_.join();
  blocking_.join();
}

}  // namespace korvel
