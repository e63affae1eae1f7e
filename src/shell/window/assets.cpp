/*
 * Serves embedded files by key: each request scans the list linearly and decompresses the whole
 * brotli stream into a fresh string.
 */
#include "shell/window/assets.hpp"

#include <cstdint>

#include <brotli/decode.h>

namespace korvel::shell {

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  for (const EmbeddedFile& file : files_) {
    if (file.key != key) continue;
    std::string bytes(file.size, '\0');
    std::size_t decoded = bytes.size();
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    // decoded holds the buffer size going in and the written length coming out. A failed decode,
    // or a length other than the recorded size, gives nothing, just as a missing key does.
    if (BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &decoded, out) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != file.size) {
      return std::nullopt;
    }
    return bytes;
  }
  return std::nullopt;
}

std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view) const {
  return global_hashes_;
}

std::string_view content_type_for(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  if (key.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

bool is_page(std::string_view key) {
  return key.ends_with(".html");
}

}  // namespace korvel::shell
