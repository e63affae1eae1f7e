#include "commands/write_file.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/normalize.hpp"
#include "commands/sidecar.hpp"
#include "commands/write_names.hpp"
#include "io_error.hpp"
#include "json_optional.hpp"
#include "logger.hpp"
#include "pipeline/file_replace.hpp"
#include "pipeline/stage3_write.hpp"
#include "pipeline/tag_inventory.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "platform/no_follow.hpp"
#include "text/name_limit.hpp"
#include "text/path_parts.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLogTarget = "korvel_lib::commands::write";

// Copies `from` to a temporary file beside `to`, flushed, then moves it to `to`, which must be
// a free name (platform::Cause::kExists when something took it since): a crash at any moment
// leaves either no file at `to` or the whole copy, and no file that appeared there is replaced.
platform::OsResult<void> copy_to_free_name(const std::string& from, const std::string& to) {
  const std::string temp = temp_path_for(to, "korvel-write");
  if (auto copied = platform::copy_file_new(from, temp); !copied) return copied;
  if (auto moved = platform::rename_no_replace(temp, to); !moved) {
    (void)platform::remove_file(temp);
    return moved;
  }
  (void)platform::sync_folder(path_folder(to).value_or(""));
  return {};
}

// The file a path names: links resolved, so that the update writes into the file itself and
// creates its own files beside it, never beside a link. Nothing when the path cannot be
// resolved.
std::optional<std::string> file_behind(const std::string& path) {
  return platform::canonical_path(path);
}

// Passes unless the edit holds values that no file can hold as given: the limits of the tag
// writer, a rating above five stars, and a tag holding the ";" that separates the stored tags.
Result<void> check_edit(const StandardFields& set) {
  if (auto limits = check_edit_limits(set); !limits) {
    return std::unexpected(AppError::other(limits.error().message()));
  }
  if (set.rating && *set.rating > 5) {
    return std::unexpected(AppError::other(
        fmt::format("Đánh giá phải từ 0 đến 5 sao, nhận được {}", unsigned{*set.rating})));
  }
  if (set.tags) {
    for (std::size_t i = 0; i < set.tags->size(); ++i) {
      if ((*set.tags)[i].find(';') != std::string::npos) {
        return std::unexpected(AppError::other(
            fmt::format("Thẻ thứ {} chứa dấu ';' dùng để ngăn cách các thẻ", i + 1)));
      }
    }
  }
  return {};
}

// Why the update stopped at the file's inspection, refused before the backup or failed after it.
AppError inspection_failed(const AppError& error) {
  return AppError::other("Stage 1 inspect thất bại: " + error.message());
}

// Why a step of the update failed, as the update reports it.
AppError step_failed(const FileError& error) {
  return AppError::from(error);
}

// True when top-level boxes follow the last moov (padding, a uuid, whatever another tool left
// there): the in-place rewrite needs moov to end the file, and the relayout moves it behind them.
bool boxes_after_moov(const InspectRecord& layout) {
  const auto& boxes = layout.top_level_boxes;
  auto last_moov = std::find_if(boxes.rbegin(), boxes.rend(),
                                [](const TopLevelBox& box) { return box.box_type == "moov"; });
  return last_moov != boxes.rend() && last_moov != boxes.rbegin();
}

// True when a moov ends before the file does: the in-place rewrite refuses such a layout
// whatever else the file holds, so its refusal says nothing about what stands in the way.
bool moov_ends_early(const InspectRecord& layout) {
  return std::any_of(layout.top_level_boxes.begin(), layout.top_level_boxes.end(),
                     [&](const TopLevelBox& box) {
                       return box.box_type == "moov" && box.size < layout.file_size &&
                              box.offset < layout.file_size - box.size;
                     });
}

// What the read-back found wrong: the fields that differ, with what was read.
AppError mismatch_error(const std::vector<FieldMismatch>& mismatches) {
  std::string fields;
  for (const FieldMismatch& m : mismatches) {
    if (!fields.empty()) fields += ", ";
    fields += m.field;
    if (m.actual) fields += fmt::format(" (đọc lại: '{}')", *m.actual);
  }
  return AppError::other("Đọc lại sau khi ghi không khớp: " + fields);
}

