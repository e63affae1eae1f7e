#pragma once
// How the program says "failed". Every step that can fail answers std::expected<T, E>, E being
// one of the few error types below, chosen by who reads the failure; no failure is a bare string
// or a bool with its reason kept aside, an optional answers only "none" (no such box, no free
// name), and no exception leaves a module.
//
//   platform::OsError  (platform/os_error.hpp) a call to the system that failed: the error
//                      number, what was tried and the cause a caller may branch on. Only
//                      platform/ makes one.
//   FormatError        bytes or text that do not read as what they should be, or a value a
//                      format cannot hold: the boxes of a movie, a JSON text, an edit record, a
//                      call's arguments. Its message is the reader's own words for what is wrong.
//   FileError          why a step of the pipeline could not read or write one file: the system's
//                      failure (its text), a file over the size limit, or a reason of the
//                      pipeline's own (a FormatError's message, a refused value). The commands
//                      turn it into an AppError.
//   shell::ShellError  a failure of one of the shell's own operations (the page's calls, HTTP,
//                      the updater, the window's files), told by the text the shell shows, logs
//                      or sends to the page as it stands.
//   AppError           the one error the front end and the user see: made at the command
//                      boundary (the command bodies and the update of one file), from the types
//                      above or for the command's own refusals. Its message is what the user
//                      reads, its JSON form what the front end receives.
//
// Where one becomes another: pipeline/io_failure.hpp turns an OsError into a FileError,
// io_error.hpp an OsError into an AppError (for the commands' own calls to platform/), and
// AppError::from a FileError into an AppError.
//
// Where a text is the product itself (the message a result carries, a log line), it is a value,
// not a failure.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace korvel {

class FormatError {
 public:
  explicit FormatError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  bool operator==(const FormatError&) const = default;

 private:
  std::string message_;
};

class FileError {
 public:
  enum class Kind { Io, TooLarge, Other };

  // A failed read or write, with the system's text ("<system message> (os error N)").
  static FileError io(std::string system_text) { return {Kind::Io, std::move(system_text), 0}; }
  // A file of `size` bytes, over the limit the pipeline handles.
  static FileError too_large(std::uint64_t size) { return {Kind::TooLarge, {}, size}; }
  // A reason of the pipeline's own, as the user reads it.
  static FileError other(std::string text) { return {Kind::Other, std::move(text), 0}; }
  static FileError format(FormatError error) { return other(error.message()); }

  Kind kind() const { return kind_; }
  bool is_io() const { return kind_ == Kind::Io; }
  // The system's text for Io, the reason for Other; empty for TooLarge.
  const std::string& text() const { return text_; }
  std::uint64_t size() const { return size_; }
  bool operator==(const FileError&) const = default;

 private:
  FileError(Kind kind, std::string text, std::uint64_t size)
      : kind_(kind), text_(std::move(text)), size_(size) {}

  Kind kind_;
  std::string text_;
  std::uint64_t size_ = 0;
};

template <typename T>
using FileResult = std::expected<T, FileError>;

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

  // The error a command reports for a failure of the pipeline.
  static AppError from(const FileError& error);

 private:
  AppError(Kind kind, std::string text, std::uint64_t size)
      : kind_(kind), text_(std::move(text)), size_(size) {}

  Kind kind_;
  std::string text_;        // the payload text (FfmpegInvalid, Io, Other)
  std::uint64_t size_ = 0;  // the payload of FileTooLarge
};

template <typename T>
using Result = std::expected<T, AppError>;

namespace shell {

class ShellError {
 public:
  explicit ShellError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  bool operator==(const ShellError&) const = default;

 private:
  std::string message_;
};

template <typename T>
using ShellResult = std::expected<T, ShellError>;

}  // namespace shell

}  // namespace korvel
