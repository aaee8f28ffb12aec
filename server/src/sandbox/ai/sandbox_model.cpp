/*
 * Builds the sandbox model's replies, token counts and stream pieces. sandbox_answer takes the
 * last user turn and passes it, with the system prompt, to a chain of task readers. Each reader
 * looks for its own phrase in the system prompt and returns an empty string when the prompt is not
 * its own, so the first non-empty reply wins and the order of the chain decides overlaps. When no
 * reader answers, the Q:/A: pairs in the system prompt are tried, then a "reply with exactly"
 * instruction, then an echo of the question. sandbox_tokens and sandbox_pieces are separate
 * helpers that work on any text.
 */
#include "sandbox/ai/sandbox_model.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "support/text_match.hpp"

namespace morvik::sandbox {

namespace {

// One Q:/A: pair read from the system prompt; the answer may span several lines joined with "\n".
struct Knowledge {
  std::string question;
  std::string answer;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Lines are read one at a time. "Q:" opens a new pair and "A:" fills the latest one. While an
// answer is open, each non-blank line is appended to it, including a second "A:" line. A blank
// line closes the answer. An "A:" before any "Q:" is ignored.
std::vector<Knowledge> knowledge_in(std::string_view system) {
  std::vector<Knowledge> list;
  bool in_answer = false;
  // The bound is <= rather than < so that a last line without a trailing newline is still read. On
  // "a\nb" the loop reads "a", then "b", then ends with at at 4.
  for (std::size_t at = 0; at <= system.size();) {
    std::size_t end = system.find('\n', at);
    if (end == std::string_view::npos) end = system.size();
    std::string_view line = system.substr(at, end - at);
    at = end + 1;
    std::string_view bare = trim(line);
    if (bare.starts_with("Q:")) {
      list.push_back({std::string(trim(bare.substr(2))), {}});
      in_answer = false;
    } else if (bare.starts_with("A:") && !list.empty() && !in_answer) {
      list.back().answer = std::string(trim(bare.substr(2)));
      in_answer = true;
    } else if (in_answer && !bare.empty()) {
      list.back().answer += "\n" + std::string(bare);
    } else if (bare.empty()) {
      in_answer = false;
    }
  }
  return list;
}

// A term of the question found in the pair's question scores 2, and one found only in its answer
// scores 1. The first pair with the highest score wins.
const Knowledge* best_match(const std::vector<Knowledge>& list, std::string_view asked_text) {
  support::Terms asked = support::terms_of(asked_text);
  const Knowledge* best = nullptr;
  int best_score = 0;
  for (const Knowledge& k : list) {
    support::Terms question = support::terms_of(k.question), answer = support::terms_of(k.answer);
    int score = 0;
    for (const std::string& term : asked)
      score += question.contains(term) ? 2 : answer.contains(term) ? 1 : 0;
    if (score > best_score) {
      best_score = score;
      best = &k;
    }
  }
  // At least one question term, or two answer terms, is needed before a pair counts as a match;
  // with less, the caller moves on.
  return best_score >= 2 ? best : nullptr;
}

// "... reply with exactly X ...": X, up to the next space.
std::string exact_reply(std::string_view system) {
  // Matching is case-sensitive. For "... reply with exactly: OK." the leading spaces and colon are
  // dropped, the reply is cut at the next whitespace, and trailing dots and commas are removed,
  // which leaves "OK".
  std::string_view marker = "reply with exactly";
  std::size_t at = system.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = system.substr(at + marker.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == ':')) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
  std::string reply(rest.substr(0, end));
  while (!reply.empty() && (reply.back() == '.' || reply.back() == ',')) reply.pop_back();
  return reply;
}

// "Translate the user's text into Japanese. ...": the text tagged with the
// language, so a translation is told apart from its source.
std::string translation(std::string_view system, std::string_view text) {
  constexpr std::string_view marker = "Translate the user's text into ";
  if (!system.starts_with(marker)) return {};
  std::string_view language = system.substr(marker.size());
  // The language runs up to the first dot or space. "into Japanese. Keep it short" gives
  // "Japanese", and the reply is "[JA] " plus the trimmed text. A language without a tag gives an
  // empty reply, so the chain goes on.
  language = language.substr(0, language.find_first_of(". "));
  std::string tag = language == "English"    ? "EN"
                    : language == "Japanese" ? "JA"
                    : language == "Korean"   ? "KO"
                    : language == "Chinese"  ? "ZH"
                                             : "";
  if (tag.empty()) return {};
  return "[" + tag + "] " + std::string(trim(text));
}

// "Suggest SEO keywords ...": the words of the first line, as a JSON list.
std::string keyword_list(std::string_view system, std::string_view text) {
  if (!system.starts_with("Suggest SEO keywords")) return {};
  // Only the first line is used, with any "Title:" label removed. "Title: Gmail aged  accounts"
  // gives ["Gmail","aged","accounts"]; the empty run between the two spaces is skipped.
  std::string_view first = trim(text.substr(0, text.find('\n')));
  if (first.starts_with("Title:")) first = trim(first.substr(6));
  nlohmann::json words = nlohmann::json::array();
  for (std::size_t at = 0; at < first.size();) {
    std::size_t end = first.find(' ', at);
    if (end == std::string_view::npos) end = first.size();
    if (end > at) words.push_back(std::string(first.substr(at, end - at)));
    at = end + 1;
  }
  return words.dump();
}

// "Rewrite the credential format paragraph ...": the paragraph kept, named
// for the subcategory of the first line ("Subcategory: CODE ...").
std::string credential_format(std::string_view system, std::string_view text) {
  if (!system.starts_with("Rewrite the credential format paragraph")) return {};
  std::string_view first = trim(text.substr(0, text.find('\n')));
  if (first.starts_with("Subcategory:")) first = trim(first.substr(12));
  // The code is the first word after the label. "Subcategory: G1 old mail" gives "G1".
  std::string_view code = first.substr(0, first.find(' '));
  // Without a "Paragraph:" line, the whole text is taken as the paragraph.
  auto at = text.find("Paragraph:\n");
  std::string paragraph(trim(at == std::string_view::npos ? text : text.substr(at + 11)));
  return nlohmann::json{{"skip", false},
                        {"reason", ""},
                        {"zh", paragraph + "\n\n适用于 " + std::string(code)},
                        {"en", "[EN] " + paragraph + "\n\nFor " + std::string(code)}}
      .dump();
}

// "Shorten the variant names ...": each "#id title" line named by its first
// two words, tagged per language.
std::string short_names(std::string_view system, std::string_view lines) {
  if (!system.starts_with("Shorten the variant names")) return {};
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = trim(lines.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with('#')) continue;
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string id(line.substr(1, space - 1));
    std::string_view title = trim(line.substr(space + 1));
    // The name is cut at " | " and then at the second space. "#17 Gmail Aged 2015 | ..." gives id
    // "17" and name "Gmail Aged". A title of one word is kept whole.
    title = title.substr(0, title.find(" | "));
    std::size_t cut = title.find(' ');
    if (cut != std::string_view::npos) cut = title.find(' ', cut + 1);
    std::string name(trim(title.substr(0, cut)));
    list.push_back(
        {{"id", id}, {"zh", name}, {"en", "[EN] " + name}, {"ja", "[JA] " + name}, {"ko", "[KO] " + name}});
  }
  return list.dump();
}

// "Write a shop product draft ...": a draft named after the source.
std::string product_draft(std::string_view system, std::string_view text) {
  if (!system.starts_with("Write a shop product draft")) return {};
  std::string_view first = trim(text.substr(0, text.find('\n')));
  if (first.starts_with("Source:")) first = trim(first.substr(7));
  // The label ends at " ("; "Source: Gmail (bulk)" gives "Gmail".
  std::string label(trim(first.substr(0, first.find(" ("))));
  return nlohmann::json{
      {"titleZh", label + " 精选账号"},
      {"titleEn", "[EN] " + label + " accounts"},
      {"segments", {{{"zh", "**" + label + "**:即买即用,自动发货。"}, {"en", "[EN] " + label}}}},
      {"keywords", {label, "账号"}}}
      .dump();
}

// "Draw a square product picture ...": a 32×32 PNG as a data address, its
// colours from the prompt, so that each prompt has its own picture. Stored
// (uncompressed) deflate blocks keep the encoder to a few lines.
std::uint32_t png_crc(std::string_view bytes) {
  // CRC-32, bit by bit, as each PNG chunk needs. It also seeds the picture's colours from the
  // prompt.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Big-endian, the byte order PNG uses for lengths, sizes and checksums.
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The CRC covers the type and the data but not the length, which is why the two are joined into
// body first.
void png_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type) + std::string(data);
  out += body;
  put_u32(out, png_crc(body));
}

