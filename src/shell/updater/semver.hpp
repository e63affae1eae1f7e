#pragma once
// Semantic versions (major.minor.patch, optional pre-release, optional build metadata) and their
// precedence, for deciding whether an offered update is newer than the running program.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // ignored by precedence
};

// Strict reading: numbers without leading zeros, identifiers of [0-9A-Za-z-], no empty ones,
// numeric pre-release identifiers without leading zeros. Nothing when the text is not a version.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: the three numbers, then a release above any of its pre-releases, then the
// pre-release identifiers one by one (numbers numerically and below words, words by their
// bytes, a shorter list first when all shared ones are equal). Build metadata is not compared.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace korvel::shell