// How the layout step failed: why, and, when a remux was turned down for what it lost, that.
struct RelaidFailure {
  AppError error;
  std::optional<std::string> remux_loss;
};

// The update of one file, stage by stage. Every stage either returns the result or hands on.
class Update {
 public:
  Update(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup,
         const WriteSteps& steps, const ApprovedFile* approved)
      : edit_(std::move(edit)),
        ffmpeg_path_(ffmpeg_path),
        keep_backup_(keep_backup),
        steps_(steps),
        approved_(approved) {
    result_.path = edit_.path;
  }

  WriteResult run() {
    if (auto checked = check_names(); !checked) return fail(checked.error());
    // An edit that can never be written, or a file that cannot take it, fails before anything
    // is copied or backed up.
    if (auto checked = check_edit(edit_.set); !checked) return fail(checked.error());
    // A path that cannot be resolved stays as it is; the stages below report why it cannot be
    // written.
    auto resolved = approved_ ? std::optional(approved_->path) : file_behind(edit_.path);
    source_resolved_ = resolved.has_value();
    source_ = resolved.value_or(edit_.path);
    if (auto opened = confirm_source(); !opened) return fail(opened.error());
    if (auto refused = refused_file(); !refused) return fail(refused.error());
    if (auto fits = check_size_limit(source_, edit_); !fits) return fail(step_failed(fits.error()));
    auto working = make_working_file();
    if (!working) {
      return fail(AppError::other("Tạo bản sao thất bại: " + working.error().message()));
    }
    working_ = std::move(*working);
    working_edit_ = edit_;
    working_edit_.path = unicode::lossy_utf8(working_);

    backup_ = backup_path_for(working_);
    if (auto backed_up = make_backup(); !backed_up) {
      return fail(AppError::other("Sao lưu thất bại: " + backed_up.error().detail()));
    }
    result_.backup_path = unicode::lossy_utf8(backup_);
    sweep_stale_temps(working_);

    // The backup is a byte-for-byte copy of the working file at this moment, which holds the
    // bytes inspected before anything was copied. A file that could not be read then is
    // inspected again, through its backup.
    auto layout = source_layout_ ? Result<InspectRecord>(std::move(*source_layout_))
                                 : steps_.inspect(backup_);
    if (!layout) return fail(inspection_failed(layout.error()));

    auto first = write_verified();
    if (first) return succeed(WriteStatus::Ok, FallbackLevel::None);
    AppError last_failure = first.error();
    restore();

    // Where the layout step ran on a moov that ends before the file, its failure says what
    // stands in the way: the retry in place can only refuse that layout again.
    std::optional<AppError> layout_failure;
    std::optional<std::string> remux_loss;
    if (layout->needs_normalize || boxes_after_moov(*layout)) {
      auto relaid = write_relaid();
      if (relaid) return succeed(WriteStatus::Ok, FallbackLevel::None);
      last_failure = relaid.error().error;
      remux_loss = std::move(relaid.error().remux_loss);
      if (moov_ends_early(*layout)) layout_failure = last_failure;
    }

    std::this_thread::sleep_for(steps_.retry_pause);
    if (auto retried = steps_.rewrite(working_edit_); !retried) {
      last_failure = step_failed(retried.error());
    } else {
      working_is_original_ = false;
      auto verified = verify();
      if (verified) {
        // Written at the retry: why the first attempt failed is the reason given.
        result_.error = first.error().message();
        return succeed(WriteStatus::Fallback, FallbackLevel::L1);
      }
      last_failure = verified.error();
      restore();
    }

    auto sidecar = write_sidecar(working_edit_, working_);
    if (!sidecar) {
      // Nothing of the update stays behind a file that holds its old bytes again: the backup
      // is one more copy of them (its own temporary files are gone already).
      if (working_is_original_ && platform::file_facts(working_) &&
          platform::remove_file(backup_)) {
        result_.backup_path.reset();
      }
      return fail(AppError::other("Lưu file phụ thất bại: " + sidecar.error().message()));
    }
    // The tags are not in the file: the backup stays, whatever the caller asked, and the file
    // keeps its name.
    result_.status = WriteStatus::Fallback;
    result_.fallback_level = FallbackLevel::L3;
    result_.sidecar_path = unicode::lossy_utf8(*sidecar);
    // Why the last attempt failed, unless a remux was turned down for what it lost, or the
    // layout step's failure where it says what stands in the way.
    result_.error = remux_loss ? *remux_loss : layout_failure.value_or(last_failure).message();
    return result_;
  }

