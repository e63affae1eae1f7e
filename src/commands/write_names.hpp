#pragma once
// Names of the files an update creates: a file name's stem and extension, the checks on the
// name fragments an edit brings (copy suffix, new name), and free names beside an existing file
// ("clip-2.mp4", "clip-3.mp4", ...).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "platform/os_error.hpp"

namespace korvel {

// A file name split at its last dot. A name whose only dot is its first character has no
// extension (".profile"), one that ends in a dot has an empty one ("clip.").
struct NameParts {
  std::string stem;
  std::optional<std::string> extension;
};
NameParts split_name(std::string_view name);

// "{stem}{tail}.{ext}", or "{stem}{tail}" when the extension is missing or empty.
std::string name_with_tail(const NameParts& parts, std::string_view tail);

// A copy suffix or a new name: passes when empty or clean, otherwise the error, whose message
// begins with the label.
std::expected<void, FormatError> check_name_fragment(std::string_view text, std::string_view label);

// The highest number unique_path appends.
inline constexpr int kLastFreeNameNumber = 999;

// The path itself when nothing is there, else the first free "{stem}-{n}.{ext}" (or
// "{stem}-{n}") beside it for n = 2 .. 999; nothing when every one of them is taken.
std::optional<std::string> unique_path(const std::string& path);

// Why a file could not be created under a free name: the failure of the step that failed, or
// none when no name was free.
struct ClaimFailure {
  std::optional<AppError> error;
  std::string path;  // the name that was asked for
};
// "{system error}", or for no free name a sentence that names the path asked for.
std::string to_text(const ClaimFailure& failure);

// Runs `claim` (an exclusive create or a rename that replaces nothing) on the name unique_path
// gives; when the claim finds the name taken (platform::Cause::kExists: a file appeared since
// the look), it moves on to the next
// free name. Answers the name claimed.
std::expected<std::string, ClaimFailure> claim_unique_path(
    const std::string& path,
    const std::function<platform::OsResult<void>(const std::string&)>& claim);

}  // namespace korvel
