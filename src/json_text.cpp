#include "json_text.hpp"

#include <new>
#include <vector>

#include <fmt/format.h>

namespace korvel {

namespace {

using Json = nlohmann::json;

// Builds the value from the parser's events with an explicit stack, so depth costs no native
// stack, and stops the parse at the first array or object nested too deep.
class DomBuilder {
 public:
  explicit DomBuilder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) {
    // Non-negative integers arrive as unsigned, so a signed zero is the text "-0".
    if (value == 0) return put(-0.0);
    return put(value);
  }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(value); }
  bool string(Json::string_t& value) { return put(std::move(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = describe(byte, ex);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // The parser's message without its id prefix and without the text it last read, which can be
  // as long as the input and need not be valid UTF-8.
  static std::string describe(std::size_t byte, const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    if (const auto end = what.find("] ");
        what.starts_with("[json.exception.") && end != what.npos) {
      what.remove_prefix(end + 2);
    }
    if (const auto last_read = what.find("; last read: "); last_read != what.npos) {
      what = what.substr(0, last_read);
    }
    if (ex.id == 406) return fmt::format("invalid JSON: number out of range at byte {}", byte);
    if (what.size() > 200) what = what.substr(0, 200);
    return fmt::format("invalid JSON: {}", what);
  }

  // Places a value into the innermost open container (or as the root) and returns it.
  Json* place(Json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // A repeated key keeps its last value.
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = fmt::format("invalid JSON: arrays and objects nested deeper than {} levels",
                           kMaxJsonDepth);
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<nlohmann::json, FormatError> parse_json_text(std::string_view text) {
  try {
    Json root;
    DomBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
      return std::unexpected(
          FormatError(builder.error().empty() ? std::string("invalid JSON") : builder.error()));
    }
    return root;
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError("invalid JSON: the text is too large to read"));
  }
}

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_string(std::string_view text) {
  return compact_json(nlohmann::json(text));
}

}  // namespace korvel
