#pragma once
// What the commands need of the program around them: event emission to every listener and the
// program's resource folder. The desktop shell and the test driver each provide one.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"
#include "platform/os_error.hpp"

namespace korvel {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends one event with a compact JSON payload to every listener. False when it could not be sent.
  virtual bool emit(std::string_view event, std::string payload_json) = 0;
};

// How a call is answered: exactly one of the two, once.
class CallReply {
 public:
  virtual ~CallReply() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string json_text) = 0;
};

struct AppHandle {
  std::shared_ptr<EventSink> events;
  // The folder of the running executable; empty when it could not be found.
  std::string resource_dir;

  // The resource folder joined with a relative path; never looks at the file. Fails (kind
  // "other") when the folder is unknown.
  Result<std::string> resolve_resource(std::string_view relative) const;
  bool emit(std::string_view event, std::string payload_json) const;
};

// The folder that holds the running executable.
platform::OsResult<std::string> executable_dir();

// Where FFmpeg lives inside the resource folder.
inline constexpr std::string_view kFfmpegResource = "binaries/ffmpeg";

}  // namespace korvel
