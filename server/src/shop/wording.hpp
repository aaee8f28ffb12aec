// The service's own wording - failure messages, mails, pages - in the shop's
// languages. Every text is a Wording constant beside the code that uses it;
// {name} placeholders are filled when the text is picked.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace morvik::shop {

enum class Locale { zh, en, ja, ko };

// "zh", "en", "ja" or "ko"; anything else is Chinese, the shop's own language.
Locale locale_of(std::string_view name);
std::string_view locale_name(Locale locale);

struct Wording {
  std::string_view zh, en, ja = {}, ko = {};

  using Args = std::initializer_list<std::pair<std::string_view, std::string_view>>;
  // The text in `locale` (Chinese where it has none) with every {name} replaced.
  std::string in(Locale locale, Args args = {}) const;
};

}  // namespace morvik::shop