std::string product_picture(std::string_view system, std::string_view prompt) {
  if (!system.starts_with("Draw a square product picture")) return {};
  constexpr int kSide = 32;
  std::uint32_t seed = png_crc(prompt);
  // Each channel takes its own bits of the seed. The background gets 20–83, 24–87 and 40–103,
  // which keeps it dark. The square gets red and green in 128–255 and a fixed blue of 220.
  unsigned char back[3] = {static_cast<unsigned char>(20 + (seed & 0x3F)),
                           static_cast<unsigned char>(24 + ((seed >> 6) & 0x3F)),
                           static_cast<unsigned char>(40 + ((seed >> 12) & 0x3F))};
  unsigned char mark[3] = {static_cast<unsigned char>(128 + ((seed >> 18) & 0x7F)),
                           static_cast<unsigned char>(128 + ((seed >> 25) & 0x7F)), 220};
  std::string raw;
  // Each row is one filter byte followed by 32 RGB pixels. The square covers x and y from 10 to
  // 21, a 12×12 block in the middle.
  for (int y = 0; y < kSide; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < kSide; ++x) {
      bool inside = x >= 10 && x < 22 && y >= 10 && y < 22;
      for (int c = 0; c < 3; ++c) raw.push_back(static_cast<char>(inside ? mark[c] : back[c]));
    }
  }
  std::string deflate = "\x78\x01";
  deflate.push_back(1);  // final stored block
  // 32 rows × (1 + 96) bytes makes 3104 bytes, under 65535, so one stored block can hold the whole
  // image and its 16-bit length cannot wrap.
  auto len = static_cast<std::uint16_t>(raw.size());
  deflate.push_back(static_cast<char>(len & 0xFF));
  deflate.push_back(static_cast<char>(len >> 8));
  deflate.push_back(static_cast<char>(~len & 0xFF));
  deflate.push_back(static_cast<char>((~len >> 8) & 0xFF));
  deflate += raw;
  // This is the Adler-32 sum of the uncompressed bytes, which ends the zlib stream.
  std::uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  put_u32(deflate, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, kSide);
  put_u32(header, kSide);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  png_chunk(png, "IHDR", header);
  png_chunk(png, "IDAT", deflate);
  png_chunk(png, "IEND", "");
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // Base64 turns each 3 bytes into 4 characters. When the last group is short, '=' stands for each
  // missing byte.
  for (std::size_t i = 0; i < png.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(png[i]) << 16;
    if (i + 1 < png.size()) n |= static_cast<unsigned char>(png[i + 1]) << 8;
    if (i + 2 < png.size()) n |= static_cast<unsigned char>(png[i + 2]);
    encoded.push_back(kDigits[(n >> 18) & 63]);
    encoded.push_back(kDigits[(n >> 12) & 63]);
    encoded.push_back(i + 1 < png.size() ? kDigits[(n >> 6) & 63] : '=');
    encoded.push_back(i + 2 < png.size() ? kDigits[n & 63] : '=');
  }
  return "data:image/png;base64," + encoded;
}

