#pragma once
// The embedded front-end files: each stored as a raw brotli stream under its path from the site
// root, decompressed in full on every request into the caller's own buffer.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

struct EmbeddedFile {
  std::string_view key;  // "/index.html"
  std::span<const unsigned char> brotli;
  std::size_t size = 0;  // bytes once decompressed
};

class EmbeddedAssets {
 public:
  EmbeddedAssets(std::span<const EmbeddedFile> files, std::vector<std::string> global_hashes)
      : files_(files), global_hashes_(std::move(global_hashes)) {}

  // The file's bytes, decompressed; nothing for a key that is not embedded.
  std::optional<std::string> get(std::string_view key) const;
  // Every (key, stored bytes) pair, in the order of the build.
  std::span<const EmbeddedFile> list() const { return files_; }
  // The script hashes that go with a page: the global ones (bundle, then start script),
  // followed by the page's own, which no page has.
  std::vector<std::string> script_hashes(std::string_view page) const;

 private:
  std::span<const EmbeddedFile> files_;
  std::vector<std::string> global_hashes_;
};

// The MIME type the shell serves a key with, from its extension.
std::string_view content_type_for(std::string_view key);
// True for the keys that are pages (they get the content security policy).
bool is_page(std::string_view key);

}  // namespace korvel::shell
