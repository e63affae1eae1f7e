#include "runtime.hpp"

#include <algorithm>
#include <thread>

namespace korvel {

namespace {
std::size_t or_cores(std::size_t n, std::size_t minimum) {
  if (n != 0) return n;
  return std::max<std::size_t>(minimum, std::thread::hardware_concurrency());
}
}  // namespace

// The blocking pool must hold at least as many threads as one write call may run at once (16),
// so that the call's permits, not the pool, limit its parallelism.
Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : workers_(or_cores(workers, 4)), blocking_threads_(or_cores(blocking, 16)) {}

asio::thread_pool& Runtime::blocking() {
  std::call_once(blocking_started_, [this] { blocking_.emplace(blocking_threads_); });
  return *blocking_;
}

Runtime::~Runtime() { join(); }

void Runtime::join() {
  // Workers first: their tasks may still hand work to the blocking pool.
  workers_.join();
  if (blocking_) blocking_->join();
}

}  // namespace korvel