// Tier planning ("#id title" lines): items grouped by the first word of
// their titles. Items that all share it make one group: an unusable plan.
std::string tier_plan(std::string_view system, std::string_view lines) {
  // The trigger is the JSON shape quoted in the system prompt, not an opening phrase, so this
  // reader can match prompts that also start with another task's phrase. That is why it runs early
  // in the chain.
  if (system.find("{\"groups\": [{\"code\"") == std::string_view::npos) return {};
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = trim(lines.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with('#')) continue;
    std::size_t space = line.find(' ');
    // A line without a space is all id and falls into the "other" group.
    std::string id(line.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1));
    std::string word;
    // The group word is the leading run of letters and digits, lowercased, so "Gmail-aged" and
    // "gmail new" both go under "gmail".
    if (space != std::string_view::npos)
      for (char ch : trim(line.substr(space + 1))) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) break;
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
    if (word.empty()) word = "other";
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == word; });
    // Groups keep the order in which their words first appear.
    if (it == groups.end()) it = groups.insert(groups.end(), {word, {}});
    it->second.push_back(id);
  }
  std::string out = "{\"groups\": [";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::string label = groups[i].first;
    // The label is the code with its first letter raised, and it is used for both languages. The
    // word is never empty here, because "other" is put in its place first.
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    out += (i ? ", " : "") + std::string("{\"code\": \"") + groups[i].first + "\", \"labelZh\": \"" + label +
           "\", \"labelEn\": \"" + label + "\", \"externalIds\": [";
    for (std::size_t j = 0; j < groups[i].second.size(); ++j) out += (j ? ", " : "") + groups[i].second[j];
    out += "]}";
  }
  // With fewer than two groups, including none when no line starts with '#', the plan says that
  // the titles do not split.
  out += "], \"reason\": \"" +
         std::string(groups.size() < 2 ? "The titles do not differ in a way buyers choose by."
                                       : "Grouped by the first word of the titles.") +
         "\"}";
  return out;
}

