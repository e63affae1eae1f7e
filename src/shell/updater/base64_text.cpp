/*
 * Decodes base64 through libsodium's decoder, using the original alphabet with padding.
 */
#include "shell/updater/base64_text.hpp"

#include <sodium.h>

namespace korvel::shell {

std::expected<std::string, FormatError> unbase64(std::string_view text, std::string_view skipped) {
  const std::string ignore(skipped);  // the decoder reads it up to its NUL
  // Decoded bytes never outnumber the text's characters, so a buffer the size of the text is
  // enough. It is cut to the decoded length afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), ignore.empty() ? nullptr : ignore.c_str(), &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(FormatError("not valid base64"));
  }
  out.resize(length);
  return out;
}

}  // namespace korvel::shell
