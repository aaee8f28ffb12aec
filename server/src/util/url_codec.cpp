/*
 * Percent-decodes text and query strings and percent-encodes URL components. parse_query and
 * query_value split a query on '&' and then '='. They run each half through percent_decode with
 * '+' read as a space, and drop any member whose name or value has a bad escape.
 */
#include "util/url_codec.hpp"

namespace morvik::url {

namespace {
// Returns -1 for anything but a hex digit, which percent_decode takes as a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space) {
  // Written into place: sealed inputs make query strings long.
  std::string out(text.size(), '\0');
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A '%' needs two more characters: a trailing "%2" gives nullopt.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2C": hi is 2 and lo is 12, so 2<<4|12 is 44, a comma. A decoded "%2B" stays '+', since
      // only a literal '+' becomes a space.
      c = static_cast<char>(hi << 4 | lo);
      i += 2;
    } else if (c == '+' && plus_as_space) {
      c = ' ';
    }
    out[size++] = c;
  }
  out.resize(size);
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty parts, as in "a=1&&b=2" or after a trailing '&', are skipped; a part without '=' gets
    // an empty value.
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    auto name = percent_decode(part.substr(0, eq), true);
    auto value =
        percent_decode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), true);
    if (name && value) out.emplace_back(std::move(*name), std::move(*value));
  }
  return out;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  // As parse_query, but only the values of members with this name are decoded.
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    auto key = percent_decode(part.substr(0, eq), true);
    // A member whose value fails to decode is passed over and the search goes on, so the first
    // well-formed match wins.
    if (!key || *key != name) continue;
    if (auto value =
            percent_decode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), true))
      return value;
  }
  return std::nullopt;
}

std::string encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Read as unsigned so that bytes from 0x80 up index kHex correctly: "é", C3 A9 in UTF-8, becomes
  // "%C3%A9".
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace morvik::url
