#pragma once
// The program's one error type. Every native failure travels as an AppError value;
// its message is what the user sees, its JSON form is what the front end receives.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel {

class AppError {
 public:
  enum class Kind { FfmpegMissing, FfmpegInvalid, Io, FileTooLarge, Other };

  static AppError ffmpeg_missing();
  static AppError ffmpeg_invalid(std::string text);
  // An input or output failure with the system's text (io_error.hpp makes these).
  static AppError io_text(std::string system_text);
  static AppError file_too_large(std::uint64_t size);
  static AppError other(std::string text);

  Kind kind() const { return kind_; }
  std::string_view kind_name() const;
  std::string message() const;
  // The payload text alone: for "io" the system's text ("<system message> (os error N)"), which
  // other messages quote without the "io" message's own words.
  const std::string& detail() const { return text_; }
  // {"kind": ..., "message": ...}, in that order.
  nlohmann::ordered_json to_json() const;

  bool operator==(const AppError&) const = default;

 private:
  AppError(Kind kind, std::string text, std::uint64_t size)
      : kind_(kind), text_(std::move(text)), size_(size) {}

  Kind kind_;
  std::string text_;        // the payload text (FfmpegInvalid, Io, Other)
  std::uint64_t size_ = 0;  // the payload of FileTooLarge
};

template <typename T>
using Result = std::expected<T, AppError>;

}  // namespace korvel
