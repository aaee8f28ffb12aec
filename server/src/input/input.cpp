/*
 * Reads caller input from a JSON document it only references, checking each member's kind, size
 * and range as it is asked for. Every reader goes through member, which accepts an object or a
 * null, treating the null as empty, and through find, which treats a null member as absent. The
 * optional_ readers return nullopt for absent members; the required ones wrap them and fail with
 * Rule::required. Each failure throws InputError with a message naming the member and, where
 * known, a Fault carrying the rule and bounds.
 */
#include "input/input.hpp"

#include <cmath>

#include "channel/json_text.hpp"
#include "util/utf8.hpp"

namespace morvik::input {

namespace {

// A Fault left at its default reports Rule::malformed.
[[noreturn]] void fail(const std::string& message, Fault fault = {}) {
  throw InputError(message, std::move(fault));
}

// Drops the trailing zeros std::to_string adds: 1.5 gives "1.500000", then "1.5"; 10.0 gives
// "10.000000", then "10.", then "10".
std::string format_bound(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// A static null, so the reader object() returns for an absent member refers to something that
// outlives it.
const nlohmann::json& null_value() {
  static const nlohmann::json null;
  return null;
}

}  // namespace

nlohmann::json parse_json(std::string_view text) {
  // Depth is measured on the raw text before the parser runs, so a deeply nested body never
  // reaches the recursive parser.
  if (structured::json_nesting_depth(text, kMaxDepth) > kMaxDepth) fail("Request body is nested too deeply");
  // Parsing with exceptions turned off yields a discarded value on bad JSON, which is reported
  // below as an InputError.
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) fail("Request body must be JSON");
  return document;
}

std::optional<std::string> Input::as_text() const {
  if (!value_.is_string()) return std::nullopt;
  return value_.get<std::string>();
}

std::optional<double> Input::as_number() const {
  if (!value_.is_number()) return std::nullopt;
  return value_.get<double>();
}

const nlohmann::json* Input::find(std::string_view name) const {
  if (!value_.is_object()) return nullptr;
  auto it = value_.find(name);
  return it == value_.end() || it->is_null() ? nullptr : &*it;
}

const nlohmann::json* Input::member(std::string_view name) const {
  // A null input reads as an empty object: find then returns nullptr, so every member reads as
  // absent.
  if (!value_.is_object() && !value_.is_null()) fail("Input must be an object");
  return find(name);
}

std::optional<std::string> Input::optional_text(std::string_view name, std::size_t max_length) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  std::string message =
      std::string(name) + " must be text of at most " + std::to_string(max_length) + " characters";
  if (!value->is_string()) fail(message);
  // Length is counted in code points, not bytes, so "é" counts as one character.
  if (util::count_code_points(value->get_ref<const std::string&>()) > max_length)
    fail(message, {Rule::too_long, std::string(name), {}, std::to_string(max_length)});
  return value->get<std::string>();
}

std::string Input::text(std::string_view name, std::size_t max_length) const {
  auto value = optional_text(name, max_length);
  // An empty text counts as missing, so a required text is at least one character long.
  if (!value || value->empty())
    fail(std::string(name) + " is required", {Rule::required, std::string(name), {}, {}});
  return *value;
}

std::optional<double> Input::optional_number(std::string_view name, double min, double max) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  // The finiteness test rejects NaN and infinities before they reach the range comparison.
  if (!value->is_number() || !std::isfinite(value->get<double>()) || value->get<double>() < min ||
      value->get<double>() > max)
    fail(std::string(name) + " must be a number from " + format_bound(min) + " to " + format_bound(max),
         {Rule::out_of_range, std::string(name), format_bound(min), format_bound(max)});
  return value->get<double>();
}

double Input::number(std::string_view name, double min, double max) const {
  auto value = optional_number(name, min, max);
  if (!value) fail(std::string(name) + " is required", {Rule::required, std::string(name), {}, {}});
  return *value;
}

std::optional<std::int64_t> Input::optional_integer(std::string_view name, std::int64_t min,
                                                    std::int64_t max) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  // A non-number becomes NaN and fails the finiteness test; 2.5 fails the whole-number test; 3.0
  // passes and is returned as 3.
  double d = value->is_number() ? value->get<double>() : NAN;
  if (!std::isfinite(d) || std::trunc(d) != d || d < static_cast<double>(min) || d > static_cast<double>(max))
    fail(std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
             std::to_string(max),
         {Rule::out_of_range, std::string(name), std::to_string(min), std::to_string(max)});
  return static_cast<std::int64_t>(d);
}

std::int64_t Input::integer(std::string_view name, std::int64_t min, std::int64_t max) const {
  auto value = optional_integer(name, min, max);
  if (!value) fail(std::string(name) + " is required", {Rule::required, std::string(name), {}, {}});
  return *value;
}

std::optional<bool> Input::optional_boolean(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) fail(std::string(name) + " must be true or false");
  return value->get<bool>();
}

std::optional<std::string> Input::optional_id(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  // The string limit counts bytes; a string that is empty or over 128 bytes matches none of the
  // branches below and ends in the failure.
  if (value->is_string() && !value->get_ref<const std::string&>().empty() &&
      value->get_ref<const std::string&>().size() <= 128)
    return value->get<std::string>();
  // Integers are returned as their decimal text, so a numeric 42 and the text "42" give the same
  // id.
  if (value->is_number_integer()) return value->dump();
  // Numbers that crossed the sealed channel arrive as doubles.
  if (value->is_number_float()) {
    double d = value->get<double>();
    // Whole floats below 1e15 in magnitude convert exactly: 42.0 becomes "42"; fractional or
    // larger values fail.
    if (std::trunc(d) == d && std::abs(d) < 1e15) return std::to_string(static_cast<std::int64_t>(d));
  }
  fail(std::string(name) + " must be an id");
}

std::optional<std::int64_t> Input::optional_cursor(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  std::string text = value->is_string()           ? value->get<std::string>()
                     : value->is_number_integer() ? value->dump()
                                                  : "";
  // Only digits are allowed, so a sign or space fails. At most 18 digits stay below the int64
  // limit of 19 digits, so stoll cannot overflow.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    fail(std::string(name) + " is not one this service gave out");
  return std::stoll(text);
}

Input Input::object(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return Input(null_value());
  if (!value->is_object()) fail(std::string(name) + " must be an object");
  return Input(*value);
}

std::vector<Input> Input::list(std::string_view name, std::size_t max_items) const {
  const nlohmann::json* value = member(name);
  if (!value) return {};
  if (!value->is_array() || value->size() > max_items)
    fail(std::string(name) + " must be a list of at most " + std::to_string(max_items) + " items");
  std::vector<Input> items;
  // Each item reads its element of the array in place, so items are valid only while the document
  // is.
  for (const nlohmann::json& item : *value) items.emplace_back(item);
  return items;
}

std::vector<std::string> Input::text_list(std::string_view name, std::size_t max_items,
                                          std::size_t max_length) const {
  std::vector<std::string> texts;
  for (const Input& item : list(name, max_items)) {
    auto text = item.as_text();
    if (!text || util::count_code_points(*text) > max_length)
      fail(std::string(name) + " must hold texts of at most " + std::to_string(max_length) + " characters");
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace morvik::input
