// The console's settings: the grouping of stored keys, the shop-wide
// switches as buyers see them, the settings editor and the proxy pool, over
// the real service with a staff member's admin token.
#include <gtest/gtest.h>

#include "ai/ai_gateway.hpp"
#include "harness/service_under_test.hpp"
#include "mail/mail_transport.hpp"
#include "settings/setting_groups.hpp"
#include "staff/staff_service.hpp"
#include "store/secret_store.hpp"

namespace morvik {
namespace {

using nlohmann::json;
using structured::Value;

TEST(SettingGroups, KeysLandInTheirCards) {
  const std::pair<const char*, const char*> cases[] = {
      {"admin_email", "general"},
      {"  audit_mode ", "general"},
      {"customer_service_enabled", "feature_flags"},
      {"github_token", "external_api"},
      {"resend_api_from", "email"},
      {"collection_wallet_trc20", "wallet"},
      {"exchange_rate_source", "external_api"},
      {"proxy_enabled", "proxy"},
      {"playwright_headless", "accs_login"},
      {"accs_restock_interval", "accs_restock"},
      {"accs_low_balance_usd", "accs_health"},
      {"accs_foo", "accs_sync"},
      {"buyaccs_base", "buyaccs"},
      {"direct_buy", "feature_flags"},
      {"llm:summary", "support"},
      {"ai_auto_handoff", "support"},
      {"holiday_copy", "pet"},
      {"rave_pet_enabled", "feature_flags"},
      {"rave_weather", "pet"},
      {"exchangeRate", "other"},
      {"", "other"},
  };
  for (const auto& [key, group] : cases) EXPECT_EQ(settings::group_of(key), group) << key;
}

class SettingsService : public ::testing::Test {
 protected:
  SettingsService() { sut_.sign_in_staff("boss@example.com"); }

  json query(const std::string& path, const Value& input = Value::object()) {
    return sut_.query(path, input);
  }
  json mutation(const std::string& path, const Value& input) { return sut_.mutation(path, input); }
  json data(const json& reply) {
    EXPECT_TRUE(reply.contains("data")) << reply.dump();
    return reply.value("data", json());
  }
  std::string error(const json& reply) {
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    return reply.contains("error") ? reply["error"].value("message", "") : "";
  }
  json runtime_config() { return client_.get(sut_.url("/api/public/runtime-config")).json(); }
  json rows() {
    json by_key = json::object();
    json all = data(query("settings.getAll"));
    for (const json& row : all["rows"]) by_key[row["key"].get<std::string>()] = row["value"];
    return by_key;
  }

