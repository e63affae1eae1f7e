/*
 * Runs a job on a new named thread with the requested stack size and blocks until it ends, so the
 * call acts like an ordinary function call made on a bigger stack.
 */
#include "shell/window/thread.hpp"

#include <pthread.h>

namespace korvel::shell {

namespace {

struct Job {
  const char* name;
  std::function<void()> work;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), job->name);
  job->work();
  return nullptr;
}

}  // namespace

std::expected<void, int> run_on_own_thread(std::size_t stack_bytes, const char* name,
                                           std::function<void()> job) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(error);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  // The job lives on this frame; its address stays valid because pthread_join below waits for the
  // thread.
  Job work{name, std::move(job)};
  pthread_t thread{};
  // A rejected stack size skips creation, and that error is returned once the attributes are
  // destroyed.
  if (error == 0) error = pthread_create(&thread, &attributes, run_job, &work);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(error);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace korvel::shell
