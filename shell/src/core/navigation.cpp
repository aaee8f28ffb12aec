/*
 * Classifies URLs for three webview events by their scheme. Application-origin URLs load; every
 * other URL is sorted into load, open_outside or ignore. Frames may load web, about:, data: and
 * blob: content, but the window's own document loads only the application origin, and new windows
 * never open inside the app.
 */
#include "core/navigation.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/app_origin.hpp"

namespace morvik {
namespace {

// The lower-case scheme, or "" for text that has none.
std::string scheme_of(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(),
                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
    return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

bool is_web(const std::string& scheme) {
  return scheme == "http" || scheme == "https";
}

// Links the page hands to other applications: mail, and WeChat for paying.
bool is_application_link(const std::string& scheme) {
  return scheme == "mailto" || scheme == "weixin";
}

}  // namespace

NavigationVerdict new_window_verdict(std::string_view url) {
  std::string scheme = scheme_of(url);
  // An application-origin URL that asks for a new window falls through to ignore.
  return is_web(scheme) || is_application_link(scheme) ? NavigationVerdict::open_outside
                                                       : NavigationVerdict::ignore;
}

NavigationVerdict navigation_verdict(std::string_view url) {
  if (is_app_origin(url)) return NavigationVerdict::load;
  std::string scheme = scheme_of(url);
  if (is_application_link(scheme)) return NavigationVerdict::open_outside;
  // Frames may show the web; the window itself is held by main_document_verdict.
  if (is_web(scheme) || scheme == "about" || scheme == "data" || scheme == "blob")
    return NavigationVerdict::load;
  return NavigationVerdict::ignore;
}

NavigationVerdict main_document_verdict(std::string_view url) {
  if (is_app_origin(url)) return NavigationVerdict::load;
  // about:, data: and blob: documents, which frames may load, are ignored here.
  return is_web(scheme_of(url)) ? NavigationVerdict::open_outside : NavigationVerdict::ignore;
}

}  // namespace morvik
