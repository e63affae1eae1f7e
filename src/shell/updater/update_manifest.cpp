/*
 * Turns the body of an update manifest into an offer for this platform's package. The JSON is
 * parsed without exceptions, and the version is compared with the running one. Then the platform
 * entry, its address and its base64 signature are checked in that order, each failure giving its
 * own error text. current_platform() supplies the platform key, chosen from the build's target
 * architecture.
 */
#include "shell/updater/update_manifest.hpp"

#include <fmt/format.h>

#include "shell/http/http_scope.hpp"
#include "shell/updater/base64_text.hpp"

namespace korvel::shell {

namespace {

using Json = nlohmann::ordered_json;

// A member that is missing or is not a string counts as absent, so "notes": 5 reads as no notes.
std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

ShellResult<std::optional<UpdateOffer>> read_update_manifest(std::string_view body,
                                                             const SemVer& running,
                                                             std::string_view platform) {
  // The null callback and the false argument make a parse error yield a discarded value instead of
  // throwing.
  Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    return std::unexpected(ShellError("the update manifest is not a JSON object"));
  }
  auto version_text = text_member(manifest, "version");
  if (!version_text) {
    return std::unexpected(ShellError("the update manifest names no \"version\""));
  }
  auto version = parse_semver(*version_text);
  if (!version) {
    return std::unexpected(ShellError(fmt::format(
        "the update manifest's version \"{}\" is not a semantic version", *version_text)));
  }
  // A version equal to or below the running one ends here, before the platforms are looked at:
  // running 1.2.0 with a manifest naming 1.2.0 gives no offer, even when that manifest has no
  // platform entries.
  if (compare_semver(*version, running) <= 0) return std::nullopt;

  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return std::unexpected(ShellError("the update manifest has no \"platforms\" object"));
  }
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected(
        ShellError(fmt::format("the update {} has no package for {}", *version_text, platform)));
  }
  auto url = text_member(*entry, "url");
  if (!url) {
    return std::unexpected(
        ShellError(fmt::format("the update {} names no package address", *version_text)));
  }
  auto address = check_https_address(*url);
  if (!address) {
    return std::unexpected(ShellError(
        fmt::format("the update {} package's address {} is not https", *version_text, *url)));
  }
  auto signature = text_member(*entry, "signature");
  if (!signature || signature->empty()) {
    return std::unexpected(
        ShellError(fmt::format("the update {} package is not signed", *version_text)));
  }
  // Line breaks are tolerated: some tools wrap long base64 text.
  auto signature_file = unbase64(*signature, "\r\n");
  if (!signature_file) {
    return std::unexpected(ShellError(
        fmt::format("the update {} package's signature is not base64 text", *version_text)));
  }

  UpdateOffer offer;
  offer.version = *version_text;
  offer.notes = text_member(manifest, "notes").value_or("");
  offer.date = text_member(manifest, "pub_date").value_or("");
  // The address is stored in the form check_https_address returned, not as the manifest's own
  // text.
  offer.url = *address;
  offer.signature = std::move(*signature_file);
  // The whole manifest is kept, so members not read here stay available.
  offer.raw = std::move(manifest);
  return offer;
}

}  // namespace korvel::shell