// Marketplace listings ("#id English title | Chinese title" lines), read the
// way the merge help asks: the attributes of each, or a condensed name. The
// English title decides: the first word is the platform; "aged"/"old",
// "pva"/"phone", "verified", "fresh"/"new" name the kind; a year or a range
// of years ("2014-2018") the age. Listings without a year are read with low
// confidence, so both sure and unsure merges come out of the demo shop.
struct Listing {
  // platform, kind and years stay empty when the title gives no clue to them.
  std::int64_t id = 0;
  std::string platform, kind, years;
};

std::vector<Listing> listings(std::string_view lines) {
  std::vector<Listing> list;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = trim(lines.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with('#')) continue;
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    Listing item;
    for (char ch : line.substr(1, space - 1)) {
      // Digits are read until the first non-digit. Growth stops once the id passes 10^12, which
      // keeps it well inside int64.
      if (!std::isdigit(static_cast<unsigned char>(ch)) || item.id > 1'000'000'000'000) break;
      item.id = item.id * 10 + (ch - '0');
    }
    std::string_view title = line.substr(space + 1);
    title = title.substr(0, title.find(" | "));
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, so a title's final word is kept too.
    for (char ch : std::string(title) + " ") {
      if (std::isalnum(static_cast<unsigned char>(ch))) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    if (!words.empty()) item.platform = words.front();
    auto has = [&](std::initializer_list<std::string_view> names) {
      return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        return std::find(names.begin(), names.end(), w) != names.end();
      });
    };
    // The kinds are checked in a fixed order, so "aged pva" reads as "aged".
    item.kind = has({"aged", "old"})    ? "aged"
                : has({"pva", "phone"}) ? "pva"
                : has({"verified"})     ? "verified"
                : has({"fresh", "new"}) ? "fresh"
                                        : "";
    // The first four digits starting with '1' or '2' give the year. If "-" and four more digits
    // follow, they make a range, so "Gmail PVA 2014-2018" gives years "2014-2018".
    for (std::size_t i = 0; i + 4 <= title.size(); ++i) {
      auto digits = [&](std::size_t from) {
        return from + 4 <= title.size() &&
               std::all_of(title.begin() + from, title.begin() + from + 4,
                           [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
      };
      if ((title[i] == '1' || title[i] == '2') && digits(i)) {
        item.years = std::string(title.substr(i, 4));
        if (i + 9 <= title.size() && title[i + 4] == '-' && digits(i + 5))
          item.years += "-" + std::string(title.substr(i + 5, 4));
        break;
      }
    }
    list.push_back(std::move(item));
  }
  return list;
}

std::string listing_attributes(std::string_view system, std::string_view lines) {
  if (system.find("{\"items\": [{\"id\"") == std::string_view::npos) return {};
  nlohmann::json items = nlohmann::json::array();
  // The confidence is 0.92 only when both a kind and a year were found; any other listing gets
  // 0.64.
  for (const auto& item : listings(lines))
    items.push_back({{"id", item.id},
                     {"platform", item.platform},
                     {"kind", item.kind},
                     {"years", item.years},
                     {"region", ""},
                     {"extra", ""},
                     {"confidence", !item.kind.empty() && !item.years.empty() ? 0.92 : 0.64}});
  return nlohmann::json{{"items", items}}.dump();
}

