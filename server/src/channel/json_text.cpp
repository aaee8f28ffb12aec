/*
 * Writes JSON text byte for byte as the script engine's JSON.stringify does, and measures the
 * nesting depth of JSON text before anything parses it. append_json walks an ordered document and
 * hands numbers to append_json_number and strings and keys to append_json_string. As a result,
 * every number goes through one double formatter and every string through one UTF-8 check.
 * json_nesting_depth stands apart: it reads raw text and counts only brackets outside strings.
 */
#include "channel/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace morvik::structured {

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {  // also -0
    out += '0';
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // Shortest digits that read back to the same double, e.g. "1.2345e+02".
  char buffer[40];
  // Produces the shortest round-trip scientific form, so 123.45 gives "1.2345e+02". Its digits
  // without the point and its exponent are then laid out by the rules below.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = 0;
  // Skips a '+' before the exponent because from_chars does not accept one; a '-' is read as part
  // of the number.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point
  // Worked cases, with n as the position of the point. 100 has digits "1" and n = 3 and prints
  // "100". 123.45 has "12345" and n = 3 and prints "123.45". 0.000001 has "1" and n = -5 and
  // prints "0.000001". 1e21 has n = 22 and 1e-7 has n = -6, so both fall to exponent form as
  // "1e+21" and "1e-7".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t j) { return static_cast<unsigned char>(text[j]); };
  unsigned char c = byte(i);
  std::size_t len;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > text.size()) return 0;
  for (std::size_t j = 1; j < len; ++j) {
    if ((byte(i + j) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + j) & 0x3Fu);
  }
  // Holds the smallest code point each length may carry, so a longer-than-needed form is refused.
  // For example, C0 80 decodes to 0 and is rejected. Surrogates and anything above U+10FFFF are
  // rejected too.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Reserves room for the plain case only; escapes and replacements grow the string as needed.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run that needs no escaping in one go.
    std::size_t run = i;
    while (run < text.size()) {
      auto r = static_cast<unsigned char>(text[run]);
      if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
      ++run;
    }
    if (run > i) {
      out.append(text, i, run - i);
      i = run;
      if (i == text.size()) break;
    }
    auto c = static_cast<unsigned char>(text[i]);
    // Each byte that cannot start a valid sequence becomes one U+FFFD and the scan moves on by a
    // single byte. A broken three-byte sequence can therefore yield up to three replacements.
    if (c >= 0x80) {
      std::size_t len = utf8_sequence_length(text, i);
      if (len == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text, i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void append_json(std::string& out, const nlohmann::ordered_json& json) {
  using Type = nlohmann::ordered_json::value_t;
  switch (json.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      break;
    case Type::boolean:
      out += json.get<bool>() ? "true" : "false";
      break;
    case Type::number_integer:
      // Integers pass through a double as in the script, so magnitudes above 2^53 may come out
      // rounded.
      append_json_number(out, static_cast<double>(json.get<std::int64_t>()));
      break;
    case Type::number_unsigned:
      append_json_number(out, static_cast<double>(json.get<std::uint64_t>()));
      break;
    case Type::number_float:
      append_json_number(out, json.get<double>());
      break;
    case Type::string:
      append_json_string(out, json.get_ref<const std::string&>());
      break;
    case Type::array: {
      out += '[';
      bool first = true;
      // Members keep insertion order, which ordered_json preserves; a plain nlohmann::json would
      // sort keys.
      for (const auto& item : json) {
        if (!first) out += ',';
        first = false;
        append_json(out, item);
      }
      out += ']';
      break;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : json.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json(out, item);
      }
      out += '}';
      break;
    }
    // Binary has no JSON form, so it is written as null.
    case Type::binary:
      out += "null";
      break;
  }
}

int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Inside a string, a backslash skips the next character, so an escaped quote does not end
      // the string; brackets inside strings are never counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Returns as soon as the depth passes limit, so the caller sees it exceeded without scanning
      // the rest. With limit 2, "[[[[" returns 3.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace morvik::structured
