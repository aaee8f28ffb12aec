#include <cmath>

#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using structured::Value;

namespace {

Value rules_json(const catalogue::CategoryTree& tree) {
  Value map = Value::object();
  for (const auto& [key, rule] : tree.order_rules())
    map.set(key, Value::object({{"min", Value(rule.min)}, {"step", Value(rule.step)}}));
  return map;
}

Value direct_ops_json(const catalogue::DirectOpsConfig& config) {
  return Value::object({{"directModeEnabled", Value(config.direct_mode_enabled)},
                        {"healthCronEnabled", Value(config.health_cron_enabled)},
                        {"lowBalanceThresholdUsd", Value(config.low_balance_threshold_usd)},
                        {"alertCooldownMs", Value(config.alert_cooldown_ms)},
                        {"selectBlockGraceMs", Value(config.select_block_grace_ms)}});
}

// Whole milliseconds within the window limit.
std::int64_t window_ms(const input::Input& in, std::string_view name, std::int64_t fallback) {
  auto ms = in.optional_number(name, 0, static_cast<double>(catalogue::kMaxWindowMs));
  return ms ? std::llround(*ms) : fallback;
}

}  // namespace

void add_settings_procedures(rpc::ProcedureRegistry& registry, catalogue::CategoryTree& tree) {
  registry.query("settings.getMinOrderRules", Access::Staff,
                 [&tree](const rpc::Call&) { return rules_json(tree); });

  registry.mutation("settings.setMinOrderRule", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    tree.set_order_rule(
        in.text("category", catalogue::kMaxCodeLength), in.text("subcategory", catalogue::kMaxCodeLength),
        {in.integer("min", 1, catalogue::kMaxOrderRule), in.integer("step", 1, catalogue::kMaxOrderRule)});
    return rules_json(tree);
  });

  registry.query("settings.getDirectOpsConfig", Access::Staff,
                 [&tree](const rpc::Call&) { return direct_ops_json(tree.direct_ops()); });

  registry.mutation("settings.setDirectOpsConfig", Access::Staff, [&tree](const rpc::Call& call) {
    const auto& in = call.input;
    auto config = tree.direct_ops();
    config.direct_mode_enabled =
        in.optional_boolean("directModeEnabled").value_or(config.direct_mode_enabled);
    config.health_cron_enabled =
        in.optional_boolean("healthCronEnabled").value_or(config.health_cron_enabled);
    config.low_balance_threshold_usd =
        in.optional_number("lowBalanceThresholdUsd", 0, catalogue::kMaxLowBalanceUsd)
            .value_or(config.low_balance_threshold_usd);
    config.alert_cooldown_ms = window_ms(in, "alertCooldownMs", config.alert_cooldown_ms);
    config.select_block_grace_ms = window_ms(in, "selectBlockGraceMs", config.select_block_grace_ms);
    tree.set_direct_ops(config);
    return direct_ops_json(config);
  });
}

}  // namespace morvik::procedures