 private:
  Result<void> check_names() const {
    auto check = [](std::string_view text, std::string_view label) -> Result<void> {
      if (auto ok = check_name_fragment(text, label); !ok) {
        return std::unexpected(AppError::other(ok.error().message()));
      }
      return {};
    };
    if (edit_.output.kind == OutputMode::Kind::Copy) {
      if (auto ok = check(edit_.output.suffix, "Hậu tố bản sao"); !ok) return ok;
    }
    if (edit_.rename_to) return check(*edit_.rename_to, "Tên slug");
    return {};
  }

  // Fails when the file holds nothing to write tags into: it is empty, or none of its top-level
  // boxes is a moov (a text file, a picture, a movie cut off before its moov). Passes when it
  // holds a movie, however damaged, or cannot be looked at here (the backup step then says
  // why). The layout read here serves the whole update.
  Result<void> check_movie() {
    auto refuse = [](std::string text) {
      return std::unexpected(AppError::other(std::move(text)));
    };
    auto layout = steps_.inspect(source_);
    // A file of more top-level boxes than the inspection lists is refused here, before a backup
    // is made beside it; a file that cannot be read fails later with its own reason.
    if (!layout && layout.error().kind() == AppError::Kind::Other) {
      return std::unexpected(inspection_failed(layout.error()));
    }
    if (!layout) return {};
    if (layout->file_size == 0) return refuse("Tệp rỗng (0 byte), không có video để ghi thẻ");
    const bool has_moov =
        std::any_of(layout->top_level_boxes.begin(), layout->top_level_boxes.end(),
                    [](const TopLevelBox& box) { return box.box_type == "moov"; });
    if (!has_moov) return refuse("Tệp không chứa video MP4 (không có hộp moov)");
    source_layout_ = std::move(*layout);
    return {};
  }

  // The file the update is about to write is the one that was resolved (by the trust check, or
  // here when there was none): it is opened by that path without following any link, so a link
  // put in place of the file or of one of its folders since stops the update, and the path the
  // system holds for the opened file still lies inside the trusted paths. Only a regular file
  // whose path can be written as text goes on: a socket, a FIFO or a device holds no movie
  // (and must get no backup beside it), and a name with bytes that are not UTF-8 would be
  // named in the result by a text that names another file. A folder goes on to the stages
  // below, which say why it cannot be written.
  Result<void> confirm_source() const {
    auto found = platform::file_without_links(source_);
    const AppError changed = AppError::other(fmt::format(
        "Tệp đã bị thay đổi sau khi được cho phép ghi (một liên kết đã thay vào đường dẫn "
        "hoặc tệp đã ra ngoài thư mục được phép): {}",
        edit_.path));
    if (!found) {
      if (source_resolved_ && found.error().cause == platform::Cause::kLinkInPath) {
        return std::unexpected(changed);
      }
      return {};  // missing or out of reach: the stages below say why
    }
    if (approved_ && !approved_->roots.check(found->path)) return std::unexpected(changed);
    if (found->kind == platform::FileKind::Other) {
      return std::unexpected(AppError::other(fmt::format(
          "Không phải tệp thông thường (socket, FIFO hay thiết bị), không ghi thẻ được: {}",
          edit_.path)));
    }
    if (!unicode::is_valid_utf8(source_)) {
      return std::unexpected(AppError::other(
          fmt::format("Tên tệp không phải văn bản UTF-8 hợp lệ, không ghi được: {}", edit_.path)));
    }
    return {};
  }

