/*
 * Puts a test's list of faults into the platform's file-operation fault hook. Each step the hook
 * sees is logged under a mutex. Then the first fault with the same step whose suffix ends the path
 * gives the errno, and 0 lets the step go through. The log lives in a shared Calls object held by
 * both the hook's capture and paths_at(). The destructor clears the hook.
 */
#include "support/faults.hpp"

#include <cerrno>
#include <mutex>
#include <utility>

namespace korvel::test {

Fault no_hard_links() {
  // An empty suffix matches every path, because ends_with("") is true.
  return {platform::FileStep::Link, "", EPERM};
}

// Shared with the hook, which may be called from the update's worker threads.
struct InjectedFault::Calls {
  std::mutex mutex;
  std::vector<std::pair<platform::FileStep, std::string>> seen;
};

InjectedFault::InjectedFault(std::vector<Fault> faults) : calls_(std::make_shared<Calls>()) {
  platform::set_fault_hook(
      [faults = std::move(faults), calls = calls_](platform::FileStep step, std::string_view path) {
        {
          std::lock_guard lock(calls->mutex);
          calls->seen.emplace_back(step, std::string(path));
        }
        for (const Fault& fault : faults) {
          // Faults are tried in list order, so an earlier match hides a later one for the same
          // step and path.
          if (fault.step == step && path.ends_with(fault.suffix)) return fault.code;
        }
        return 0;
      });
}

InjectedFault::InjectedFault(platform::FileStep step, std::string suffix, int code)
    : InjectedFault(std::vector<Fault>{{step, std::move(suffix), code}}) {}

InjectedFault::~InjectedFault() {
  platform::set_fault_hook({});
}

std::vector<std::string> InjectedFault::paths_at(platform::FileStep step) const {
  std::lock_guard lock(calls_->mutex);
  std::vector<std::string> paths;
  for (const auto& [at, path] : calls_->seen) {
    if (at == step) paths.push_back(path);
  }
  return paths;
}

}  // namespace korvel::test
