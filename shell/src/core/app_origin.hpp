#pragma once
// The application origin: a virtual host answered in-process from the bundle.
#include <optional>
#include <string>
#include <string_view>

#include "core/bundle.hpp"

namespace morvik {

inline constexpr std::string_view kAppScheme = "morvik";
inline constexpr std::string_view kAppOrigin = "morvik://app";

struct UrlParts {
  std::string origin;     // lower-case scheme + "://" + authority as written
  std::string_view path;  // raw (still percent-encoded), without query or fragment
};

// Splits a hierarchical URL; nothing for URLs without "scheme://".
std::optional<UrlParts> split_url(std::string_view url);

bool is_app_origin(std::string_view url);

// Percent-decodes, then replaces invalid UTF-8 with U+FFFD. Malformed escapes
// stay as written.
std::string percent_decode(std::string_view text);

struct ResolvedAsset {
  std::string key;  // the bundle entry that answered
  AssetBytes body;  // never null
  std::string_view content_type;
};

// Answers a request path: the file itself, then name + ".html", then
// name + "/index.html", then the entry page. Nothing only when even the entry
// page is missing.
std::optional<ResolvedAsset> resolve_request(const AssetBundle& bundle, std::string_view raw_path);

// By ".svg", else by the leading bytes of a known binary type, else by the
// extension of the requested name; anything unknown is "text/html".
std::string_view content_type_for(std::string_view name, std::string_view body);

}  // namespace morvik
