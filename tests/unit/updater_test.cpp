// The updater's pieces: version precedence, the update manifest, minisign signatures made by the
// minisign tool itself, and the unpacking and installing of a package.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "platform/file_ops.hpp"
#include "platform/process.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/package_unpack.hpp"
#include "shell/updater/semver.hpp"
#include "shell/updater/update_install.hpp"
#include "shell/updater/update_manifest.hpp"

namespace korvel::shell {
namespace {

namespace fs = std::filesystem;

// Adding the process id keeps test processes that run side by side out of each other's folders,
// and the remove_all clears whatever an earlier run of the same process id left behind, so each
// caller starts from an empty folder.
fs::path fresh_folder(const std::string& name) {
  fs::path folder =
      fs::temp_directory_path() / ("korvel-updater-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A file that does not exist yet gives an empty string rather than an error, because the failed
// stream yields an empty range. The install test relies on this while it waits for the marker file
// to appear.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the stream truncates any existing file, so the file afterwards holds exactly these
// bytes.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so the
// buffer is sized for it and then shrunk by one to leave only the encoded text.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A text that does not parse is reported as a test failure here, but a default SemVer is still
// returned so the calling expression can run to its end.
SemVer version(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemVer{});
}

// ---- versions ----

TEST(SemVer, ReadsOnlyStrictVersions) {
  // Each of these must parse: prerelease identifiers may hold hyphens and a leading zero inside a
  // dotted part such as "0.3.7", and build metadata may hold leading zeros and hyphens.
  for (const char* good : {"0.0.0", "1.1.6", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1",
                           "1.0.0-0.3.7", "1.0.0-x-y-z.--", "1.0.0+20130313144700",
                           "1.0.0-beta+exp.sha.5114f85", "1.0.0+21AF26D3----117B344092BD"}) {
    EXPECT_TRUE(parse_semver(good)) << good;
  }
  // Each of these must be refused: missing or extra parts, leading zeros in a number, a "v"
  // prefix, surrounding spaces, an empty or underscored identifier, a numeric prerelease with a
  // leading zero, and a major number too large to hold.
  for (const char* bad :
       {"",           "1",      "1.2",      "1.2.3.4",    "01.2.3",
        "1.02.3",     "1.2.03", "v1.2.3",   " 1.2.3",     "1.2.3 ",
        "1.2.3-",     "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b",
        "1.2.3+a..b", "-1.2.3", "1.2.-3",   "a.b.c",      "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each is lower than the next.
  const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                         "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                         "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                         "1.1.6",       "1.2.0",         "1.10.0",
                         "2.0.0-0",     "2.0.0"};
  // Stopping at i + 1 < size compares every adjacent pair once, and both directions are checked,
  // so the comparison must be antisymmetric as well as ordered.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_TRUE(compare_semver(version(chain[i]), version(chain[i + 1])) < 0)
        << chain[i] << " < " << chain[i + 1];
    EXPECT_TRUE(compare_semver(version(chain[i + 1]), version(chain[i])) > 0);
  }
  // Build metadata after "+" takes no part in precedence, so versions that differ only there
  // compare equal.
  EXPECT_TRUE(compare_semver(version("1.0.0+build.7"), version("1.0.0")) == 0);
  EXPECT_TRUE(compare_semver(version("1.0.0-rc.1+a"), version("1.0.0-rc.1+b")) == 0);
  // Numeric identifiers compare by value, so 9 sorts before 10 even though the text "9" sorts
  // after "10".
  EXPECT_TRUE(compare_semver(version("1.0.0-9"), version("1.0.0-10")) < 0);  // numbers, not texts
  EXPECT_TRUE(compare_semver(version("1.0.0-10"), version("1.0.0-a")) < 0);  // numbers below words
}

// ---- the manifest ----

std::string manifest(const std::string& version, const std::string& platform_entry) {
  // The platform entry is spliced in as raw JSON under the single "linux-x86_64" key, so a test
  // can supply a broken entry or ask for a platform the manifest does not list.
  return R"({"version": ")" + version + R"(", "notes": "Fixes", "pub_date": "2026-05-01T10:00:00Z",
            "platforms": {"linux-x86_64": )" +
         platform_entry + "}}";
}

TEST(UpdateManifest, OffersOnlyAHigherVersionWithASignedHttpsPackage) {
  // The signature is only base64 of a text shaped like a minisign file, not a real signature.
  // read_update_manifest still makes an offer with it, so reading the manifest only checks that a
  // signature is present and decodes.
  const std::string signature = base64("untrusted comment: x\nRUQ=\ntrusted comment: y\nRUQ=\n");
  const std::string entry =
      R"({"url": "https://cdn.example.test/korvel-1.2.0.tar.gz", "signature": ")" + signature +
      R"("})";
  // The running version is the bar that an offered version has to pass.
  const SemVer running = version("1.1.6");

