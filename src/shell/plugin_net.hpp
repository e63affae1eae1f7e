#pragma once
// The page's HTTP client and the program's updater.
//
// The contract the front end is written against (see shell/ipc.hpp for invoke, listen and the
// {"ok"} / {"err"} envelope; every failure below is an {"err": text}):
//
// HTTP client: GET only, only to https on the configured API host under "/channel/"; anything
// else is refused by "plugin:http|fetch" before any connection is made.
//   plugin:http|fetch              {"clientConfig": {"method"?: "GET", "url",
//                                   "headers"?: [[name, value], ...], "data"?: null}}
//                                  -> rid (number): the request, not sent yet
//   plugin:http|fetch_send         {"rid"}  -> {"status": 200, "statusText": "OK", "url",
//                                              "headers": [[name, value], ...], "rid": bodyRid}
//                                  (headers in the order received, names as the server sent
//                                  them: compare them without regard to case; a status outside
//                                  200..299 is an answer, not a failure)
//   plugin:http|fetch_read_body    {"rid": bodyRid} -> [byte, ...]: the body's exact bytes as
//                                  numbers 0..255 (new Uint8Array(answer)); the body is then gone
//   plugin:http|fetch_cancel       {"rid"}  -> null; a pending fetch_send fails with
//                                  "Request cancelled"
//   plugin:http|fetch_cancel_body  {"rid": bodyRid} -> null; the body is dropped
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
// another key, badly signed, cut short or damaged is refused with a text saying so, and nothing
// of it is unpacked or run.

#include "shell/plugins.hpp"

namespace korvel::shell {

inline constexpr std::string_view kUpdateDownloadEvent = "korvel://updater-download";

Plugin http_plugin();     // fetch, fetch_send, fetch_read_body, fetch_cancel, fetch_cancel_body
Plugin updater_plugin();  // check, download, install, download_and_install

}  // namespace korvel::shell
