/*
 * Maps locale codes to the Locale enum and back, and fills a Wording's text by replacing each
 * {name} with its argument in one left-to-right scan.
 */
#include "shop/wording.hpp"

namespace morvik::shop {

Locale locale_of(std::string_view name) {
  if (name == "en") return Locale::en;
  if (name == "ja") return Locale::ja;
  if (name == "ko") return Locale::ko;
  return Locale::zh;
}

// zh, and any value outside the three named cases, falls through to "zh".
std::string_view locale_name(Locale locale) {
  switch (locale) {
    case Locale::en:
      return "en";
    case Locale::ja:
      return "ja";
    case Locale::ko:
      return "ko";
    case Locale::zh:
      break;
  }
  return "zh";
}

// Takes the text for the locale, or the zh text when that one is empty. For example, "请 {sec}
// 秒后再试" with {{"sec", "30"}} gives "请 30 秒后再试". A placeholder with no matching argument, such as
// {x}, is copied through unchanged.
std::string Wording::in(Locale locale, Args args) const {
  std::string_view pattern = locale == Locale::en   ? en
                             : locale == Locale::ja ? ja
                             : locale == Locale::ko ? ko
                                                    : zh;
  if (pattern.empty()) pattern = zh;
  // One pass over the pattern, so a value that happens to contain "{name}"
  // is never filled in turn.
  std::string out;
  while (!pattern.empty()) {
    std::size_t open = pattern.find('{');
    std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    // If there is no '{', or a '{' has no '}' after it, the scan ends and the rest of the pattern
    // is appended as it is.
    if (close == std::string_view::npos) break;
    out += pattern.substr(0, open);
    std::string_view name = pattern.substr(open + 1, close - open - 1);
    const std::pair<std::string_view, std::string_view>* arg = nullptr;
    // When two arguments share a name, the last one wins because the loop never stops early.
    for (const auto& candidate : args)
      if (candidate.first == name) arg = &candidate;
    if (arg)
      out += arg->second;
    else
      out += pattern.substr(open, close - open + 1);
    pattern.remove_prefix(close + 1);
  }
  out += pattern;
  return out;
}

}  // namespace morvik::shop