std::string condensed_names(std::string_view system, std::string_view lines) {
  if (system.find("{\"names\": [{\"id\"") == std::string_view::npos) return {};
  nlohmann::json names = nlohmann::json::array();
  for (const auto& item : listings(lines)) {
    // "gmail" with kind "pva" gives "gmail pva" at 0.86; without a kind the name is the platform
    // alone at 0.5.
    std::string name = item.platform + (item.kind.empty() ? "" : " " + item.kind);
    names.push_back({{"id", item.id}, {"name", name}, {"confidence", item.kind.empty() ? 0.5 : 0.86}});
  }
  return nlohmann::json{{"names", names}}.dump();
}

// A captcha request ("Read the captcha...") with an SVG gets the text of its
// first <text> element, as a model that sees the picture would read it.
std::string captcha_text(std::string_view system, std::string_view question) {
  if (!system.starts_with("Read the captcha")) return {};
  std::size_t open = question.find("<text");
  if (open == std::string_view::npos) return {};
  std::size_t start = question.find('>', open);
  std::size_t end = question.find("</text>", open);
  // The reply is the text between the first '>' after "<text" and "</text>". For <text
  // x='5'>AB12</text> that is "AB12"; a tag that is not closed gives nothing.
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return {};
  return std::string(question.substr(start + 1, end - start - 1));
}

}  // namespace

std::string sandbox_answer(std::string_view system, const std::vector<SandboxTurn>& turns) {
  // Only the latest user turn counts; with no user turn the question is empty.
  std::string question;
  for (auto it = turns.rbegin(); it != turns.rend(); ++it)
    if (it->role == "user") {
      question = it->content;
      break;
    }
  // Readers keyed on a prompt's opening phrase exclude one another. Those keyed on quoted JSON use
  // find, so they can match alongside others, and their place here settles which wins.
  if (std::string translated = translation(system, question); !translated.empty()) return translated;
  if (std::string plan = tier_plan(system, question); !plan.empty()) return plan;
  if (std::string attrs = listing_attributes(system, question); !attrs.empty()) return attrs;
  if (std::string names = condensed_names(system, question); !names.empty()) return names;
  if (std::string keywords = keyword_list(system, question); !keywords.empty()) return keywords;
  if (std::string format = credential_format(system, question); !format.empty()) return format;
  if (std::string names = short_names(system, question); !names.empty()) return names;
  if (std::string draft = product_draft(system, question); !draft.empty()) return draft;
  if (std::string picture = product_picture(system, question); !picture.empty()) return picture;
  if (std::string captcha = captcha_text(system, question); !captcha.empty()) return captcha;
  // Q:/A: pairs outrank "reply with exactly", so a prompt holding both answers from its pairs when
  // the question matches one.
  std::vector<Knowledge> knowledge = knowledge_in(system);
  if (const Knowledge* k = best_match(knowledge, question); k && !k->answer.empty()) return k->answer;
  if (std::string exact = exact_reply(system); !exact.empty()) return exact;
  return "Sandbox model: you asked \"" + std::string(trim(question)) + "\".";
}

std::int64_t sandbox_tokens(std::string_view text) {
  std::int64_t tokens = 0;
  std::int64_t word = 0;
  // A word of n ASCII letters or digits counts as ceil(n/4) tokens; an empty word adds nothing.
  auto end_word = [&] {
    tokens += (word + 3) / 4;
    word = 0;
  };
  for (std::uint32_t cp : support::code_points(text)) {
    if (cp < 0x80 && std::isalnum(static_cast<int>(cp))) {
      ++word;
      continue;
    }
    end_word();
    // Each non-ASCII code point and each ASCII mark other than whitespace is one token. "Hello,
    // 世界" gives 2 + 1 + 0 + 1 + 1 = 5.
    if (cp >= 0x80 || !std::isspace(static_cast<int>(cp))) ++tokens;
  }
  end_word();
  return tokens;
}

std::vector<std::string> sandbox_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  int wide = 0;
  // flush also resets the count of non-ASCII code points, so each piece counts its own.
  auto flush = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
    wide = 0;
  };
  for (std::uint32_t cp : support::code_points(text)) {
    support::append_utf8(piece, cp);
    // A piece ends after a space or newline, or after its third non-ASCII code point. "Hi there"
    // gives "Hi " and "there", and the pieces join back into the whole text.
    if (cp == ' ' || cp == '\n' || (cp >= 0x80 && ++wide == 3)) flush();
  }
  flush();
  return pieces;
}

}  // namespace morvik::sandbox
