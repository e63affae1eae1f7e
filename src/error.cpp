/*
 * Builds AppError values and renders them for the front end. Each factory fills only the payload
 * its kind uses, leaving the text empty or the size zero; from maps FileError kinds one to one,
 * and kind_name and message switch on the kind to give the JSON's "kind" and the user's text.
 */
#include "error.hpp"

#include <fmt/format.h>

namespace korvel {

AppError AppError::ffmpeg_missing() {
  return {Kind::FfmpegMissing, {}, 0};
}
AppError AppError::ffmpeg_invalid(std::string text) {
  return {Kind::FfmpegInvalid, std::move(text), 0};
}
AppError AppError::io_text(std::string system_text) {
  return {Kind::Io, std::move(system_text), 0};
}
AppError AppError::file_too_large(std::uint64_t size) {
  return {Kind::FileTooLarge, {}, size};
}
AppError AppError::other(std::string text) {
  return {Kind::Other, std::move(text), 0};
}

AppError AppError::from(const FileError& error) {
  switch (error.kind()) {
    case FileError::Kind::Io:
      return io_text(error.text());
    case FileError::Kind::TooLarge:
      return file_too_large(error.size());
    case FileError::Kind::Other:
      return other(error.text());
  }
  // Reached only for a kind value outside the enum; it falls back to Other.
  return other(error.text());
}

std::string_view AppError::kind_name() const {
  switch (kind_) {
    case Kind::FfmpegMissing:
      return "ffmpeg_missing";
    case Kind::FfmpegInvalid:
      return "ffmpeg_invalid";
    case Kind::Io:
      return "io";
    case Kind::FileTooLarge:
      return "file_too_large";
    case Kind::Other:
      return "other";
  }
  return "other";
}

std::string AppError::message() const {
  switch (kind_) {
    case Kind::FfmpegMissing:
      return "Không tìm thấy bộ xử lý video. Cài đặt lại ứng dụng để khắc phục.";
    case Kind::FfmpegInvalid:
      // The payload is appended to a fixed prefix, while detail returns it bare.
      return "Bộ xử lý video không hợp lệ: " + text_;
    case Kind::Io:
      return "Lỗi đọc file: " + text_;
    case Kind::FileTooLarge:
      // Example: file_too_large(5000000000) shows 5000000000 byte before the limit sentence.
      return fmt::format("Tệp quá lớn ({} byte). Giới hạn xử lý là 4 GB.", size_);
    case Kind::Other:
      return text_;
  }
  return text_;
}

nlohmann::ordered_json AppError::to_json() const {
  nlohmann::ordered_json j;
  j["kind"] = kind_name();
  j["message"] = message();
  return j;
}

}  // namespace korvel
