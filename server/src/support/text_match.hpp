// Keyword matching for the local assistant, in Chinese and English: Chinese
// runs become overlapping character pairs (no dictionary needed), English
// text lower-case words with a light suffix strip; common filler is dropped.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::support {

using Terms = std::set<std::string>;

Terms terms_of(std::string_view text);

// Code points of UTF-8 text; malformed bytes count as one each.
std::vector<std::uint32_t> code_points(std::string_view text);
void append_utf8(std::string& out, std::uint32_t cp);
bool is_cjk(std::uint32_t cp);

// `text` contains `needle`, ignoring ASCII case.
bool contains_folded(std::string_view text, std::string_view needle);
// `word` occurs in `text` as a whole ASCII word, ignoring case.
bool contains_word(std::string_view text, std::string_view word);

// The first e-mail address in the text, if any.
std::string find_email(std::string_view text);

}  // namespace morvik::support
