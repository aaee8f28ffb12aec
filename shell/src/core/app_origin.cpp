/*
 * Maps request URLs and paths onto an embedded asset bundle. split_url reduces an absolute URL to
 * an origin (lowercased scheme plus authority) and a path, which is_app_origin compares with
 * kAppOrigin. resolve_request percent-decodes a path, replacing each invalid UTF-8 piece with
 * U+FFFD, then tries a fixed list of bundle keys ending with the entry page. It labels the body it
 * finds with content_type_for, which prefers magic-byte sniffing, then the extension, then HTML.
 */
#include "core/app_origin.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace morvik {

std::optional<UrlParts> split_url(std::string_view url) {
  std::size_t colon = url.find(':');
  // A leading colon means an empty scheme and no colon means no scheme; both are rejected.
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  auto scheme_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  };
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(), scheme_char))
    return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // Only URLs with an authority qualify, so a form such as "mailto:x" returns nothing.
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);

  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view path = authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));

  std::string origin(scheme);
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  origin.append("://").append(authority);
  return UrlParts{std::move(origin), path};
}

bool is_app_origin(std::string_view url) {
  auto parts = split_url(url);
  return parts && parts->origin == kAppOrigin;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at `s`, or the length of its
// maximal invalid prefix as a negative number (at least one byte), so each
// broken piece becomes one U+FFFD.
int utf8_sequence(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  int length = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
  if (length == 0) return -1;
  // The second byte's range is narrower after some leads (overlongs, surrogates, > U+10FFFF).
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  for (int i = 1; i < length; ++i) {
    // A truncated sequence counts the bytes seen so far. A trailing "\xE2\x82" returns -2, so both
    // bytes become one U+FFFD.
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    unsigned char c = b(static_cast<std::size_t>(i));
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return -i;
  }
  return length;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int hi = 0, lo = 0;
    // A '%' without two hex digits after it is copied literally, so "%zz" stays as written, while
    // "%41" becomes "A".
    if (text[i] == '%' && i + 2 < text.size() && (hi = hex_value(text[i + 1])) >= 0 &&
        (lo = hex_value(text[i + 2])) >= 0) {
      bytes.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }

  std::string out;
  out.reserve(bytes.size());
  std::string_view rest = bytes;
  // Escapes are decoded to bytes before validation, so "%C3%A9" joins into one character, while a
  // lone "%C3" gives -1 and becomes one U+FFFD.
  while (!rest.empty()) {
    int n = utf8_sequence(rest);
    if (n > 0) {
      out.append(rest.substr(0, static_cast<std::size_t>(n)));
    } else {
      out.append("\xEF\xBF\xBD");
      n = -n;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

using namespace std::string_view_literals;

struct Signature {
  std::string_view magic;
  std::size_t offset;
  std::string_view content_type;
};

// Binary types recognised by their first bytes (WebP also needs "RIFF" at 0).
constexpr std::array<Signature, 8> kSignatures{{
    {"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
    {"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
    {"GIF8"sv, 0, "image/gif"},
    {"WEBP"sv, 8, "image/webp"},
    {"wOFF"sv, 0, "font/woff"},
    {"wOF2"sv, 0, "font/woff2"},
    {"\0asm"sv, 0, "application/wasm"},
    {"%PDF-"sv, 0, "application/pdf"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypesByExtension{{
    {"js", "text/javascript"},
    {"css", "text/css"},
    {"html", "text/html"},
    {"json", "application/json"},
    {"ico", "image/vnd.microsoft.icon"},
    {"svg", "image/svg+xml"},
}};

std::string_view sniff(std::string_view body) {
  for (const auto& s : kSignatures) {
    // WebP's tag sits at offset 8 inside a RIFF container, so both must match.
    if (body.size() >= s.offset + s.magic.size() && body.substr(s.offset, s.magic.size()) == s.magic &&
        (s.magic != "WEBP"sv || body.starts_with("RIFF")))
      return s.content_type;
  }
  return {};
}

}  // namespace

std::string_view content_type_for(std::string_view name, std::string_view body) {
  // Names ending in ".svg" skip sniffing and are typed by their extension alone.
  if (!name.ends_with(".svg")) {
    if (auto sniffed = sniff(body); !sniffed.empty()) return sniffed;
  }
  // The last dot-separated piece of the whole path, so "v1.2/page" has none we know.
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot + 1);
    for (const auto& [ext, type] : kTypesByExtension)
      if (ext == extension) return type;
  }
  // An unknown or missing extension, as in "orders/search", defaults to HTML.
  return "text/html";
}

std::optional<ResolvedAsset> resolve_request(const AssetBundle& bundle, std::string_view raw_path) {
  // Drops one trailing slash, so "/docs/" resolves like "/docs", and "/" becomes empty, which
  // names "index.html".
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  std::string path = percent_decode(raw_path);
  // Only one leading slash is stripped, and each candidate puts one back.
  std::string name = path.empty() ? "index.html" : path.substr(path.starts_with('/') ? 1 : 0);

  // Tried in order: exact file, ".html" page, directory index, then the entry page. So nothing is
  // returned only when the bundle lacks "/index.html" too.
  const std::string candidates[] = {"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                    "/index.html"};
  for (const std::string& key : candidates) {
    if (auto body = bundle.read(key)) {
      // The type follows the requested name, so a route answered by the
      // entry page is still "text/html".
      std::string_view type = content_type_for(name, *body);
      return ResolvedAsset{key, std::move(body), type};
    }
  }
  return std::nullopt;
}

}  // namespace morvik
