// What the sandbox model says: a deterministic answer derived from the
// prompt, so that every AI feature reads sensibly without a real model.
//
// - A system prompt with a knowledge list ("Q: question" lines, each followed
//   by "A: answer" lines) is answered with the answer whose question and
//   answer share the most words with the last user message.
// - Otherwise, or when nothing in the list matches, a system prompt that says
//   "reply with exactly X" gets X.
// - A translation request ("Translate the user's text into Korean. ...") gets
//   the text tagged "[KO] "; a tier-planning request gets its items grouped
//   by the first word of their titles; listings asked for their attributes
//   or a condensed name get them read from the English title.
// - A captcha request with an SVG gets the text the SVG draws.
// - Otherwise the model says what it was asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::sandbox {

struct SandboxTurn {
  std::string role;
  std::string content;
};

std::string sandbox_answer(std::string_view system, const std::vector<SandboxTurn>& turns);

// A simple deterministic token count: a quarter token per ASCII letter or
// digit (rounded up per word), one per other character, none for spaces.
std::int64_t sandbox_tokens(std::string_view text);

// The answer cut as a typist would write it: English by word, other text a
// few characters at a time.
std::vector<std::string> sandbox_pieces(std::string_view text);

}  // namespace morvik::sandbox
