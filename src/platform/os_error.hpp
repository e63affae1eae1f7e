#pragma once
// How the system's failures leave platform/: an OsError holding the error number, what was
// tried (the call and the path it touched), and the few causes a caller branches on. Above
// platform/ an OsError becomes the program's own error (src/io_error.hpp).

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace korvel::platform {

// "<system message> (os error N)", the text of an operating-system error code.
std::string system_error_text(int code);

// The causes of a failure that a caller above platform/ acts on; every other one is kOther.
enum class Cause {
  kOther,
  kExists,      // the name is taken (an exclusive create or a rename that replaces nothing)
  kLinkInPath,  // a link, or a file in place of a folder, stands in the path
  kSourceRead,  // a copy between files failed reading its source, not writing its target
};

struct OsError {
  int code = 0;      // the errno value
  std::string what;  // what was tried: "open /a/b.mp4", "rename /a/x -> /a/y"
  Cause cause = Cause::kOther;

  // The system's text of the code: "<system message> (os error N)".
  std::string text() const { return system_error_text(code); }
  bool operator==(const OsError&) const = default;
};

template <typename T>
using OsResult = std::expected<T, OsError>;

// The OsError of an operating-system error code, its cause told by the code: what was tried is
// `call`, followed by a space and `path` when there is one.
OsError os_failure(int code, std::string_view call, std::string_view path = {});

// What platform's implementations, which work with error numbers, hand out.
template <typename T>
OsResult<T> as_os_result(std::expected<T, int> r, std::string_view call,
                         std::string_view path = {}) {
  if (!r) return std::unexpected(os_failure(r.error(), call, path));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace korvel::platform
