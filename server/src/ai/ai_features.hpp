// The AI features staff assign providers to, each with the usage sources
// (callers) that belong to it. A call's assignment is its feature's; a
// source outside every feature is a feature of its own.
#pragma once

#include <string_view>
#include <vector>

namespace morvik::ai {

struct AiFeature {
  std::string_view id, label_zh, label_en;
  std::vector<std::string_view> sources;
};

const std::vector<AiFeature>& ai_features();

std::string_view feature_of_source(std::string_view source);

// Whether a provider of this request style has a request field for the
// thinking switch; the others switch by model.
inline bool thinkable(std::string_view format) {
  return format == "anthropic";
}

}  // namespace morvik::ai
