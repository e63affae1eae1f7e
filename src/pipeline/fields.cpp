#include "pipeline/fields.hpp"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "pipeline/tag_table.hpp"

namespace korvel {

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Calls `fn` with the member of field number `index` (0 to 24), for reading and writing alike.
template <typename Fields, typename Fn>
decltype(auto) with_field(Fields& f, std::size_t index, Fn&& fn) {
  return std::visit([&](auto member) -> decltype(auto) { return fn(f.*member); },
                    kFieldTable[index].member);
}

// The reader of each value type.
JsonRead<std::string> read_value(const Json& v, std::type_identity<std::string>) {
  return read_string(v);
}
JsonRead<std::uint8_t> read_value(const Json& v, std::type_identity<std::uint8_t>) {
  return read_u8(v);
}
JsonRead<std::uint16_t> read_value(const Json& v, std::type_identity<std::uint16_t>) {
  return read_u16(v);
}
JsonRead<std::vector<std::string>> read_value(const Json& v,
                                              std::type_identity<std::vector<std::string>>) {
  return read_string_list(v);
}
JsonRead<DiscPair> read_value(const Json& v, std::type_identity<DiscPair>) {
  return DiscPair::deserialize(v);
}
JsonRead<StandardFields> read_value(const Json& v, std::type_identity<StandardFields>) {
  return StandardFields::deserialize(v);
}
JsonRead<OutputMode> read_value(const Json& v, std::type_identity<OutputMode>) {
  return OutputMode::deserialize(v);
}

template <typename T>
struct ValueType {
  using type = T;
  static constexpr bool optional = false;
};
template <typename T>
struct ValueType<std::optional<T>> {
  using type = T;
  static constexpr bool optional = true;
};

// Reads one value into a member by the member's type; null gives absent for an optional member.
template <typename Member>
JsonRead<void> read_into(Member& member, const Json& v) {
  using Traits = ValueType<Member>;
  if constexpr (Traits::optional) {
    if (v.is_null()) {
      member.reset();
      return {};
    }
  }
  auto read = read_value(v, std::type_identity<typename Traits::type>{});
  if (!read) return std::unexpected(std::move(read.error()));
  member = std::move(*read);
  return {};
}

// How a record is read from an object or an array.
struct RecordShape {
  std::string_view name;  // "struct DiscPair"
  std::span<const std::string_view> fields;
  std::size_t elements_required;          // leading elements the positional form must have
  std::span<const std::size_t> required;  // fields that an object must name, in field order
};

std::optional<std::size_t> index_of(std::span<const std::string_view> fields,
                                    std::string_view key) {
  const auto it = std::find(fields.begin(), fields.end(), key);
  if (it == fields.end()) return std::nullopt;
  return static_cast<std::size_t>(it - fields.begin());
}

// Reads the record from an object (keys in ascending byte order, unknown keys skipped, missing
// required fields reported after every present value read well) or from an array (the fields
// in order, missing trailing fields defaulted once the required ones are there).
template <typename Record, typename ReadField>
JsonRead<Record> read_record(const Json& value, const RecordShape& shape, Record record,
                             ReadField read_field) {
  if (value.is_object()) {
    std::vector<bool> seen(shape.fields.size(), false);
    // nlohmann's object is a std::map: its keys already come in ascending byte order.
    for (const auto& [key, member] : value.items()) {
      const auto index = index_of(shape.fields, key);
      if (!index) continue;
      if (auto read = read_field(record, *index, member); !read) {
        return std::unexpected(std::move(read.error()));
      }
      seen[*index] = true;
    }
    for (std::size_t index : shape.required) {
      if (!seen[index]) return std::unexpected(missing_field(shape.fields[index]));
    }
    return record;
  }
  if (value.is_array()) {
    const std::size_t count = shape.fields.size();
    for (std::size_t index = 0; index < count && index < value.size(); ++index) {
      if (auto read = read_field(record, index, value[index]); !read) {
        return std::unexpected(std::move(read.error()));
      }
    }
    if (value.size() < shape.elements_required) {
      return std::unexpected(invalid_length(
          value.size(), fmt::format("{} with {} elements", shape.name, shape.fields.size())));
    }
    if (value.size() > count) {
      return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
    }
    return record;
  }
  return std::unexpected(invalid_type(value, shape.name));
}

constexpr std::array<std::string_view, 2> kDiscPairFields = {"disc", "total"};
constexpr std::array<std::size_t, 2> kDiscPairRequired = {0, 1};
constexpr std::array<std::string_view, 5> kEditFields = {"path", "set", "clear", "output",
                                                         "rename_to"};
constexpr std::array<std::size_t, 1> kEditRequired = {0};
constexpr std::array<std::string_view, 2> kOutputVariants = {"overwrite", "copy"};

// The written form of each value type.
Ordered write_value(const std::string& v) {
  return v;
}
Ordered write_value(std::uint8_t v) {
  return static_cast<std::uint64_t>(v);
}
Ordered write_value(std::uint16_t v) {
  return static_cast<std::uint64_t>(v);
}
Ordered write_value(const std::vector<std::string>& v) {
  Ordered out = Ordered::array();
  for (const auto& item : v) out.push_back(item);
  return out;
}
Ordered write_value(const DiscPair& v) {
  Ordered out = Ordered::object();
  out["disc"] = v.disc;
  out["total"] = v.total;
  return out;
}
template <typename T>
Ordered write_value(const std::optional<T>& v) {
  return v ? write_value(*v) : Ordered(nullptr);
}

Ordered write_output(const OutputMode& output) {
  Ordered out = Ordered::object();
  if (output.kind == OutputMode::Kind::Overwrite) {
    out["kind"] = "overwrite";
  } else {
    out["kind"] = "copy";
    out["suffix"] = output.suffix;
  }
  return out;
}

}  // namespace