  // Fails when the file behind the input path cannot take the edit: it holds no movie, or, in
  // overwrite mode, the user may not change it.
  Result<void> refused_file() {
    if (auto movie = check_movie(); !movie) return movie;
    if (edit_.output.kind == OutputMode::Kind::Overwrite && platform::is_read_only_file(source_)) {
      return std::unexpected(
          AppError::other(fmt::format("Tệp chỉ cho phép đọc, không được ghi đè: {}", edit_.path)));
    }
    return {};
  }

  // The file behind the input path, or in copy mode a new copy of it under a free name beside
  // that file.
  Result<std::string> make_working_file() const {
    if (edit_.output.kind == OutputMode::Kind::Overwrite) return source_;
    auto copied = claim_unique_path(
        copy_path_for(source_, edit_.output.suffix),
        [&](const std::string& target) { return copy_to_free_name(source_, target); });
    if (!copied) return std::unexpected(AppError::other(to_text(copied.error())));
    return *copied;
  }

  // The backup holds the working file's bytes as they are now. Nothing writes into the working
  // file in place (rewrites, remuxes and restores all replace it through a rename), so a second
  // name for the same file is such a backup, made in no time whatever the file's size. Where
  // the file system has no hard links the bytes are copied.
  Result<void> make_backup() const {
    const std::string temp = temp_path_for(working_, "korvel-write");
    if (platform::link_file(working_, temp)) {
      // No folder flush: the file itself is never changed, and only this update relies on
      // the second name.
      if (platform::rename_over(temp, backup_)) return {};
      (void)platform::remove_file(temp);
    }
    // Half a backup must not pass for a whole one; an older backup it replaced is truncated
    // already by then.
    return app_result(platform::copy_file_over(working_, backup_, platform::OnPartialCopy::Remove));
  }

  // Each failed attempt answers its reason.
  Result<void> verify() {
    auto report = steps_.verify(working_edit_);
    if (!report) return std::unexpected(step_failed(report.error()));
    if (report->mismatches.empty()) return {};
    return std::unexpected(mismatch_error(report->mismatches));
  }

  Result<void> write_verified() {
    if (auto written = steps_.rewrite(working_edit_); !written) {
      return std::unexpected(step_failed(written.error()));
    }
    working_is_original_ = false;
    return verify();
  }

  // Puts the backup's bytes back; whether that works changes nothing about what comes next.
  // The working file is replaced as a write replaces it, so a crash during the restore cannot
  // leave half a file under the working name. A working file that is still the backup's other
  // name (a step that failed replaced nothing) holds the backup's bytes already.
  void restore() {
    working_is_original_ = platform::same_file(backup_, working_) || put_backup_back();
  }

  bool put_backup_back() const {
    auto backup = platform::File::open_read_no_links(backup_);
    if (!backup) return false;
    auto size = backup->size();
    if (!size) return false;
    return replace_file(working_, std::move(*backup), whole_file_plan(*size)).has_value();
  }

  // The layout the rewrite needs, made in the same pass as the tags are written: natively where
  // the file allows it, else by FFmpeg's remux followed by the rewrite. Passes when the tags
  // were written and verified; otherwise the backup's bytes are back. `normalized` and its
  // duration tell that the layout step itself succeeded, whatever became of its output.
  std::expected<void, RelaidFailure> write_relaid() {
    auto native = steps_.relayout(working_edit_);
    if (native) {
      working_is_original_ = false;
      result_.normalized = true;
      result_.normalize_duration_ms = native->duration_ms;
      auto verified = verify();
      if (verified) return {};
      restore();
      return std::unexpected(RelaidFailure{verified.error(), std::nullopt});
    }
    const AppError why_remuxed = step_failed(native.error().error);
    // Only a layout the native step cannot take goes to FFmpeg; any other failure would recur.
    if (!native.error().layout_refused) return std::unexpected(RelaidFailure{why_remuxed, {}});
    auto remuxed = normalize_file(working_, ffmpeg_path_);
    if (!remuxed) return std::unexpected(RelaidFailure{why_remuxed, {}});
    result_.normalized = true;
    result_.normalize_duration_ms = remuxed->duration_ms;
    auto kept = replace_with_remux(remuxed->temp_path, why_remuxed);
    // Still there only when it did not replace the working file.
    (void)platform::remove_file(remuxed->temp_path);
    return kept;
  }

