// Percent-encoding and -decoding of URL paths and query strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::url {

// As JavaScript's encodeURIComponent: everything but letters, digits and
// - _ . ! ~ * ' ( ) becomes %XX of its UTF-8 bytes.
std::string encode_component(std::string_view text);

// "%2C" -> ","; with plus_as_space (query strings) "+" -> " ".
// Returns nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space = false);

// "a=1&b=x%20y" -> {{"a","1"},{"b","x y"}}; malformed members are skipped.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);
std::optional<std::string> query_value(std::string_view query, std::string_view name);

}  // namespace morvik::url
