#pragma once
// The page's HTTP client.
//
// The contract the front end is written against (see shell/page/ipc.hpp for invoke, listen and
// the {"ok"} / {"err"} envelope; every failure below is an {"err": text}):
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

#include "shell/page/plugins.hpp"

namespace korvel::shell {

Plugin http_plugin();  // fetch, fetch_send, fetch_read_body, fetch_cancel, fetch_cancel_body

}  // namespace korvel::shell
