/*
 * Serves the front end's embedded files: get finds a file by key and Brotli-decodes it whole, and
 * the free functions classify keys by their extension.
 */
#include "shell/assets.hpp"

#include <cstdint>

#include <brotli/decode.h>

namespace korvel::shell {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  for (const EmbeddedFile& file : files_) {
    if (file.key != key) continue;
    std::string bytes(file.size, '\0');
    std::size_t decoded = bytes.size();
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    // Decoding must produce exactly the recorded size; a corrupt stream or a size mismatch reads
    // as absent, like an unknown key, and with duplicate keys the first one wins.
    if (BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded, out) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != file.size) {
      return std::nullopt;
    }
    return bytes;
  }
  return std::nullopt;
}

// Every key gets the same list, because the argument is not used.
std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view) const {
  return global_hashes_;
}

// Matching is case-sensitive, so "logo.PNG" gets application/octet-stream.
std::string_view content_type_for(std::string_view key) {
  if (ends_with(key, ".html")) return "text/html";
  if (ends_with(key, ".js")) return "text/javascript";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".png")) return "image/png";
  return "application/octet-stream";
}

bool is_page(std::string_view key) {
  return ends_with(key, ".html");
}

}  // namespace korvel::shell
