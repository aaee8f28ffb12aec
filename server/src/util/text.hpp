// Small text helpers.
#pragma once

#include <string_view>

namespace morvik::util {

// Without leading and trailing blanks (space, tab, line breaks).
inline std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace morvik::util
