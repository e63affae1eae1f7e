#pragma once
// The program's updater.
//
// The contract the front end is written against (see shell/page/ipc.hpp for invoke, listen and
// the {"ok"} / {"err"} envelope; every failure below is an {"err": text}):
//
// Updater: the manifest at the configured endpoint, the package verified against the configured
// minisign key before it is accepted.
//   plugin:updater|check                 {} -> null (no newer version) or {"rid", "currentVersion",
//                                        "version", "date", "body" (the notes), "rawJson"}
//   plugin:updater|download              {"rid"} -> null once the package has arrived and its
//                                        signature holds; meanwhile the events below
//   plugin:updater|install               {"rid"} -> null; the new program is in place and
//                                        started, and this one closes right after answering
//   plugin:updater|download_and_install  {"rid"} -> both of the above in one call
// Event "korvel://updater-download" (listen before calling download), in this order:
//   {"rid", "event": "Started", "data": {"contentLength": number | null}}
//   {"rid", "event": "Progress", "data": {"chunkLength": number}}   one per received chunk
//   {"rid", "event": "Finished"}                                      every byte received
// ("rid" is the offer's, as given to download).
// All of them arrive before the download's answer. A package that is unsigned, signed with
// another key, badly signed, cut short, damaged or larger than kUpdatePackageLimit is refused
// with a text saying so, and nothing of it is unpacked or run.

#include <cstdint>

#include "shell/page/plugins.hpp"

namespace korvel::shell {

inline constexpr std::string_view kUpdateDownloadEvent = "korvel://updater-download";

// The largest update package the updater downloads (it is held in memory until verified): the
// program folder packs into well under 64 MiB. The manifest is held to the HTTP client's own
// limit.
inline constexpr std::uint64_t kUpdatePackageLimit = 256 * 1024 * 1024;

Plugin updater_plugin();  // check, download, install, download_and_install

}  // namespace korvel::shell