  // Moves the remux output over the working file and writes the tags into it. Fails, with the
  // backup's bytes put back, when the written tags do not verify or the file lost anything the
  // original held (FFmpeg keeps only the tags it knows); the failure is the native step's,
  // the reason the file was remuxed, unless the written tags failed.
  std::expected<void, RelaidFailure> replace_with_remux(const std::string& temp_path,
                                                        const AppError& why_remuxed) {
    if (!put_in_place(temp_path, working_)) return std::unexpected(RelaidFailure{why_remuxed, {}});
    working_is_original_ = false;
    RelaidFailure failure{why_remuxed, std::nullopt};
    if (auto written = write_verified(); !written) {
      failure.error = written.error();
    } else {
      auto lost = tags_lost();
      if (lost.empty()) return {};
      failure.remux_loss = fmt::format("{}; bản remux FFmpeg thiếu dữ liệu của tệp gốc: {}",
                                       why_remuxed.message(), fmt::join(lost, ", "));
    }
    restore();
    return std::unexpected(std::move(failure));
  }

  // What the backup's udta holds and the working file's lacks, apart from the edited fields.
  // A udta that cannot be read on either side counts as lost whole.
  std::vector<std::string> tags_lost() const {
    auto udta_of = [](const std::string& path) -> std::optional<std::vector<std::uint8_t>> {
      auto facts = platform::file_facts(path);
      auto file = platform::File::open_read(path);
      if (!facts || !file) return std::nullopt;
      auto udta = read_file_udta(*file, facts->size);
      if (udta) return std::move(udta->payload);
      if (udta.error().is_io()) return std::nullopt;
      return std::vector<std::uint8_t>{};  // no udta
    };
    auto before = udta_of(backup_);
    auto after = udta_of(working_);
    if (!before || !after) return {"udta"};
    return missing_after_write(*before, *after, working_edit_.set, working_edit_.clear);
  }

  WriteResult succeed(WriteStatus status, FallbackLevel level) {
    result_.status = status;
    result_.fallback_level = level;
    if (!keep_backup_) {
      (void)platform::remove_file(backup_);
      result_.backup_path.reset();
    }
    apply_rename(result_, edit_.path, working_, edit_.rename_to);
    // The file written in place, through a link or another spelling of its path, is still the
    // one the input path names.
    if (edit_.output.kind == OutputMode::Kind::Overwrite &&
        result_.final_path == unicode::lossy_utf8(source_)) {
      result_.final_path.reset();
    }
    return result_;
  }

  WriteResult fail(const AppError& error) {
    result_.error = error.message();
    return result_;
  }

  const MetadataEdit edit_;
  const std::string& ffmpeg_path_;
  const bool keep_backup_;
  const WriteSteps& steps_;
  const ApprovedFile* const approved_;  // null when the caller made no trust check
  WriteResult result_;
  std::string source_;
  bool source_resolved_ = false;
  std::optional<InspectRecord> source_layout_;  // the file's layout, once it was read
  std::string working_;
  MetadataEdit working_edit_;
  std::string backup_;
  // The working file holds the backup's bytes: nothing replaced it since the backup was made,
  // or the last restore put them back.
  bool working_is_original_ = true;
};

}  // namespace

std::string_view to_text(WriteStatus status) {
  switch (status) {
    case WriteStatus::Ok:
      return "Ok";
    case WriteStatus::Fallback:
      return "Fallback";
    case WriteStatus::Failed:
      return "Failed";
  }
  return "Failed";
}

std::string_view to_text(FallbackLevel level) {
  switch (level) {
    case FallbackLevel::None:
      return "None";
    case FallbackLevel::L1:
      return "L1";
    case FallbackLevel::L3:
      return "L3";
  }
  return "None";
}

