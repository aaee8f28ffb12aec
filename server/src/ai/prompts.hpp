// The system prompts of the AI features, in Chinese and English: a built-in
// text each, which staff may replace and later restore.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace morvik::ai {

struct Prompt {
  std::string feature;
  std::string group;  // "pet" prompts belong to the desktop pet's panel
  std::string label_zh, label_en;
  std::string content, content_en;
  bool is_default = true, is_default_en = true;
};

class Prompts {
 public:
  explicit Prompts(store::Database& db) : db_(db) {}

  // Every feature's prompt, in a fixed order.
  std::vector<Prompt> list() const;
  // The text a call uses: the stored one, else the built-in one. Locale "en" or "zh".
  std::string text(std::string_view feature, std::string_view locale) const;
  // Refused: an unknown feature or locale, an empty text.
  void set(std::string_view feature, std::string_view locale, std::string_view content);
  void reset(std::string_view feature, std::string_view locale);

 private:
  store::Database& db_;
};

}  // namespace morvik::ai
