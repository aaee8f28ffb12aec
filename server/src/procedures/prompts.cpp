#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

constexpr std::size_t kFeatureMax = 64;
constexpr std::size_t kPromptMax = 50'000;

}  // namespace

void add_prompts_procedures(rpc::ProcedureRegistry& registry, ai::Prompts& prompts) {
  registry.query("prompts.listPrompts", Access::Staff, [&prompts](const rpc::Call&) {
    json list = json::array();
    for (const ai::Prompt& p : prompts.list())
      list.push_back({{"feature", p.feature},
                      {"group", p.group},
                      {"labelZh", p.label_zh},
                      {"labelEn", p.label_en},
                      {"content", p.content},
                      {"contentEn", p.content_en},
                      {"isDefault", p.is_default},
                      {"isDefaultEn", p.is_default_en}});
    return structured::Value(list);
  });

  registry.mutation("prompts.setPrompt", Access::Staff, [&prompts](const rpc::Call& call) {
    prompts.set(call.input.text("feature", kFeatureMax), call.input.text("locale", 8),
                call.input.optional_text("content", kPromptMax).value_or(""));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("prompts.resetPrompt", Access::Staff, [&prompts](const rpc::Call& call) {
    prompts.reset(call.input.text("feature", kFeatureMax), call.input.text("locale", 8));
    return structured::Value(json{{"ok", true}});
  });
}

}  // namespace morvik::procedures
