#pragma once
// Failing file operations on purpose, through the file operations' fault hook: a step (create,
// write, flush, rename, ...) on the paths that end with a suffix fails with an errno while the
// object lives.
//
//   test::InjectedFault fault(platform::FileStep::Sync, ".korvel.bak", EIO);
//   test::InjectedFault no_links({{platform::FileStep::Rename, "/intro.mp4", EACCES},
//                                 test::no_hard_links()});

#include <memory>
#include <string>
#include <vector>

#include "platform/file_ops.hpp"

namespace korvel::test {

struct Fault {
  platform::FileStep step;
  std::string suffix;  // of the paths it fails; "" for every path
  int code;            // the errno the step fails with
};

// As on a file system without hard links: a backup is a copy, whose steps can fail.
Fault no_hard_links();

class InjectedFault {
 public:
  // The first fault whose step and suffix match a call fails it; other calls go through.
  explicit InjectedFault(std::vector<Fault> faults);
  InjectedFault(platform::FileStep step, std::string suffix, int code);
  ~InjectedFault();
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;

  // The paths the step was asked for while the object lived, failed or not, in order.
  std::vector<std::string> paths_at(platform::FileStep step) const;

 private:
  struct Calls;
  std::shared_ptr<Calls> calls_;
};

}  // namespace korvel::test
