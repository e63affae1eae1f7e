#pragma once
// The update manifest served at the updater's endpoint:
//
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-05-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of .minisig>"}}}
//
// "version" is a semantic version; "notes" and "pub_date" are optional texts; each platform's
// package is a tar.gz of the program folder at an https address, with the minisign signature
// file of that package, base64-encoded.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "shell/updater/semver.hpp"

namespace korvel::shell {

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;        // normal form, https
  std::string signature;  // the signature file's text
  nlohmann::ordered_json raw;
};

// This build's platform name in the manifest: "linux-x86_64", "linux-aarch64", ...
std::string_view current_platform();

// The offer when the manifest names a higher version than running, nothing when it does not,
// or why the manifest cannot be used.
ShellResult<std::optional<UpdateOffer>> read_update_manifest(std::string_view body,
                                                             const SemVer& running,
                                                             std::string_view platform);

}  // namespace korvel::shell
