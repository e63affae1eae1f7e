/*
 * Reads minisign public keys and checks minisign signature files against data using libsodium. Key
 * and signature files are both split into lines, and their base64 lines are decoded. The key
 * yields an id and an Ed25519 public key, which verify_minisign compares and checks against.
 * Verification follows a fixed order: the file's shape, the signature line, the algorithm, the key
 * id, the data's signature, and then the global signature over the trusted comment. The first
 * failure is returned as a message.
 */
#include "shell/updater/minisign.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "shell/updater/base64_text.hpp"

namespace korvel::shell {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // sodium_init runs once, on first use, and its outcome is kept for every later call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a small text file; "\r\n" ends a line as "\n" does, a last line may lack its end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string key_id_text(const std::array<unsigned char, 8>& key_id) {
  std::uint64_t number = 0;
  // Bytes are taken from last to first, so the first byte ends up lowest. For example, the id 01
  // 00 00 00 00 00 00 00 becomes 1, shown as "1".
  for (std::size_t i = key_id.size(); i-- > 0;) number = (number << 8) | key_id[i];
  return fmt::format("{:X}", number);
}

ShellResult<MinisignKey> parse_minisign_key_file(std::string_view file) {
  auto lines = lines_of(file);
  // Only the first two lines are read; anything after the key line is ignored.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return std::unexpected(ShellError("the public key is not a minisign key file"));
  }
  auto raw = unbase64(lines[1]);
  // A key is 42 bytes: 2 of algorithm, 8 of key id and 32 of key. The copies below take the id at
  // offset 2 and the key at offset 10.
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) {
    return std::unexpected(ShellError("the public key's key line is not a minisign Ed25519 key"));
  }
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.public_key.data(), raw->data() + 10, key.public_key.size());
  return key;
}

ShellResult<MinisignKey> parse_minisign_key_file_base64(std::string_view text) {
  auto file = unbase64(text);
  if (!file) return std::unexpected(ShellError("the public key is not base64 of a key file"));
  return parse_minisign_key_file(*file);
}

ShellResult<void> verify_minisign(const MinisignKey& key, std::string_view signature_file,
                                  std::string_view data) {
  if (!sodium_ready()) return std::unexpected(ShellError("the signature library failed to start"));
  auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected(ShellError("the signature is not a minisign signature file"));
  }
  auto signature = unbase64(lines[1]);
  // A signature line is 74 bytes: 2 of algorithm, 8 of key id, and the 64-byte signature at offset
  // 10.
  if (!signature || signature->size() != 74) {
    return std::unexpected(ShellError("the signature line of the signature file is malformed"));
  }
  const std::string_view algorithm(signature->data(), 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return std::unexpected(
        ShellError(fmt::format("the signature uses an unknown algorithm \"{}\"", algorithm)));
  }
  std::array<unsigned char, 8> key_id{};
  std::memcpy(key_id.data(), signature->data() + 2, key_id.size());
  if (key_id != key.key_id) {
    return std::unexpected(
        ShellError(fmt::format("the signature was made with key {}, not with the update key {}",
                               key_id_text(key_id), key_id_text(key.key_id))));
  }
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 10);

  int verified = -1;
  // For "ED" the signed message is a digest of the data. crypto_generichash with no key is
  // BLAKE2b, here at its largest size of 64 bytes.
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key.public_key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()),
                                           data.size(), key.public_key.data());
  }
  if (verified != 0) return std::unexpected(ShellError("the signature does not match the data"));

  // The global signature is checked only after the data's, so a package that does not match is
  // reported as such before any fault in the comment.
  auto global = unbase64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) {
    return std::unexpected(ShellError("the global signature of the signature file is malformed"));
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix. This ties the comment to this signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  signed_comment += lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.public_key.data()) != 0) {
    return std::unexpected(ShellError("the trusted comment of the signature does not verify"));
  }
  return {};
}

}  // namespace korvel::shell
