#pragma once
// Verification of a minisign signature with a minisign public key.
//
// A public key is base64 of "Ed", an 8-byte key id and the 32-byte Ed25519 key; its file is an
// "untrusted comment:" line and that line. A signature file has four lines: an "untrusted
// comment:" line; base64 of the algorithm ("Ed": the data itself was signed, "ED": its
// BLAKE2b-512 digest was), the key id and the 64-byte signature; a "trusted comment:" line; and
// base64 of the global signature over the signature bytes followed by the trusted comment's text.
// Both signatures must hold and the key ids must agree.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvel::shell {

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

// The key from the base64 text of its key file (how the configuration holds it), or a message.
ShellResult<MinisignKey> parse_minisign_key_file_base64(std::string_view text);
// The key from the text of its key file (comment line and key line), or a message.
ShellResult<MinisignKey> parse_minisign_key_file(std::string_view file);

// The key id as minisign shows it: the id read as a little-endian number, in upper-case hex
// without leading zeros.
std::string key_id_text(const std::array<unsigned char, 8>& key_id);

// Checks data against the text of a signature file; the error says why it was refused.
ShellResult<void> verify_minisign(const MinisignKey& key, std::string_view signature_file,
                                  std::string_view data);

}  // namespace korvel::shell
