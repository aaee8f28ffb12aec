// Planning tiers for a subcategory about to become a platform of its own: the
// model groups its supplier items, and what it answers is checked against the
// items before staff see it (no item lost, none in two groups, none invented).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_gateway.hpp"
#include "catalogue/category_tree.hpp"

namespace morvik::catalogue {

struct PlannedGroup {
  std::string code, label_zh, label_en;
  std::vector<std::int64_t> external_ids;
  std::vector<std::string> sample_titles;
};

struct StructurePlan {
  std::vector<PlannedGroup> groups;  // empty: no usable plan, see reason
  std::string reason;
};

// What the model is told; the items go in the user message, one "#id title" a line.
extern const std::string_view kStructurePlanPrompt;
std::string structure_plan_request(const std::vector<SubcategoryItem>& items);

// The model's answer made safe: groups hold known items only, each item once;
// items it left out join the first group. Fewer than two groups: no plan.
StructurePlan read_structure_plan(std::string_view answer, const std::vector<SubcategoryItem>& items);

StructurePlan plan_structure(ai::AiGateway& ai, const std::vector<SubcategoryItem>& items);

}  // namespace morvik::catalogue