  test::ServiceUnderTest sut_;
  test::HttpClient client_;
};

TEST_F(SettingsService, SwitchesReachBuyersAtOnce) {
  json overview = data(query("settings.getAll"));
  EXPECT_EQ(overview["auditMode"], false);
  EXPECT_EQ(overview["agentEnabled"], false);
  EXPECT_EQ(overview["customerServiceEnabled"], true);
  EXPECT_EQ(overview["adsEnabled"], true);

  data(mutation("settings.toggleAudit", Value::object({{"enabled", true}})));
  data(mutation("settings.toggleCustomerService", Value::object({{"enabled", false}})));
  data(mutation("settings.toggleAdsHome", Value::object({{"enabled", false}})));
  json config = runtime_config();
  EXPECT_EQ(config["auditMode"], true);
  EXPECT_EQ(config["customerServiceEnabled"], false);
  EXPECT_EQ(config["adsHomeEnabled"], false);
  EXPECT_EQ(config["adsDetailEnabled"], true);
  EXPECT_EQ(data(sut_.query("unifiedProducts.baseProducts", Value::object()))["auditMode"], true);

  // The master switch closes every slot; the slots keep their own setting.
  data(mutation("settings.toggleAdsEnabled", Value::object({{"enabled", false}})));
  EXPECT_EQ(runtime_config()["adsDetailEnabled"], false);
  data(mutation("settings.toggleAdsEnabled", Value::object({{"enabled", true}})));
  EXPECT_EQ(runtime_config()["adsDetailEnabled"], true);

  overview = data(query("settings.getAll"));
  EXPECT_EQ(overview["auditMode"], true);
  EXPECT_EQ(overview["adsHomeEnabled"], false);
  EXPECT_EQ(rows()["audit_mode"], "true");

  EXPECT_NE(error(mutation("settings.toggleAudit", Value::object())), "");
  EXPECT_NE(error(mutation("settings.toggleAudit", Value::object({{"enabled", "yes"}}))), "");
}

TEST_F(SettingsService, TheEditorKeepsValuesAsTypedAndRefusesBadKeys) {
  data(mutation("settings.set", Value::object({{"key", " resend_from "}, {"value", "shop@example.com"}})));
  data(mutation("settings.set", Value::object({{"key", "accs_sync_limit"}, {"value", "12"}})));
  data(mutation("settings.set", Value::object({{"key", "support_hours"}, {"value", R"({"from": 9})"}})));
  data(mutation("settings.set", Value::object({{"key", "empty_note"}, {"value", ""}})));
  json by_key = rows();
  EXPECT_EQ(by_key["resend_from"], "shop@example.com");
  EXPECT_EQ(by_key["accs_sync_limit"], "12");
  EXPECT_EQ(by_key["support_hours"], R"({"from":9})");
  EXPECT_EQ(by_key["empty_note"], "");

  // A typed switch is the switch.
  data(mutation("settings.set", Value::object({{"key", "customer_service_enabled"}, {"value", "false"}})));
  EXPECT_EQ(runtime_config()["customerServiceEnabled"], false);

  data(mutation("settings.delete", Value::object({{"key", "accs_sync_limit"}})));
  EXPECT_FALSE(rows().contains("accs_sync_limit"));

  const std::pair<const char*, Value> refused[] = {
      {"settings.set", Value::object({{"key", "   "}, {"value", "x"}})},
      {"settings.set", Value::object({{"value", "x"}})},
      {"settings.set", Value::object({{"key", "a\nb"}, {"value", "x"}})},
      {"settings.set", Value::object({{"key", "settings_card_layout"}, {"value", "[]"}})},
      {"settings.set", Value::object({{"key", std::string(129, 'k')}, {"value", "x"}})},
      {"settings.delete", Value::object({{"key", "accs_sync_limit"}})},
  };
  for (const auto& [path, input] : refused) EXPECT_NE(error(mutation(path, input)), "") << input.to_json();
  // One deleted, the switch added, nothing refused stored.
  EXPECT_EQ(rows().size(), by_key.size());
}

TEST_F(SettingsService, TheCardLayoutIsSavedAsGiven) {
  data(mutation("settings.setCardLayout",
                Value(json{{"cards",
                            {{{"group", "email"}, {"keys", {"resend_from", " ", "admin_email"}}},
                             {{"group", "sales"}, {"keys", json::array()}},
                             {{"group", "my own"}, {"keys", {"admin_email"}}}}}})));
  json layout = data(query("settings.getAll"))["cardLayout"];
  EXPECT_EQ(layout, json::parse(R"([{"group":"email","keys":["resend_from","admin_email"]},
                                    {"group":"my own","keys":["admin_email"]}])"));
  EXPECT_FALSE(rows().contains("settings_card_layout"));
  EXPECT_NE(error(mutation("settings.setCardLayout", Value(json{{"cards", {{{"keys", {"a"}}}}}}))), "");
}

TEST_F(SettingsService, TheProxyPoolIsCheckedAndItsPasswordsNeverShown) {
  auto config = [](json pool, int max_failures = 1, int cooldown = 600000, int retries = 5) {
    return Value(json{{"enabled", true},
                      {"pool", std::move(pool)},
                      {"cooldownMs", cooldown},
                      {"maxFailures", max_failures},
                      {"cf1106MaxRetries", retries},
                      {"scopes", {{"pet", true}, {"buyaccs", false}}}});
  };
  data(mutation("settings.setProxyConfig",
                config({"socks5://ann:s3cret@proxy.example.com:1080", " http://10.0.0.2:3128 ", ""})));
  json stored = data(query("settings.getProxyConfig"));
  EXPECT_EQ(stored["pool"], json({"socks5://ann:******@proxy.example.com:1080", "http://10.0.0.2:3128"}));
  EXPECT_EQ(stored["enabled"], true);
  EXPECT_EQ(stored["scopes"]["pet"], true);
  EXPECT_EQ(stored["scopes"]["buyaccs"], false);
  EXPECT_EQ(stored["scopes"]["accsmarket"], true);
  EXPECT_EQ(query("settings.getAll").dump().find("s3cret"), std::string::npos);

  // Sent back masked, the stored password stays; a new one replaces it.
  data(mutation("settings.setProxyConfig", config(stored["pool"], 3)));
  EXPECT_EQ(*sut_.service().secrets().get("proxy_pool"),
            R"(["socks5://ann:s3cret@proxy.example.com:1080","http://10.0.0.2:3128"])");
  EXPECT_EQ(data(query("settings.getProxyConfig"))["maxFailures"], 3);

  const std::pair<const char*, Value> refused[] = {
      {"max failures 51", config(json::array(), 51)},
      {"max failures 0", config(json::array(), 0)},
      {"cool-down -1", config(json::array(), 1, -1)},
      {"retries -2", config(json::array(), 1, 600000, -2)},
      {"no scheme", config({"proxy.example.com:8080"})},
      {"ftp", config({"ftp://proxy.example.com:21"})},
      {"no port", config({"http://proxy.example.com"})},
      {"port 70000", config({"http://proxy.example.com:70000"})},
      {"blank in host", config({"http://proxy example.com:80"})},
      {"mask for another host", config({"socks5://ann:******@other.example.com:1080"})},
  };
  for (const auto& [name, input] : refused) {
    std::string message = error(mutation("settings.setProxyConfig", input));
    EXPECT_NE(message, "") << name;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << name;
  }
  EXPECT_EQ(data(query("settings.getProxyConfig"))["maxFailures"], 3);

  EXPECT_EQ(
      client_.fetch(sut_.url("/api/admin/proxy/invalidate"), {"POST", "", {sut_.authorization()}}).status,
      200);
}

TEST_F(SettingsService, ProvidersKeepTheirKeysSecretAndDriveTheGateway) {
  json before = data(query("settings.getProviders"));
  ASSERT_EQ(before.size(), 2u);  // the sandbox's own
  EXPECT_EQ(before.dump().find("apiKey\":\""), std::string::npos);

  Value fields = Value(json{{"name", "Backup"},
                            {"baseURL", "https://models.example.com/v1"},
                            {"models", {"m-1", " m-2 ", ""}},
                            {"format", "anthropic"},
                            {"currency", "$"},
                            {"priority", 9},
                            {"enabled", true},
                            {"maxFailures", 5},
                            {"cooldownSeconds", 30},
                            {"apiKey", "sk-very-secret-key"}});
  std::int64_t id = data(mutation("settings.addProvider", fields))["id"];
  json added = data(query("settings.getProviders")).back();
  EXPECT_EQ(added["name"], "Backup");
  EXPECT_EQ(added["models"], json({"m-1", "m-2"}));
  EXPECT_EQ(added["apiKeyLength"], 18);
  EXPECT_EQ(added["hasApiKey"], true);
  EXPECT_EQ(query("settings.getProviders").dump().find("sk-very-secret-key"), std::string::npos);
  EXPECT_EQ(*sut_.service().ai().store().api_key(id), "sk-very-secret-key");

  // Editing without a key keeps it; the check box alone switches it off.
  json edit = fields.to_json();
  edit.erase("apiKey");
  edit["id"] = id;
  edit["name"] = "Backup 2";
  data(mutation("settings.updateProvider", Value(edit)));
  EXPECT_EQ(*sut_.service().ai().store().api_key(id), "sk-very-secret-key");
  data(mutation("settings.updateProvider", Value(json{{"id", id}, {"enabled", false}})));
  EXPECT_EQ(sut_.service().ai().store().provider(id)->enabled, false);
  EXPECT_EQ(sut_.service().ai().store().provider(id)->name, "Backup 2");

  // Dragged first: priorities renumbered, the gateway tries it first.
  json order = json::array();
  int position = 1;
  order.push_back({{"id", id}, {"priority", position++}});
  for (const json& p : before) order.push_back({{"id", p["id"]}, {"priority", position++}});
  data(mutation("settings.reorderProviders", Value(json{{"items", order}})));
  EXPECT_EQ(data(query("settings.getProviders"))[0]["id"], id);

  json without_key = fields.to_json();
  without_key.erase("apiKey");
  without_key["name"] = "Other";
  json duplicate = fields.to_json();
  duplicate["name"] = "Backup 2";
  json bad_url = fields.to_json();
  bad_url["baseURL"] = "ftp://x";
  json bad_currency = fields.to_json();
  bad_currency["currency"] = "€";
  json no_models = fields.to_json();
  no_models["models"] = json::array();
  const std::pair<const char*, json> refused[] = {
      {"settings.addProvider", without_key},
      {"settings.addProvider", duplicate},
      {"settings.addProvider", bad_url},
      {"settings.addProvider", bad_currency},
      {"settings.addProvider", no_models},
      {"settings.updateProvider", {{"id", 9999}, {"enabled", true}}},
      {"settings.deleteProvider", {{"id", 9999}}},
      {"settings.reorderProviders", {{"items", {{{"id", 9999}, {"priority", 1}}}}}},
  };
  for (const auto& [path, input] : refused) EXPECT_NE(error(mutation(path, Value(input))), "") << input;
  EXPECT_EQ(data(query("settings.getProviders")).size(), 3u);

  data(mutation("settings.deleteProvider", Value(json{{"id", id}})));
  EXPECT_EQ(data(query("settings.getProviders")).size(), 2u);
}

TEST_F(SettingsService, ModuleAssignmentNamesProvidersAndThinking) {
  json module = data(query("settings.getModuleConfig"));
  ASSERT_FALSE(module["groups"].empty());
  EXPECT_EQ(module["config"]["translate"], json({{"provider", ""}, {"thinking", "follow"}}));
  std::string anthropic, openai;
  for (const json& p : module["providers"]) (p["thinkable"] ? anthropic : openai) = p["name"];
  ASSERT_FALSE(anthropic.empty());
  ASSERT_FALSE(openai.empty());

  data(mutation("settings.setModuleConfig",
                Value(json{{"config",
                            {{"translate", {{"provider", anthropic}, {"thinking", "on"}}},
                             {"support", {{"provider", ""}, {"thinking", "off"}}}}}})));
  module = data(query("settings.getModuleConfig"));
  EXPECT_EQ(module["config"]["translate"], json({{"provider", anthropic}, {"thinking", "on"}}));
  EXPECT_EQ(module["config"]["support"], json({{"provider", ""}, {"thinking", "off"}}));

  // A translation source's call goes to the assigned provider.
  ai::AiRequest request;
  request.feature = "title_translate";
  request.messages = {{"user", "Hello"}};
  request.max_tokens = 4096;
  ai::AiAnswer answer = sut_.service().ai().complete(request);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.provider, anthropic);

  const json refused[] = {
      {{"config", {{"nonsense", {{"provider", ""}}}}}},
      {{"config", {{"translate", {{"provider", "Nobody"}}}}}},
      {{"config", {{"translate", {{"thinking", "maybe"}}}}}},
  };
  for (const json& input : refused) EXPECT_NE(error(mutation("settings.setModuleConfig", Value(input))), "");
  EXPECT_EQ(data(query("settings.getModuleConfig"))["config"]["translate"]["thinking"], "on");
}

TEST_F(SettingsService, PromptsAreEditedPerLocaleAndReset) {
  auto support = [&] {
    for (const json& p : data(query("prompts.listPrompts")))
      if (p["feature"] == "support") return p;
    return json();
  };
  json original = support();
  ASSERT_TRUE(original.is_object());
  EXPECT_EQ(original["isDefault"], true);

  data(mutation("prompts.setPrompt",
                Value(json{{"feature", "support"}, {"locale", "en"}, {"content", "Be brief."}})));
  json edited = support();
  EXPECT_EQ(edited["contentEn"], "Be brief.");
  EXPECT_EQ(edited["isDefaultEn"], false);
  EXPECT_EQ(edited["content"], original["content"]);
  EXPECT_EQ(edited["isDefault"], true);

  const json refused[] = {
      {{"feature", "support"}, {"locale", "en"}, {"content", "   "}},
      {{"feature", "support"}, {"locale", "fr"}, {"content", "x"}},
      {{"feature", "nonsense"}, {"locale", "zh"}, {"content", "x"}},
  };
  for (const json& input : refused) EXPECT_NE(error(mutation("prompts.setPrompt", Value(input))), "");

  data(mutation("prompts.resetPrompt", Value(json{{"feature", "support"}, {"locale", "en"}})));
  EXPECT_EQ(support(), original);
}

TEST_F(SettingsService, UsageIsSummedPerShanghaiDayAndCurrency) {
  // 2025-03-01 23:30 and 2025-03-02 00:30 in Shanghai are both 2025-03-01 in UTC.
  const std::int64_t late = 1'740'843'000'000, early = late + 3'600'000;
  auto& store = sut_.service().ai().store();
  auto record = [&](std::int64_t at, const char* source, const char* currency, double cost, int status) {
    ai::UsageRecord r;
    r.run_id = source;
    r.source = source;
    r.provider = "p";
    r.model = "m";
    r.currency = currency;
    r.created_at = at;
    r.source_country = "CN";
    r.id = store.begin_usage(r);
    r.status = status;
    r.input_tokens = 100;
    r.output_tokens = 10;
    r.cache_read_tokens = 40;
    r.cost = cost;
    store.finish_usage(r);
  };
  record(late, "support", "$", 0.5, ai::usage_status::success);
  record(early, "support", "¥", 2.0, ai::usage_status::success);
  record(early, "keywords", "¥", 1.0, ai::usage_status::error);

  json first = data(query("settings.getUsageDay", Value::object({{"date", "2025-03-01"}})));
  EXPECT_EQ(first["totalCalls"], 1);
  EXPECT_EQ(first["totalTokens"], 110);
  json second = data(query("settings.getUsageDay", Value::object({{"date", "2025-03-02"}})));
  EXPECT_EQ(second["totalCalls"], 2);
  EXPECT_EQ(second["successCalls"], 1);
  EXPECT_EQ(second["cacheReadTokens"], 80);
  EXPECT_EQ(second["costByCurrency"], json::parse(R"([{"currency":"¥","cost":3.0}])"));

  json month = data(query("settings.getUsageCalendarSummary", Value::object({{"year", 2025}, {"month", 3}})));
  EXPECT_EQ(month["days"], json::parse(R"([{"date":"2025-03-01","totalCalls":1},
                                           {"date":"2025-03-02","totalCalls":2}])"));

  json stats = data(query("settings.getUsageStats"));
  EXPECT_EQ(stats["totalCalls"], 3);
  EXPECT_EQ(stats["totalTokens"], 330);
  json by_currency = json::object();
  for (const json& c : stats["costByCurrency"])
    by_currency[c["currency"].get<std::string>()] = c["totalCost"];
  EXPECT_EQ(by_currency, json::parse(R"({"$":0.5,"¥":3.0})"));
  EXPECT_EQ(stats["sourceBreakdown"][0]["source"], "support");
  EXPECT_EQ(stats["sourceBreakdown"][0]["calls"], 2);

  json page = data(query("settings.getUsageHistory", Value::object({{"page", 0}, {"limit", 2}})));
  EXPECT_EQ(page["total"], 3);
  ASSERT_EQ(page["logs"].size(), 2u);
  EXPECT_EQ(page["logs"][0]["source"], "keywords");
  EXPECT_NE(error(query("settings.getUsageDay", Value::object({{"date", "2025-13-01"}}))), "");
  EXPECT_NE(error(query("settings.getUsageLogDetail", Value::object({{"id", 999}}))), "");
}

}  // namespace
}  // namespace morvik
