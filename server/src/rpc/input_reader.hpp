// Reads the members of a JSON object input. Every failure is a BAD_REQUEST
// whose message names the member, so the caller can fix the request.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace morvik::rpc {

class InputReader {
 public:
  // A missing input (null) reads as an empty object.
  explicit InputReader(const nlohmann::json& input);

  // Text of 1..max_length characters (code points).
  std::string text(std::string_view name, std::size_t max_length) const;
  // Absent or null gives nullopt; an empty text is kept.
  std::optional<std::string> optional_text(std::string_view name, std::size_t max_length) const;
  double number(std::string_view name, double min, double max) const;
  std::optional<double> optional_number(std::string_view name, double min, double max) const;
  std::int64_t integer(std::string_view name, std::int64_t min, std::int64_t max) const;
  std::optional<bool> optional_boolean(std::string_view name) const;

 private:
  const nlohmann::json* member(std::string_view name) const;
  nlohmann::json input_;
};

std::size_t count_code_points(std::string_view text);

}  // namespace morvik::rpc
