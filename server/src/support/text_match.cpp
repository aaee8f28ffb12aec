/*
 * Turns chat text into a set of match terms and offers small case-folding searches over raw bytes.
 * terms_of decodes UTF-8 with code_points, collects ASCII letters and digits into a word buffer
 * and CJK characters into a run buffer, and flushes one buffer whenever the other kind or any
 * other character arrives. Words pass through add_word, which drops short and filler words and
 * then applies stem; runs pass through add_run, which splits them into overlapping pairs.
 * contains_folded, contains_word and find_email work independently of the term machinery.
 */
#include "support/text_match.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace morvik::support {

namespace {

// Checked before stemming, so "gets" is not dropped and becomes "get" even though "get" is listed.
constexpr std::string_view kEnglishFiller[] = {
    "the",   "a",    "an",    "is",     "are",    "was",  "were", "be",   "been",  "do",   "does",  "did",
    "i",     "me",   "my",    "you",    "your",   "we",   "our",  "it",   "its",   "to",   "of",    "for",
    "in",    "on",   "at",    "and",    "or",     "how",  "what", "when", "where", "why",  "which", "can",
    "could", "will", "would", "should", "please", "with", "this", "that", "there", "have", "has",   "get",
    "got",   "am",   "if",    "any",    "about",  "from", "by",   "as",   "so",    "hi"};

// Character pairs that carry no topic.
constexpr std::string_view kChineseFiller[] = {"怎么", "什么", "如何", "可以", "一下", "请问", "我的",
                                               "你们", "是不", "不是", "为什", "么办", "怎样", "能不",
                                               "不能", "有没", "没有", "这个", "那个", "还是", "我们"};

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Rules are tried in order and the first match wins, and the length guards keep short words whole.
// For example, "flies" becomes "fly", "orders" becomes "order", "ring" stays (only 4 letters), and
// "class" stays because of the "ss" exception.
std::string stem(std::string word) {
  auto ends = [&](std::string_view s) { return word.size() > s.size() && word.ends_with(s); };
  if (word.size() > 4 && ends("ies")) return word.substr(0, word.size() - 3) + "y";
  if (word.size() > 5 && ends("ing")) return word.substr(0, word.size() - 3);
  if (word.size() > 4 && ends("ed")) return word.substr(0, word.size() - 2);
  if (word.size() > 3 && ends("s") && !ends("ss")) return word.substr(0, word.size() - 1);
  return word;
}

// Single characters such as "x" or "5" never become terms; the buffer is cleared either way so the
// next word starts empty.
void add_word(Terms& terms, std::string& word) {
  if (word.size() >= 2 &&
      std::find(std::begin(kEnglishFiller), std::end(kEnglishFiller), word) == std::end(kEnglishFiller))
    terms.insert(stem(word));
  word.clear();
}

// A single CJK character is kept as its own term; a run ABCD gives AB, BC and CD. A two-character
// run that is a filler pair therefore yields no term at all.
void add_run(Terms& terms, std::vector<std::uint32_t>& run) {
  auto text = [&](std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) append_utf8(out, run[i]);
    return out;
  };
  if (run.size() == 1) {
    terms.insert(text(0, 1));
  } else {
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
      std::string pair = text(i, 2);
      if (std::find(std::begin(kChineseFiller), std::end(kChineseFiller), pair) == std::end(kChineseFiller))
        terms.insert(std::move(pair));
    }
  }
  run.clear();
}

}  // namespace

// The high bits of the lead byte give the count of continuation bytes. For example, E4 B8 AD gives
// extra 2 and cp = ((0x4 << 6 | 0x38) << 6) | 0x2D = 0x4E2D.
std::vector<std::uint32_t> code_points(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte < 0x80           ? 0
                : (byte >> 5) == 0x6  ? 1
                : (byte >> 4) == 0xE  ? 2
                : (byte >> 3) == 0x1E ? 3
                                      : -1;
    // Using `<=` means every continuation byte must lie inside the text; otherwise the lead byte
    // is emitted alone and decoding resumes at the next byte.
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) {
      out.push_back(byte);
      ++i;
      continue;
    }
    // 0x3F >> extra strips the length marker from the lead byte, keeping 5, 4 or 3 payload bits.
    std::uint32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back(byte);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Covers only CJK Unified Ideographs and Extension A; kana and full-width punctuation end a run.
bool is_cjk(std::uint32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF);
}

Terms terms_of(std::string_view text) {
  Terms terms;
  std::string word;
  std::vector<std::uint32_t> run;
  for (std::uint32_t cp : code_points(text)) {
    // The cp < 0x80 test keeps isalnum to ASCII, so a text like "订单abc" yields separate Chinese
    // and English terms.
    if (cp < 0x80 && std::isalnum(static_cast<int>(cp))) {
      if (!run.empty()) add_run(terms, run);
      word += lower(static_cast<char>(cp));
    } else if (is_cjk(cp)) {
      if (!word.empty()) add_word(terms, word);
      run.push_back(cp);
    } else {
      if (!word.empty()) add_word(terms, word);
      if (!run.empty()) add_run(terms, run);
    }
  }
  if (!word.empty()) add_word(terms, word);
  if (!run.empty()) add_run(terms, run);
  return terms;
}

// An empty needle matches any non-empty text.
bool contains_folded(std::string_view text, std::string_view needle) {
  auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return lower(a) == lower(b); });
  return it != text.end();
}

// Every position is tried, because a match that is part of a longer word must not stop the search.
// "order" is found in "order." but not in "orders".
bool contains_word(std::string_view text, std::string_view word) {
  auto is_word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    bool same = std::equal(word.begin(), word.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                           [](char a, char b) { return lower(a) == lower(b); });
    if (!same) continue;
    bool starts = at == 0 || !is_word_char(text[at - 1]);
    bool ends = at + word.size() == text.size() || !is_word_char(text[at + word.size()]);
    if (starts && ends) return true;
  }
  return false;
}

std::string find_email(std::string_view text) {
  auto local_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+';
  };
  auto domain_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
  };
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t start = at;
    while (start > 0 && local_char(text[start - 1])) --start;
    std::size_t end = at + 1;
    while (end < text.size() && domain_char(text[end])) ++end;
    while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
    std::string_view domain = text.substr(at + 1, end - at - 1);
    std::size_t dot = domain.rfind('.');
    if (start < at && dot != std::string_view::npos && dot > 0 && domain.size() - dot > 2)
      return std::string(text.substr(start, end - start));
  }
  return {};
}

}  // namespace morvik::support
