#include "sandbox/ai/sandbox_model.hpp"

#include <algorithm>
#include <cctype>

#include "support/text_match.hpp"

namespace morvik::sandbox {

namespace {

struct Knowledge {
  std::string question;
  std::string answer;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<Knowledge> knowledge_in(std::string_view system) {
  std::vector<Knowledge> list;
  bool in_answer = false;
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
  return best_score >= 2 ? best : nullptr;
}

// "... reply with exactly X ...": X, up to the next space.
std::string exact_reply(std::string_view system) {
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
  language = language.substr(0, language.find_first_of(". "));
  std::string tag = language == "English"    ? "EN"
                    : language == "Japanese" ? "JA"
                    : language == "Korean"   ? "KO"
                                             : "";
  if (tag.empty()) return {};
  return "[" + tag + "] " + std::string(trim(text));
}

// Tier planning ("#id title" lines): items grouped by the first word of
// their titles. Items that all share it make one group: an unusable plan.
std::string tier_plan(std::string_view system, std::string_view lines) {
  if (system.find("{\"groups\": [{\"code\"") == std::string_view::npos) return {};
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = trim(lines.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with('#')) continue;
    std::size_t space = line.find(' ');
    std::string id(line.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1));
    std::string word;
    if (space != std::string_view::npos)
      for (char ch : trim(line.substr(space + 1))) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) break;
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
    if (word.empty()) word = "other";
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == word; });
    if (it == groups.end()) it = groups.insert(groups.end(), {word, {}});
    it->second.push_back(id);
  }
  std::string out = "{\"groups\": [";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::string label = groups[i].first;
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    out += (i ? ", " : "") + std::string("{\"code\": \"") + groups[i].first + "\", \"labelZh\": \"" + label +
           "\", \"labelEn\": \"" + label + "\", \"externalIds\": [";
    for (std::size_t j = 0; j < groups[i].second.size(); ++j) out += (j ? ", " : "") + groups[i].second[j];
    out += "]}";
  }
  out += "], \"reason\": \"" +
         std::string(groups.size() < 2 ? "The titles do not differ in a way buyers choose by."
                                       : "Grouped by the first word of the titles.") +
         "\"}";
  return out;
}

// A captcha request ("Read the captcha...") with an SVG gets the text of its
// first <text> element, as a model that sees the picture would read it.
std::string captcha_text(std::string_view system, std::string_view question) {
  if (!system.starts_with("Read the captcha")) return {};
  std::size_t open = question.find("<text");
  if (open == std::string_view::npos) return {};
  std::size_t start = question.find('>', open);
  std::size_t end = question.find("</text>", open);
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return {};
  return std::string(question.substr(start + 1, end - start - 1));
}

}  // namespace

std::string sandbox_answer(std::string_view system, const std::vector<SandboxTurn>& turns) {
  std::string question;
  for (auto it = turns.rbegin(); it != turns.rend(); ++it)
    if (it->role == "user") {
      question = it->content;
      break;
    }
  if (std::string translated = translation(system, question); !translated.empty()) return translated;
  if (std::string plan = tier_plan(system, question); !plan.empty()) return plan;
  if (std::string captcha = captcha_text(system, question); !captcha.empty()) return captcha;
  std::vector<Knowledge> knowledge = knowledge_in(system);
  if (const Knowledge* k = best_match(knowledge, question); k && !k->answer.empty()) return k->answer;
  if (std::string exact = exact_reply(system); !exact.empty()) return exact;
  return "Sandbox model: you asked \"" + std::string(trim(question)) + "\".";
}

std::int64_t sandbox_tokens(std::string_view text) {
  std::int64_t tokens = 0;
  std::int64_t word = 0;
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
    if (cp >= 0x80 || !std::isspace(static_cast<int>(cp))) ++tokens;
  }
  end_word();
  return tokens;
}

std::vector<std::string> sandbox_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  int wide = 0;
  auto flush = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
    wide = 0;
  };
  for (std::uint32_t cp : support::code_points(text)) {
    support::append_utf8(piece, cp);
    if (cp == ' ' || cp == '\n' || (cp >= 0x80 && ++wide == 3)) flush();
  }
  flush();
  return pieces;
}

}  // namespace morvik::sandbox
