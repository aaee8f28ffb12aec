/*
 * Registers the staff-only settings procedures: usage statistics, key and value settings with
 * their switches and card layout, the outbound proxy, AI providers with each feature's module
 * choice, and the category tree's order rules and direct sourcing options. Each handler bounds its
 * input, calls the matching service and answers JSON. Most mutations answer {"ok": true}. A
 * provider's API key travels apart from its other fields, and only the key's length comes back
 * out. setDirectOpsConfig starts from the stored config, so any members left out keep their
 * values.
 */
#include <cmath>
#include <regex>

#include "ai/ai_features.hpp"
#include "procedures/procedures.hpp"
#include "shop/refusal.hpp"
#include "shop/wording.hpp"
#include "util/text.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;
using settings::Switch;

namespace {

constexpr std::size_t kKeyMax = 128;
constexpr std::size_t kValueMax = 100'000;
constexpr std::size_t kCardsMax = 64;
constexpr std::size_t kKeysPerCardMax = 1000;
constexpr std::size_t kPoolMax = 500;
constexpr std::size_t kProxyAddressMax = 512;
constexpr std::size_t kApiKeyMax = 512;

// Used by getUsageLogDetail, which always picks the Chinese wording.
constexpr shop::Wording kNoSuchCall{"调用记录不存在", "There is no such call"};

// Tags each row with the group that settings::group_of gives for its key, and flattens the
// switches onto the top level of the answer.
json overview_json(const settings::Overview& o) {
  json rows = json::array();
  for (const auto& row : o.rows)
    rows.push_back({{"key", row.key}, {"value", row.value}, {"group", settings::group_of(row.key)}});
  json layout = json::array();
  for (const auto& card : o.card_layout) layout.push_back({{"group", card.group}, {"keys", card.keys}});
  const settings::Switches& s = o.switches;
  return {{"auditMode", s.audit_mode},
          {"agentEnabled", s.agent_enabled},
          {"customerServiceEnabled", s.customer_service_enabled},
          {"adsEnabled", s.ads_enabled},
          {"adsHomeEnabled", s.ads_home_enabled},
          {"adsDetailEnabled", s.ads_detail_enabled},
          {"rows", rows},
          {"cardLayout", layout}};
}

// The API key itself is never answered, only its length and whether that length is above zero. A
// length of 0 gives hasApiKey false.
json provider_json(const ai::AiProvider& p) {
  return {{"id", p.id},
          {"name", p.name},
          {"baseURL", p.base_url},
          {"models", p.models},
          {"format", p.format},
          {"currency", p.currency},
          {"priority", p.priority},
          {"enabled", p.enabled},
          {"maxFailures", p.max_failures},
          {"cooldownSeconds", p.cooldown_seconds},
          {"hasApiKey", p.api_key_length > 0},
          {"apiKeyLength", p.api_key_length}};
}

// Every field of the provider form.
ai::AiProvider provider_of(const input::Input& in) {
  // Name and baseURL are trimmed. Models are trimmed and blank entries dropped, so [" m1 ", " "]
  // becomes ["m1"]. Absent members default to format "openai", currency "¥", priority 0, enabled
  // true, maxFailures 3 and a 60-second cooldown.
  ai::AiProvider p;
  p.name = std::string(util::trim(in.text("name", 64)));
  p.base_url = std::string(util::trim(in.text("baseURL", 512)));
  for (const std::string& model : in.text_list("models", 50, 128))
    if (!util::trim(model).empty()) p.models.emplace_back(util::trim(model));
  p.format = in.optional_text("format", 16).value_or("openai");
  p.currency = in.optional_text("currency", 4).value_or("¥");
  p.priority = static_cast<int>(in.optional_integer("priority", -1'000'000, 1'000'000).value_or(0));
  p.enabled = in.optional_boolean("enabled").value_or(true);
  p.max_failures = static_cast<int>(in.optional_integer("maxFailures", 1, 100).value_or(3));
  p.cooldown_seconds = static_cast<int>(in.optional_integer("cooldownSeconds", 0, 86'400).value_or(60));
  return p;
}

std::int64_t provider_id(const input::Input& in) {
  // Provider and usage-log ids are read from 1 up to half of INT64_MAX.
  return in.integer("id", 1, INT64_MAX / 2);
}

json proxy_json(const settings::ProxyConfig& c) {
  json pool = json::array();
  // Pool addresses are answered only in their masked form.
  for (const auto& address : c.pool) pool.push_back(address.masked());
  json scopes = json::object();
  for (const auto& [scope, on] : c.scopes) scopes[scope] = on;
  return {{"enabled", c.enabled},
          {"pool", pool},
          {"cooldownMs", c.cooldown_ms},
          {"maxFailures", c.max_failures},
          {"cf1106MaxRetries", c.cf1106_max_retries},
          {"scopes", scopes},
          {"source", c.source}};
}

}  // namespace

void add_settings_procedures(rpc::ProcedureRegistry& registry, settings::SettingsService& settings,
                             ai::AiSettings& ai, const ai::UsageStats& usage) {
  registry.query("settings.getUsageStats", Access::Staff,
                 [&usage](const rpc::Call&) { return structured::Value(usage.overview(store::now_ms())); });

  registry.query("settings.getUsageCalendarSummary", Access::Staff, [&usage](const rpc::Call& call) {
    // The year must be 2000 to 2100 and the month 1 to 12. The current time is passed alongside
    // them.
    int year = static_cast<int>(call.input.integer("year", 2000, 2100));
    int month = static_cast<int>(call.input.integer("month", 1, 12));
    return structured::Value(usage.calendar(year, month, store::now_ms()));
  });

  registry.query("settings.getUsageDay", Access::Staff, [&usage](const rpc::Call& call) {
    std::string date = call.input.text("date", 10);
    // The pattern checks only the shape, so a day 31 in month 02 still matches. Being static, the
    // regex is compiled once.
    static const std::regex kDate(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))");
    if (!std::regex_match(date, kDate)) throw input::InputError("date must be YYYY-MM-DD");
    return structured::Value(usage.day(date));
  });

  registry.query("settings.getUsageHistory", Access::Staff, [&usage](const rpc::Call& call) {
    // Page starts at 0. Limit is 1 to 100 and defaults to 20.
    std::int64_t page = call.input.optional_integer("page", 0, 1'000'000).value_or(0);
    std::int64_t limit = call.input.optional_integer("limit", 1, 100).value_or(20);
    return structured::Value(usage.history(page, limit));
  });

  registry.query("settings.getUsageLogDetail", Access::Staff, [&usage](const rpc::Call& call) {
    json detail = usage.detail(call.input.integer("id", 1, INT64_MAX / 2));
    // A null detail becomes a not_found refusal whose message is always the Chinese wording.
    if (detail.is_null()) throw shop::Refusal(shop::Reason::not_found, kNoSuchCall.in(shop::Locale::zh));
    return structured::Value(detail);
  });

  registry.query("settings.getAll", Access::Staff, [&settings](const rpc::Call&) {
    return structured::Value(overview_json(settings.overview()));
  });

  // Maps each toggle procedure to the switch it sets. All six are registered by the loop below
  // with one shared handler.
  const std::pair<const char*, Switch> toggles[] = {
      {"settings.toggleAudit", Switch::audit},
      {"settings.toggleCustomerService", Switch::customer_service},
      {"settings.toggleAdsEnabled", Switch::ads},
      {"settings.toggleAdsHome", Switch::ads_home},
      {"settings.toggleAdsDetail", Switch::ads_detail},
      {"settings.toggleAgent", Switch::agent},
  };
  for (const auto& [path, which] : toggles)
    registry.mutation(path, Access::Staff, [&settings, which](const rpc::Call& call) {
      auto enabled = call.input.optional_boolean("enabled");
      // Toggles have no default: a call without a boolean "enabled" is refused.
      if (!enabled) throw input::InputError("enabled is required");
      settings.set_switch(which, *enabled);
      return structured::Value(json{{"ok", true}, {"enabled", *enabled}});
    });

  registry.mutation("settings.set", Access::Staff, [&settings](const rpc::Call& call) {
    // A missing value is stored as an empty string.
    settings.set(call.input.text("key", kKeyMax), call.input.optional_text("value", kValueMax).value_or(""));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("settings.delete", Access::Staff, [&settings](const rpc::Call& call) {
    settings.remove(call.input.text("key", kKeyMax));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("settings.setCardLayout", Access::Staff, [&settings](const rpc::Call& call) {
    std::vector<settings::Card> cards;
    // Up to 64 cards, each naming a group and up to 1,000 keys.
    for (const input::Input& card : call.input.list("cards", kCardsMax))
      cards.push_back({card.text("group", kKeyMax), card.text_list("keys", kKeysPerCardMax, kKeyMax)});
    settings.set_card_layout(cards);
    return structured::Value(json{{"ok", true}});
  });

  registry.query("settings.getProxyConfig", Access::Staff, [&settings](const rpc::Call&) {
    return structured::Value(proxy_json(settings.proxy_config()));
  });

  registry.mutation("settings.setProxyConfig", Access::Staff, [&settings](const rpc::Call& call) {
    const input::Input& in = call.input;
    settings::ProxyConfig config;
    // Only "enabled" defaults, to false. The cooldown, the failure limit and the retry limit are
    // required.
    config.enabled = in.optional_boolean("enabled").value_or(false);
    config.cooldown_ms = in.integer("cooldownMs", 0, 86'400'000);
    config.max_failures = static_cast<int>(in.integer("maxFailures", 1, 50));
    config.cf1106_max_retries = static_cast<int>(in.integer("cf1106MaxRetries", -1, 1000));
    input::Input scopes = in.object("scopes");
    // Only the scopes listed by proxy_scopes() are read. A scope missing from the input takes its
    // fallback, and extra members are ignored.
    for (const auto& [scope, fallback] : settings::proxy_scopes())
      config.scopes[scope] = scopes.optional_boolean(scope).value_or(fallback);
    // The pool goes to set_proxy_config as raw text, separately from the config.
    settings.set_proxy_config(config, in.text_list("pool", kPoolMax, kProxyAddressMax));
    return structured::Value(json{{"ok", true}});
  });

  registry.query("settings.getProviders", Access::Staff, [&ai](const rpc::Call&) {
    json list = json::array();
    for (const auto& p : ai.providers()) list.push_back(provider_json(p));
    return structured::Value(list);
  });

  registry.mutation("settings.addProvider", Access::Staff, [&ai](const rpc::Call& call) {
    // The key is trimmed and may be empty when absent.
    std::string key(util::trim(call.input.optional_text("apiKey", kApiKeyMax).value_or("")));
    return structured::Value(json{{"id", ai.add_provider(provider_of(call.input), key)}});
  });

  // The list's check box sends `id` and `enabled` alone; the form sends every field.
  registry.mutation("settings.updateProvider", Access::Staff, [&ai](const rpc::Call& call) {
    const input::Input& in = call.input;
    std::int64_t id = provider_id(in);
    // A body without "name" selects the check box path. In that path "enabled" is required, and
    // the refusal message names "name".
    if (!in.find("name")) {
      auto enabled = in.optional_boolean("enabled");
      if (!enabled) throw input::InputError("name is required");
      ai.set_enabled(id, *enabled);
      return structured::Value(json{{"ok", true}});
    }
    ai::AiProvider p = provider_of(in);
    p.id = id;
    std::optional<std::string> key;
    // A missing or blank apiKey leaves key unset, so update_provider receives no new key.
    // Otherwise the trimmed key is passed.
    if (auto typed = in.optional_text("apiKey", kApiKeyMax); typed && !util::trim(*typed).empty())
      key = std::string(util::trim(*typed));
    ai.update_provider(p, key);
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("settings.deleteProvider", Access::Staff, [&ai](const rpc::Call& call) {
    ai.delete_provider(provider_id(call.input));
    return structured::Value(json{{"ok", true}});
  });

  registry.mutation("settings.reorderProviders", Access::Staff, [&ai](const rpc::Call& call) {
    std::vector<std::pair<std::int64_t, int>> priorities;
    // Up to 500 items, each giving a provider id and a priority from -1,000,000 to 1,000,000.
    for (const input::Input& item : call.input.list("items", 500))
      priorities.emplace_back(provider_id(item),
                              static_cast<int>(item.integer("priority", -1'000'000, 1'000'000)));
    ai.reorder(priorities);
    return structured::Value(json{{"ok", true}});
  });

  registry.query("settings.getModuleConfig", Access::Staff, [&ai](const rpc::Call&) {
    json groups = json::array();
    for (const auto& feature : ai::ai_features())
      groups.push_back({{"id", feature.id},
                        {"labelZh", feature.label_zh},
                        {"labelEn", feature.label_en},
                        {"sources", feature.sources}});
    json providers = json::array();
    for (const auto& p : ai.providers())
      providers.push_back({{"name", p.name}, {"thinkable", ai::thinkable(p.format)}});
    json config = json::object();
    for (const auto& [feature, setting] : ai.module_config())
      config[feature] = {{"provider", setting.provider}, {"thinking", setting.thinking}};
    return structured::Value(json{{"groups", groups}, {"providers", providers}, {"config", config}});
  });

  // Features are read by their known ids; others in the map are refused.
  registry.mutation("settings.setModuleConfig", Access::Staff, [&ai](const rpc::Call& call) {
    input::Input config = call.input.object("config");
    std::vector<std::pair<std::string, ai::ModuleSetting>> features;
    for (const auto& feature : ai::ai_features()) {
      // Features absent from the map are skipped, so only those sent are passed on.
      if (!config.find(feature.id)) continue;
      input::Input entry = config.object(feature.id);
      features.emplace_back(std::string(feature.id),
                            ai::ModuleSetting{entry.optional_text("provider", 64).value_or(""),
                                              entry.optional_text("thinking", 16).value_or("follow")});
    }
    // More members than matched features means at least one unknown key. A map with 3 members, of
    // which 2 are known features, gives 3 > 2 and is refused. The check runs after the loop and
    // only when config is an object.
    if (config.value().is_object() && config.value().size() > features.size())
      throw input::InputError("config names an unknown AI feature");
    ai.set_module_config(features);
    return structured::Value(json{{"ok", true}});
  });
}

// The settings the category tree keeps: order rules and direct sourcing.

namespace {

using structured::Value;

// Answers the whole rule map, keyed by rule key, with each rule's min and step. setMinOrderRule
// answers this same map after its change.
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
  // An absent member gives the fallback. A present one must lie between 0 and kMaxWindowMs and is
  // rounded to the nearest whole millisecond, so 1500.6 becomes 1501.
  auto ms = in.optional_number(name, 0, static_cast<double>(catalogue::kMaxWindowMs));
  return ms ? std::llround(*ms) : fallback;
}

}  // namespace

void add_catalogue_settings_procedures(rpc::ProcedureRegistry& registry, catalogue::CategoryTree& tree) {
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
    // Starts from the stored config, so any member left out keeps its current value. The answer is
    // the config as set.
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
