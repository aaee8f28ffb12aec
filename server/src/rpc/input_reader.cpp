/*
 * Implements InputReader, which validates the members of a JSON object input and throws a
 * BAD_REQUEST RpcError naming the member and its allowed range on any mismatch. Absent and null
 * members are treated alike, so the optional readers return nullopt and the required ones fail
 * with "is required".
 */
#include "rpc/input_reader.hpp"

#include <cmath>

#include "rpc/rpc_error.hpp"

namespace morvik::rpc {

namespace {
[[noreturn]] void fail(std::string message) {
  throw RpcError(ErrorCode::BadRequest, std::move(message));
}

std::string format_bound(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}
}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes, counts as
// one.
std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Copies the input; a null input becomes an empty object, and arrays or scalars are refused.
InputReader::InputReader(const nlohmann::json& input)
    : input_(input.is_null() ? nlohmann::json::object() : input) {
  if (!input_.is_object()) fail("Input must be an object");
}

const nlohmann::json* InputReader::member(std::string_view name) const {
  auto it = input_.find(name);
  return it == input_.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> InputReader::optional_text(std::string_view name, std::size_t max_length) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  // Length is counted in code points, not bytes, so the limit matches what the error message calls
  // characters.
  if (!value->is_string() || count_code_points(value->get_ref<const std::string&>()) > max_length)
    fail(std::string(name) + " must be text of at most " + std::to_string(max_length) + " characters");
  return value->get<std::string>();
}

std::string InputReader::text(std::string_view name, std::size_t max_length) const {
  auto value = optional_text(name, max_length);
  // An empty text is refused as missing, so required text is at least one character long.
  if (!value || value->empty()) fail(std::string(name) + " is required");
  return *value;
}

std::optional<double> InputReader::optional_number(std::string_view name, double min, double max) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  if (!value->is_number() || !std::isfinite(value->get<double>()) || value->get<double>() < min ||
      value->get<double>() > max)
    fail(std::string(name) + " must be a number from " + format_bound(min) + " to " + format_bound(max));
  return value->get<double>();
}

double InputReader::number(std::string_view name, double min, double max) const {
  auto value = optional_number(name, min, max);
  if (!value) fail(std::string(name) + " is required");
  return *value;
}

std::int64_t InputReader::integer(std::string_view name, std::int64_t min, std::int64_t max) const {
  const nlohmann::json* value = member(name);
  if (!value) fail(std::string(name) + " is required");
  // A non-number becomes NaN and so fails the finiteness check; 2.5 fails the trunc check, and the
  // bounds are compared as doubles.
  double d = value->is_number() ? value->get<double>() : NAN;
  if (!std::isfinite(d) || std::trunc(d) != d || d < static_cast<double>(min) || d > static_cast<double>(max))
    fail(std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
         std::to_string(max));
  return static_cast<std::int64_t>(d);
}

std::optional<bool> InputReader::optional_boolean(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) fail(std::string(name) + " must be true or false");
  return value->get<bool>();
}

}  // namespace morvik::rpc