JsonRead<DiscPair> DiscPair::deserialize(const nlohmann::json& value) {
  static constexpr RecordShape kShape{"struct DiscPair", kDiscPairFields, 2, kDiscPairRequired};
  return read_record(value, kShape, DiscPair{},
                     [](DiscPair& pair, std::size_t index, const Json& v) {
                       return read_into(index == 0 ? pair.disc : pair.total, v);
                     });
}

std::optional<std::size_t> StandardFields::field_index(std::string_view key) {
  return index_of(kFieldNames, key);
}

JsonRead<StandardFields> StandardFields::deserialize(const nlohmann::json& value) {
  static constexpr RecordShape kShape{"struct StandardFields", kFieldNames, kFieldNames.size(), {}};
  return read_record(value, kShape, StandardFields{},
                     [](StandardFields& fields, std::size_t index, const Json& v) {
                       return with_field(fields, index,
                                         [&](auto& member) { return read_into(member, v); });
                     });
}

Ordered StandardFields::to_json() const {
  Ordered out = Ordered::object();
  for (std::size_t index = 0; index < kFieldNames.size(); ++index) {
    out[std::string(kFieldNames[index])] =
        with_field(*this, index, [](const auto& member) { return write_value(member); });
  }
  return out;
}

JsonRead<OutputMode> OutputMode::deserialize(const nlohmann::json& value) {
  // The kind is the variant's name in lower case; nothing else names a variant.
  const auto read_kind = [](const Json& kind) -> JsonRead<Kind> {
    if (!kind.is_string()) return std::unexpected(invalid_type(kind, "variant identifier"));
    const auto& text = kind.get_ref<const std::string&>();
    if (text == kOutputVariants[0]) return Kind::Overwrite;
    if (text == kOutputVariants[1]) return Kind::Copy;
    return std::unexpected(unknown_variant(text, kOutputVariants));
  };

  if (value.is_object()) {
    const auto kind_key = value.find("kind");
    if (kind_key == value.end()) return std::unexpected(missing_field("kind"));
    const auto kind = read_kind(*kind_key);
    if (!kind) return std::unexpected(kind.error());
    // Every other key is skipped, except `suffix` for a copy.
    if (*kind == Kind::Overwrite) return overwrite();
    const auto suffix_key = value.find("suffix");
    if (suffix_key == value.end()) return std::unexpected(missing_field("suffix"));
    auto suffix = read_string(*suffix_key);
    if (!suffix) return std::unexpected(std::move(suffix.error()));
    return copy(std::move(*suffix));
  }

  if (value.is_array()) {
    // The kind first, then the fields of the variant.
    if (value.empty()) return std::unexpected(missing_field("kind"));
    const auto kind = read_kind(value[0]);
    if (!kind) return std::unexpected(kind.error());
    const std::size_t rest = value.size() - 1;
    if (*kind == Kind::Overwrite) {
      if (rest > 0) return std::unexpected(invalid_length(rest, "0 elements in sequence"));
      return overwrite();
    }
    if (rest == 0) {
      return std::unexpected(invalid_length(0, "struct variant OutputMode::Copy with 1 element"));
    }
    auto suffix = read_string(value[1]);
    if (!suffix) return std::unexpected(std::move(suffix.error()));
    if (rest > 1) return std::unexpected(invalid_length(rest, "1 element in sequence"));
    return copy(std::move(*suffix));
  }

  return std::unexpected(invalid_type(value, "internally tagged enum OutputMode"));
}

std::optional<std::size_t> MetadataEdit::field_index(std::string_view key) {
  return index_of(kEditFields, key);
}

JsonRead<MetadataEdit> MetadataEdit::deserialize(const nlohmann::json& value) {
  static constexpr RecordShape kShape{"struct MetadataEdit", kEditFields, 1, kEditRequired};
  return read_record(value, kShape, MetadataEdit{},
                     [](MetadataEdit& edit, std::size_t index, const Json& v) -> JsonRead<void> {
                       switch (index) {
                         case 0:
                           return read_into(edit.path, v);
                         case 1:
                           return read_into(edit.set, v);
                         case 2:
                           return read_into(edit.clear, v);
                         case 3:
                           return read_into(edit.output, v);
                         default:
                           return read_into(edit.rename_to, v);
                       }
                     });
}

Ordered MetadataEdit::to_json() const {
  Ordered out = Ordered::object();
  out["path"] = path;
  out["set"] = set.to_json();
  out["clear"] = write_value(clear);
  out["output"] = write_output(output);
  out["rename_to"] = write_value(rename_to);
  return out;
}

std::string to_pretty_json(const nlohmann::ordered_json& value) {
  // Two-space indent, ": " after keys, "[]" and "{}" for empty containers, only the quotation
  // mark, the backslash and control characters escaped. Text that is not UTF-8 cannot come from
  // a parsed edit; should it appear, it is written as U+FFFD rather than failing.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace korvel
