// A text the buyer reads, in the chat's two languages.
#pragma once

#include <string>
#include <string_view>

namespace morvik::support {

struct Wording {
  const char* zh;
  const char* en;
  // Chinese unless the conversation is in English.
  std::string in(std::string_view locale) const { return locale == "en" ? en : zh; }
};

}  // namespace morvik::support
