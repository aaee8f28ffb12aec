/*
 * Holds the fixed table of AI features, each with Chinese and English labels and the usage sources
 * that belong to it, and maps a usage source to the id of the feature that lists it.
 */
#include "ai/ai_features.hpp"

namespace morvik::ai {

const std::vector<AiFeature>& ai_features() {
  static const std::vector<AiFeature> features = {
      {"agent", "智能体 Agent", "Agent", {"agent"}},
      {"support",
       "在线客服",
       "Customer service",
       {"support", "support_classify", "cs_guide_gen", "kb_embedding"}},
      {"translate",
       "翻译",
       "Translation",
       {"title_translate", "accs_sync", "prompt_translate", "content_translate"}},
      {"keywords", "关键词与卡密", "Keywords and keys", {"keywords", "subcategory_kami"}},
      {"skill_draft", "Skill 草稿", "Skill draft", {"skill_draft"}},
      {"label_condense", "款式名精简", "Variant label condense", {"label_condense"}},
      {"product_create", "AI 添加商品", "AI product creation", {"product_create"}},
      {"pet", "桌宠", "Desktop pet", {"rave_pet", "rave_holiday", "rave_think"}},
  };
  return features;
}

std::string_view feature_of_source(std::string_view source) {
  for (const AiFeature& feature : ai_features())
    for (std::string_view s : feature.sources)
      if (s == source) return feature.id;
  // A source listed under no feature comes back unchanged, so it acts as its own feature id; e.g.
  // "support_classify" gives "support", while "foo" gives "foo", a view into the caller's string
  // that must outlive it.
  return source;
}

}  // namespace morvik::ai