  auto offer = read_update_manifest(manifest("1.2.0", entry), running, "linux-x86_64");
  ASSERT_TRUE(offer) << offer.error().message();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "1.2.0");
  EXPECT_EQ((*offer)->notes, "Fixes");
  EXPECT_EQ((*offer)->date, "2026-05-01T10:00:00Z");
  EXPECT_EQ((*offer)->url, "https://cdn.example.test/korvel-1.2.0.tar.gz");
  // The offer carries the decoded signature text, not the base64 form from the manifest.
  EXPECT_TRUE((*offer)->signature.starts_with("untrusted comment: x\n"));

  // Equal, older, build-metadata-only and prerelease-of-the-running versions all parse without
  // error but give an empty optional, meaning no update is offered.
  for (const char* not_newer : {"1.1.6", "1.1.5", "1.1.6+build.9", "1.1.6-rc.1", "0.9.9"}) {
    auto none = read_update_manifest(manifest(not_newer, entry), running, "linux-x86_64");
    ASSERT_TRUE(none) << not_newer << ": " << none.error().message();
    EXPECT_FALSE(none->has_value()) << not_newer;
  }

  struct Refused {
    std::string body;
    std::string platform;
    std::string message;
  };
  // Each case pairs a body and a requested platform with a fragment of the expected error message.
  // An empty signature is refused as unsigned, the same as a missing one.
  const Refused refused[] = {
      {"not json", "linux-x86_64", "is not a JSON object"},
      {R"({"platforms": {}})", "linux-x86_64", "names no \"version\""},
      {manifest("1.2", entry), "linux-x86_64", "is not a semantic version"},
      {manifest("1.2.0", entry), "linux-aarch64", "has no package for linux-aarch64"},
      {manifest("1.2.0", R"({"url": "http://cdn.example.test/k.tar.gz", "signature": ")" +
                             signature + R"("})"),
       "linux-x86_64", "is not https"},
      {manifest("1.2.0", R"({"url": "https://cdn.example.test/k.tar.gz"})"), "linux-x86_64",
       "is not signed"},
      {manifest("1.2.0", R"({"url": "https://cdn.example.test/k.tar.gz", "signature": ""})"),
       "linux-x86_64", "is not signed"},
      {manifest("1.2.0", R"({"url": "https://cdn.example.test/k.tar.gz", "signature": "%%"})"),
       "linux-x86_64", "is not base64"},
  };
  for (const Refused& r : refused) {
    auto result = read_update_manifest(r.body, running, r.platform);
    ASSERT_FALSE(result) << r.body;
    EXPECT_NE(result.error().message().find(r.message), std::string::npos)
        << result.error().message();
  }
}

// ---- minisign ----

// Two key pairs and signatures made by the minisign tool, in both of its forms.
class Minisign : public ::testing::Test {
 protected:
  // Runs once before every Minisign test. -W makes secret keys without a password, so signing
  // needs no input, and -f allows an existing key file to be overwritten.
  static void SetUpTestSuite() {
    folder_ = fresh_folder("minisign");
    ASSERT_TRUE(fs::exists("/usr/bin/minisign")) << "scripts/setup installs minisign";
    for (const char* name : {"a", "b"}) {
      auto made = platform::run_process(
          "/usr/bin/minisign",
          {"-G", "-W", "-f", "-p", (folder_ / (std::string(name) + ".pub")).string(), "-s",
           (folder_ / (std::string(name) + ".key")).string()});
      // A failed spawn has no stderr to show, hence the fallback text.
      ASSERT_TRUE(made && made->exit_status == 0) << (made ? made->stderr_bytes : "spawn failed");
    }
    // The data holds a long run of 0x7f bytes and ends with a NUL and 0xff. The explicit length of
    // 2 is needed because a literal read up to its first NUL would drop both bytes.
    data_ = "korvel package\n" + std::string(5000, '\x7f') + std::string("\0\xff", 2);
    write_file(folder_ / "data", data_);
    // Key "a" signs twice, once in the default prehashed form and once in the legacy form. Key "b"
    // signs the same data, so a signature from a different key can be tested against key "a".
    sign("a", false, "prehashed.minisig");
    sign("a", true, "legacy.minisig");
    sign("b", false, "other-key.minisig");
  }

  // -x names the signature file, -m the signed file, and -t the trusted comment, which the tamper
  // test later edits.
  static void sign(const char* key, bool legacy, const char* out) {
    std::vector<std::string> args{"-S",
                                  "-s",
                                  (folder_ / (std::string(key) + ".key")).string(),
                                  "-x",
                                  (folder_ / out).string(),
                                  "-m",
                                  (folder_ / "data").string(),
                                  "-t",
                                  "korvel 1.2.0"};
    // The legacy flag is placed directly after "-S".
    if (legacy) args.insert(args.begin() + 1, "-l");
    auto signed_ = platform::run_process("/usr/bin/minisign", args);
    ASSERT_TRUE(signed_ && signed_->exit_status == 0)
        << (signed_ ? signed_->stderr_bytes : "spawn failed");
  }

  // Parses the .pub file that minisign wrote. A parse failure is recorded as a test failure, and a
  // default key is returned.
  static MinisignKey key(const char* name) {
    auto parsed = parse_minisign_key_file(read_file(folder_ / (std::string(name) + ".pub")));
    EXPECT_TRUE(parsed) << parsed.error().message();
    return parsed.value_or(MinisignKey{});
  }
  static std::string signature(const char* name) { return read_file(folder_ / name); }

  // These statics are shared by every test in the suite and are filled only by SetUpTestSuite.
  static inline fs::path folder_;
  static inline std::string data_;
};

TEST_F(Minisign, BothFormsVerifyAndTheKeyIdReadsAsMinisignShowsIt) {
  const std::string pub = read_file(folder_ / "a.pub");
  // The key id is rendered the way minisign renders it, so it must appear inside the public key
  // file's own comment line.
  EXPECT_NE(pub.find(key_id_text(key("a").key_id)), std::string::npos) << pub;
  // The line after the untrusted comment starts with the base64 of the algorithm marker given in
  // the trailing comments, which is how the two forms can be told apart in the text.
  EXPECT_TRUE(signature("prehashed.minisig").find("\nRU") != std::string::npos);  // "ED"
  EXPECT_TRUE(signature("legacy.minisig").find("\nRW") != std::string::npos);     // "Ed"

  for (const char* form : {"prehashed.minisig", "legacy.minisig"}) {
    auto verified = verify_minisign(key("a"), signature(form), data_);
    EXPECT_TRUE(verified) << form << ": " << verified.error().message();
  }
  // The configuration holds the key file base64-encoded.
  auto configured = parse_minisign_key_file_base64(base64(pub));
  ASSERT_TRUE(configured) << configured.error().message();
  EXPECT_EQ(configured->public_key, key("a").public_key);
  auto built_in = parse_minisign_key_file_base64(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTczRTgyMTYyOTFCQTk5NgpSV1NXcVJzcEZvSStG"
      "d"
      "015VDhMOTFSbzZZRXlQbE91T1Mrc1FjbENmZmtMYnBEYjN5Qk0vWlQ4Zgo=");
  // The built-in key is a fixed key file, so its key id is a known constant.
  ASSERT_TRUE(built_in) << built_in.error().message();
  EXPECT_EQ(key_id_text(built_in->key_id), "173E8216291BA996");
  // minisign shows an id with a leading zero digit without it.
  EXPECT_EQ(key_id_text({0x31, 0xF3, 0x01, 0x31, 0x3A, 0x38, 0xF4, 0x06}), "6F4383A3101F331");
}

TEST_F(Minisign, RefusesTamperedDataOtherKeysAndBrokenSignatures) {
  std::string tampered = data_;
  // Byte 100 lies in the 0x7f run, after the 15-byte header, so flipping its low bit turns it into
  // 0x7e.
  tampered[100] ^= 0x01;
  // Dropping the last byte removes the final 0xff.
  const std::string truncated = data_.substr(0, data_.size() - 1);
  std::string comment_changed = signature("prehashed.minisig");
  // The new text has the same 12 characters as the old one, so the file keeps its layout and only
  // the signature over the trusted comment can catch the change.
  comment_changed.replace(comment_changed.find("korvel 1.2.0"), 12, "korvel 9.9.9");

  struct Case {
    const char* what;
    std::string signature;
    std::string data;
    MinisignKey key;
    std::string message;
  };
  // "signed with another key" fails on the key id, and its message names the id of key "b". "right
  // id, wrong key" gets past the id check and fails only on the signature itself.
  const Case cases[] = {
      {"tampered byte, prehashed", signature("prehashed.minisig"), tampered, key("a"),
       "does not match"},
      {"tampered byte, legacy", signature("legacy.minisig"), tampered, key("a"), "does not match"},
      {"truncated data", signature("prehashed.minisig"), truncated, key("a"), "does not match"},
      {"signed with another key", signature("other-key.minisig"), data_, key("a"),
       "made with key " + key_id_text(key("b").key_id)},
      {"right id, wrong key", signature("prehashed.minisig"), data_,
       MinisignKey{key("a").key_id, key("b").public_key}, "does not match"},
      {"trusted comment changed", comment_changed, data_, key("a"), "trusted comment"},
      {"no signature at all", "", data_, key("a"), "not a minisign signature"},
      {"garbage", "untrusted comment: x\n@@@\ntrusted comment: y\n@@@\n", data_, key("a"),
       "malformed"},
  };
  for (const Case& c : cases) {
    auto verified = verify_minisign(c.key, c.signature, c.data);
    ASSERT_FALSE(verified) << c.what;
    EXPECT_NE(verified.error().message().find(c.message), std::string::npos)
        << c.what << ": " << verified.error().message();
  }
}

// ---- packages ----

struct Item {
  // For File entries this is the content, for Symlink and Hardlink entries it is the link target,
  // and for other kinds it is unused.
  std::string name;
  EntryKind kind = EntryKind::File;
  std::string content_or_target;
  // The default is an ordinary non-executable file mode. Tests that need an executable or set-id
  // file give the mode explicitly.
  int mode = 0644;
};

// A tar.gz made with libarchive, holding exactly the entries given, however they are named.
std::string tar_gz(const std::vector<Item>& items) {
  // The archive is built fully in memory, so names such as "../x" or "/etc/passwd", which a
  // packing tool might reject or rewrite, are stored exactly as given.
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // The string is passed as client data, and the write callback appends each block to it. No open
  // or close callback is needed for an in-memory string.
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* data, const void* buffer, size_t size) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const Item& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.kind) {
      case EntryKind::Directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case EntryKind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size declared in the header must equal the bytes written later for this entry, or
        // the archive is malformed.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content_or_target.size()));
        break;
      case EntryKind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content_or_target.c_str());
        break;
      // A hard link is stored as a regular-file header that names its target and carries no data
      // of its own.
      case EntryKind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.content_or_target.c_str());
        break;
      // A FIFO stands in for any kind the unpacker treats as Other.
      case EntryKind::Other:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    if (item.kind == EntryKind::File) {
      archive_write_data(writer, item.content_or_target.data(), item.content_or_target.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the last tar blocks and the gzip trailer into the string, which must happen
  // before the writer is freed and the string returned.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

TEST(PackageEntries, NamesAndLinksMustStayInside) {
  struct Case {
    PackageEntry entry;
    bool allowed;
  };
  // Names are judged after normalising, so "./" and "a//b/./c" pass. A symlink target counts from
  // the link's own folder: from "lib/sub", "../../korvel" reaches the top-level korvel, while from
  // "lib", "../../elsewhere" climbs one level above the package. Hard link targets count from the
  // package top.
  const Case cases[] = {
      {{"korvel", EntryKind::File, ""}, true},
      {{"./binaries/ffmpeg", EntryKind::File, ""}, true},
      {{"./", EntryKind::Directory, ""}, true},
      {{"a//b/./c", EntryKind::File, ""}, true},
      {{"lib/libx.so", EntryKind::Symlink, "libx.so.1"}, true},
      {{"lib/sub/link", EntryKind::Symlink, "../../korvel"}, true},
      {{"copy", EntryKind::Hardlink, "./korvel"}, true},
      {{"../korvel", EntryKind::File, ""}, false},
      {{"a/../../korvel", EntryKind::File, ""}, false},
      {{"a/..", EntryKind::Directory, ""}, false},
      {{"/etc/passwd", EntryKind::File, ""}, false},
      {{"/", EntryKind::Directory, ""}, false},
      {{"", EntryKind::File, ""}, false},
      {{".", EntryKind::File, ""}, false},
      {{"out", EntryKind::Symlink, "../elsewhere"}, false},
      {{"lib/out", EntryKind::Symlink, "../../elsewhere"}, false},
      {{"lib/out", EntryKind::Symlink, "a/../../../x"}, false},
      {{"abs", EntryKind::Symlink, "/usr/bin/sh"}, false},
      {{"empty", EntryKind::Symlink, ""}, false},
      {{"hard", EntryKind::Hardlink, "../outside"}, false},
      {{"hard", EntryKind::Hardlink, "/etc/shadow"}, false},
      {{"fifo", EntryKind::Other, ""}, false},
  };
  for (const Case& c : cases) {
    auto checked = check_package_entry(c.entry);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.entry.name << " -> " << c.entry.link_target
                                              << (checked ? "" : ": " + checked.error().message());
  }
}

TEST(UnpackPackage, WritesFoldersFilesAndInnerLinks) {
  const fs::path folder = fresh_folder("unpack-good");
  const std::string program = "#!/bin/sh\necho new\n";
  // No "./lib" entry is given, so the unpacker has to create that folder itself before writing
  // notes.txt. The ffmpeg mode 04755 includes set-uid.
  auto unpacked = unpack_package(tar_gz({{"./", EntryKind::Directory, "", 0755},
                                         {"./korvel", EntryKind::File, program, 0755},
                                         {"./binaries", EntryKind::Directory, "", 0755},
                                         {"./binaries/ffmpeg", EntryKind::File, "ff", 04755},
                                         {"./lib/notes.txt", EntryKind::File, "n", 0644},
                                         {"./lib/current", EntryKind::Symlink, "notes.txt"},
                                         {"./again", EntryKind::Hardlink, "./korvel"}}),
                                 folder);
  ASSERT_TRUE(unpacked) << unpacked.error().message();
  EXPECT_EQ(read_file(folder / "korvel"), program);
  EXPECT_EQ(fs::status(folder / "korvel").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // Set-id bits never survive.
  EXPECT_EQ(fs::status(folder / "binaries/ffmpeg").permissions() & fs::perms::set_uid,
            fs::perms::none);
  EXPECT_EQ(read_file(folder / "lib/notes.txt"), "n");  // its folder made on the way
  EXPECT_EQ(fs::read_symlink(folder / "lib/current"), "notes.txt");
  // The hard link gives the same content as the file it names.
  EXPECT_EQ(read_file(folder / "again"), program);
}

TEST(UnpackPackage, RefusesEscapesBeforeWritingAnything) {
  // Each package begins with a valid "korvel" followed by one bad entry. A hard link to a name
  // that is not in the package is refused just like one leaving it.
  const std::vector<std::vector<Item>> escapes = {
      {{"korvel", EntryKind::File, "x"}, {"../escaped", EntryKind::File, "x"}},
      {{"korvel", EntryKind::File, "x"}, {"/tmp/korvel-escaped-absolute", EntryKind::File, "x"}},
      {{"korvel", EntryKind::File, "x"}, {"up", EntryKind::Symlink, ".."}},
      {{"korvel", EntryKind::File, "x"}, {"etc", EntryKind::Symlink, "/etc"}},
      {{"korvel", EntryKind::File, "x"}, {"hard", EntryKind::Hardlink, "../outside"}},
      {{"korvel", EntryKind::File, "x"}, {"hard", EntryKind::Hardlink, "missing"}},
      {{"korvel", EntryKind::File, "x"}, {"pipe", EntryKind::Other, ""}},
  };
  for (const auto& items : escapes) {
    const fs::path root = fresh_folder("unpack-escape");
    const fs::path folder = root / "into";
    fs::create_directory(folder);
    auto unpacked = unpack_package(tar_gz(items), folder);
    // The error must name the bad entry, and the target folder must stay empty, so not even the
    // valid first entry is written. That shows every entry is checked before any is written.
    ASSERT_FALSE(unpacked) << items.back().name;
    EXPECT_NE(unpacked.error().message().find(items.back().name), std::string::npos)
        << unpacked.error().message();
    EXPECT_TRUE(fs::is_empty(folder)) << items.back().name;
    // Only "into" may sit in the root, so nothing landed beside the target folder either.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  }
  EXPECT_FALSE(fs::exists("/tmp/korvel-escaped-absolute"));
}

TEST(UnpackPackage, NeverWritesThroughALinkOrDamagedData) {
  const fs::path root = fresh_folder("unpack-through-link");
  const fs::path folder = root / "into";
  fs::create_directory(folder);
  fs::create_directory(root / "victim");
  // Each entry alone stays inside; together the second one would pass through the link.
  auto through = unpack_package(tar_gz({{"sub", EntryKind::Directory, "", 0755},
                                        {"sub/up", EntryKind::Symlink, ".."},
                                        {"sub/up/evil", EntryKind::File, "x"}}),
                                folder);
  ASSERT_FALSE(through);
  EXPECT_NE(through.error().message().find("behind a link"), std::string::npos)
      << through.error().message();
  EXPECT_FALSE(fs::exists(folder / "evil"));

  // Data that does not compress, so that the cut falls inside the file.
  std::string noise(100000, '\0');
  randombytes_buf(noise.data(), noise.size());
  const std::string archive = tar_gz({{"korvel", EntryKind::File, noise}});
  const fs::path second = fresh_folder("unpack-damaged");
  auto damaged = unpack_package(archive.substr(0, archive.size() / 2), second);
  ASSERT_FALSE(damaged);
  // The cut archive must leave the folder empty, with no partly written file remaining.
  EXPECT_TRUE(fs::is_empty(second));
  EXPECT_FALSE(unpack_package("not an archive at all", second));
}

// ---- install ----

TEST(InstallPackage, SwapsTheFolderAndStartsTheNewProgram) {
  const fs::path root = fresh_folder("install");
  const fs::path app = root / "app";
  fs::create_directory(app);
  write_file(app / "korvel", "#!/bin/sh\nexit 0\n");
  write_file(app / "old-only", "old");
  // The new program marks its start outside the folder whose contents the test counts.
  const fs::path marker = fresh_folder("install-marker") / "started";
  const std::string program = "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n";
  // The fields are the program folder, the program's name inside it, and the arguments the new
  // program is started with.
  const InstallTarget target{app, "korvel", {"--from-update"}};

  auto installed = install_package(tar_gz({{"korvel", EntryKind::File, program, 0755},
                                           {"binaries/ffmpeg", EntryKind::File, "ff", 0755}}),
                                   target);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(read_file(app / "korvel"), program);
  EXPECT_TRUE(fs::exists(app / "binaries/ffmpeg"));
  // The old folder's extra file is gone, so the install replaces the whole folder instead of
  // copying into it.
  EXPECT_FALSE(fs::exists(app / "old-only"));
  // Nothing is left beside the program folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  // The new program runs detached; wait (boundedly) for its mark.
  for (int i = 0; i < 600 && read_file(marker).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_file(marker), "--from-update\n");
}

TEST(InstallPackage, LeavesTheProgramAloneWhenThePackageIsUnfit) {
  const fs::path root = fresh_folder("install-unfit");
  const fs::path app = root / "app";
  fs::create_directory(app);
  write_file(app / "korvel", "old");
  const InstallTarget target{app, "korvel", {}};
  // A package with no program, one whose program lacks the execute bit, one with an escaping
  // entry, and data that is not an archive at all.
  const std::vector<std::string> packages = {
      tar_gz({{"other", EntryKind::File, "x", 0755}}),   // no program
      tar_gz({{"korvel", EntryKind::File, "x", 0644}}),  // not executable
      tar_gz({{"korvel", EntryKind::File, "x", 0755}, {"../x", EntryKind::File, "x"}}),
      "garbage",
  };
  for (const std::string& package : packages) {
    EXPECT_FALSE(install_package(package, target));
    EXPECT_EQ(read_file(app / "korvel"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  }
}

// The install ended, as by a crash or a power cut, before each of its steps in turn: the program
// folder is always there and runs, the old program until the folders are exchanged, the new one
// from then on.
TEST(InstallPackage, ACrashAtAnyStepLeavesARunnableProgramFolder) {
  // The child's exit codes are kept apart from 3 and 4, the exit statuses of the old and new
  // scripts, so an outcome cannot be taken for a run of a program.
  constexpr int kCrashed = 70, kFinished = 71, kFailed = 72;
  constexpr int kOldRuns = 3, kNewRuns = 4;
  const std::string package = tar_gz({{"korvel", EntryKind::File, "#!/bin/sh\nexit 4\n", 0755},
                                      {"binaries/ffmpeg", EntryKind::File, "ff", 0755}});
  std::vector<int> runs;  // what the program folder ran after each crash
  // Each round builds a fresh folder and crashes the install one file step later than the round
  // before, until a round finishes without hitting the hook.
  for (int crash_at = 0;; ++crash_at) {
    ASSERT_LT(crash_at, 20) << "the install never finished";
    const fs::path root = fresh_folder("install-crash");
    const fs::path app = root / "app";
    fs::create_directory(app);
    write_file(app / "korvel", "#!/bin/sh\nexit 3\n");
    fs::permissions(app / "korvel", fs::perms(0755));

    // The install runs in a forked child so the crash can end that process without ending the test
    // runner.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int steps = 0;
      // The hook counts every file step and ends the process at step number crash_at with _exit,
      // which skips destructors and atexit handlers just as a real crash would. Every other step
      // gets 0 back.
      platform::set_fault_hook([&](platform::FileStep, std::string_view) {
        if (steps++ == crash_at) ::_exit(kCrashed);
        return 0;
      });
      ::_exit(install_package(package, InstallTarget{app, "korvel", {}}) ? kFinished : kFailed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int end = WEXITSTATUS(status);
    // kFailed is not accepted: with this package the install must either finish or be cut off by
    // the hook.
    ASSERT_TRUE(end == kCrashed || end == kFinished) << "step " << crash_at << ": " << end;

    // The program folder must be runnable after every crash point. Its exit status shows whether
    // the old script (3) or the new one (4) is in place.
    auto ran = platform::run_process((app / "korvel").string(), {});
    ASSERT_TRUE(ran) << "step " << crash_at << ": " << ran.error().text();
    runs.push_back(ran->exit_status);
    // Finishing means the install took fewer steps than crash_at + 1, so every crash point has now
    // been tried.
    if (end == kFinished) break;
  }
  // Old before the exchange, new after it, and nothing else in between.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs.front(), kOldRuns);
  // A sorted list of 3s and 4s has a single switch point, so once the new program runs, a later
  // crash point never brings the old one back.
  EXPECT_TRUE(std::is_sorted(runs.begin(), runs.end()));
  EXPECT_EQ(runs.back(), kNewRuns);
  EXPECT_TRUE(std::ranges::all_of(runs, [](int r) { return r == kOldRuns || r == kNewRuns; }));
}

}  // namespace
}  // namespace korvel::shell
