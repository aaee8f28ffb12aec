// The one reader of what callers send: a procedure's input or a plain
// endpoint's JSON body. Every failure is an InputError whose message names
// the member, so the caller can fix the request.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_error.hpp"

namespace morvik::input {

// A JSON text as a document. Nesting deeper than kMaxDepth is refused before
// parsing, so no reader recurses without bound. Throws InputError.
inline constexpr int kMaxDepth = 128;
nlohmann::json parse_json(std::string_view text);

class Input {
 public:
  // Reads `value` in place; it must outlive the reader. Null reads as an
  // empty object; member reads of anything else but an object fail.
  explicit Input(const nlohmann::json& value) : value_(value) {}

  // ------------------------------------------------------ the whole input --
  const nlohmann::json& value() const { return value_; }
  std::optional<std::string> as_text() const;
  std::optional<double> as_number() const;

  // --------------------------------------------------------------- members --
  // Text of 1..max_length characters (code points).
  std::string text(std::string_view name, std::size_t max_length) const;
  // Absent or null gives nullopt; an empty text is kept.
  std::optional<std::string> optional_text(std::string_view name, std::size_t max_length) const;
  double number(std::string_view name, double min, double max) const;
  std::optional<double> optional_number(std::string_view name, double min, double max) const;
  std::int64_t integer(std::string_view name, std::int64_t min, std::int64_t max) const;
  std::optional<std::int64_t> optional_integer(std::string_view name, std::int64_t min,
                                               std::int64_t max) const;
  std::optional<bool> optional_boolean(std::string_view name) const;
  // An id the service gave out: text of 1..128 bytes, or a whole number (as text).
  std::optional<std::string> optional_id(std::string_view name) const;
  // The position of a list's next page as the service gave it out (decimal digits).
  std::optional<std::int64_t> optional_cursor(std::string_view name) const;
  // A nested object member; absent or null reads as an empty object.
  Input object(std::string_view name) const;
  // A list member of at most max_items items, each read as an input of its
  // own; absent or null reads as none.
  std::vector<Input> list(std::string_view name, std::size_t max_items) const;
  // A list member of texts, each of 0..max_length characters.
  std::vector<std::string> text_list(std::string_view name, std::size_t max_items,
                                     std::size_t max_length) const;

  // The member, or nullptr when it is absent or null, or the input is no
  // object; never fails. For readers with rules of their own (access).
  const nlohmann::json* find(std::string_view name) const;

 private:
  const nlohmann::json* member(std::string_view name) const;
  const nlohmann::json& value_;
};

}  // namespace morvik::input
