// JSON text exactly as the script engine's JSON.stringify writes it, so that
// both ends of the channel produce the same bytes for the same value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morvik::structured {

// Number#toString: shortest round-trip digits, exponent form below 1e-6 and
// from 1e21. Non-finite numbers are written as null, as JSON.stringify does.
void append_json_number(std::string& out, double value);
// A quoted string; invalid UTF-8 is replaced by U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// Compact JSON of an ordered document (numbers as doubles, like the script).
void append_json(std::string& out, const nlohmann::ordered_json& json);

// Deepest nesting of arrays and objects in a JSON text, stopping early once
// the limit is passed; strings are skipped. Guards recursive readers.
int json_nesting_depth(std::string_view text, int limit);

}  // namespace morvik::structured