Json WriteResult::to_json() const {
  Json j = Json::object();
  j["path"] = path;
  j["final_path"] = or_null(final_path);
  j["status"] = to_text(status);
  j["fallback_level"] = to_text(fallback_level);
  j["normalized"] = normalized;
  j["normalize_duration_ms"] = or_null(normalize_duration_ms);
  j["sidecar_path"] = or_null(sidecar_path);
  j["backup_path"] = or_null(backup_path);
  j["error"] = or_null(error);
  return j;
}

std::string copy_path_for(const std::string& input_path, const std::string& suffix) {
  // A path without a file name has an empty stem and no extension.
  const NameParts parts = split_name(path_name(input_path).value_or(""));
  return join_path(path_folder(input_path).value_or(""),
                   name_with_tail(parts, suffix.empty() ? "-edited" : suffix));
}

std::string backup_path_for(const std::string& working_path) {
  return join_path(path_folder(working_path).value_or(""),
                   name_with_fitting_tail(path_name(working_path).value_or(""), ".korvel.bak"));
}

void sweep_stale_temps(const std::string& working_path) {
  auto folder = path_folder(working_path);
  auto name = path_name(working_path);
  if (!folder || !name) return;
  const std::string text = unicode::lossy_utf8(*name);
  // A name too long for the usual temporary names has them under its short form.
  std::vector<std::string> prefixes;
  for (const std::string& stands_for : {text, short_name_form(text)}) {
    prefixes.push_back(stands_for + ".korvel-write-");
    prefixes.push_back(stands_for + ".korvel-normalize-");
  }
  // The sidecar record's temporary file, left when a write of it was cut short.
  (void)platform::remove_file(sidecar_path_for(working_path) + ".tmp");
  auto entries = platform::list_folder(*folder);
  if (!entries) return;
  for (const std::string& entry : *entries) {
    const std::string entry_text = unicode::lossy_utf8(entry);
    const bool ours = std::any_of(prefixes.begin(), prefixes.end(),
                                  [&](const std::string& p) { return entry_text.starts_with(p); });
    if (ours && entry_text.ends_with(".tmp")) {
      (void)platform::remove_file(join_path(*folder, entry));
    }
  }
}

void apply_rename(WriteResult& result, const std::string& input_path,
                  const std::string& working_path, const std::optional<std::string>& rename_to) {
  std::string final_path = working_path;
  if (rename_to && !rename_to->empty()) {
    const std::string folder = path_folder(working_path).value_or("");
    const NameParts current = split_name(path_name(working_path).value_or(""));
    const std::string name = name_with_tail({*rename_to, current.extension}, "");
    const std::string target = join_path(folder, name);
    if (!same_components(target, working_path)) {
      Result<std::string> moved;
      if (path_name(target) != name) {
        // "." alone names the folder, not a file in it.
        moved = std::unexpected(AppError::other(fmt::format("Tên mới không hợp lệ: '{}'", name)));
      } else if (auto renamed = claim_unique_path(target,
                                                  [&](const std::string& free_name) {
                                                    return platform::rename_no_replace(working_path,
                                                                                       free_name);
                                                  });
                 renamed) {
        moved = *renamed;
      } else {
        moved = std::unexpected(AppError::other(to_text(renamed.error())));
      }
      if (moved) {
        final_path = *moved;
        (void)platform::sync_folder(folder);
      } else {
        log::warn(kLogTarget, "Đổi tên thất bại sau khi ghi thành công — giữ tên hiện tại",
                  {{"error", moved.error().message()}});
      }
    }
  }
  std::string text = unicode::lossy_utf8(final_path);
  if (text != input_path) result.final_path = std::move(text);
}

WriteResult write_one_file(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup,
                           const WriteSteps& steps) {
  return Update(std::move(edit), ffmpeg_path, keep_backup, steps, nullptr).run();
}

WriteResult write_one_file(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup,
                           const ApprovedFile& approved) {
  const WriteSteps steps;
  return Update(std::move(edit), ffmpeg_path, keep_backup, steps, &approved).run();
}

WriteResult write_one_file(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup) {
  return write_one_file(std::move(edit), ffmpeg_path, keep_backup, WriteSteps{});
}

}  // namespace korvel
