// The storefront pet's settings for the console (settings router).
#include "procedures/procedures.hpp"

namespace morvik::procedures {

using access::Access;
using nlohmann::json;

namespace {

// Input bounds: effect ids and provider keywords up to 64 characters. Holiday copy takes up to 200
// lines per language, each up to 2000 characters. The think-feed text is up to 20,000 characters.
constexpr std::size_t kIdMax = 64;
constexpr std::size_t kKeywordMax = 64;
constexpr std::size_t kLinesMax = 200;
constexpr std::size_t kLineMax = 2000;
constexpr std::size_t kThinkTextMax = 20'000;

json ok() {
  return json{{"ok", true}};
}

// The provider the pet talks through when no keyword is stored: the one the
// pet feature is assigned to, else the first usable one.
std::string default_provider(const ai::AiSettings& ai) {
  // The pet's own module assignment wins if it names a provider. Otherwise the first enabled
  // provider with at least one model is used, and failing both, a fixed name.
  for (const auto& [feature, setting] : ai.module_config())
    if (feature == "pet" && !setting.provider.empty()) return setting.provider;
  for (const auto& p : ai.providers())
    if (p.enabled && !p.models.empty()) return p.name;
  return "minimax";
}

json think_json(const pet::ThinkFeeds& feeds) {
  return {{"value", feeds.value}, {"urls", feeds.urls}, {"max", feeds.max}};
}

json report_json(const outside::feeds::FeedReport& report) {
  json items = json::array();
  for (const auto& item : report.feed.items) items.push_back({{"title", item.title}, {"link", item.link}});
  json out = {{"url", report.url}, {"ok", report.ok}, {"title", report.feed.title}, {"items", items}};
  // error is added only for a failed fetch; title and items are sent either way.
  if (!report.ok) out["error"] = report.error;
  return out;
}

}  // namespace

// All staff-only. pet and ai are held by reference and must outlive the registry, while the feed
// policy is copied into the check handler.
void add_pet_procedures(rpc::ProcedureRegistry& registry, pet::PetSettings& pet, const ai::AiSettings& ai,
                        outside::feeds::FeedPolicy feeds) {
  registry.query("settings.getPetEnabled", Access::Staff, [&pet](const rpc::Call&) {
    return structured::Value(json{{"enabled", pet.enabled()}});
  });

  registry.mutation("settings.togglePet", Access::Staff, [&pet](const rpc::Call& call) {
    auto enabled = call.input.optional_boolean("enabled");
    if (!enabled) throw input::InputError("enabled is required");
    pet.set_enabled(*enabled);
    return structured::Value(json{{"ok", true}, {"enabled", *enabled}});
  });

  registry.query("settings.getChatProvider", Access::Staff, [&pet, &ai](const rpc::Call&) {
    json providers = json::array();
    for (const auto& p : ai.providers())
      providers.push_back({{"name", p.name}, {"enabled", p.enabled}, {"hasModel", !p.models.empty()}});
    // value is the stored keyword, possibly empty; default is the provider used when it is.
    return structured::Value(
        json{{"value", pet.chat_provider()}, {"default", default_provider(ai)}, {"providers", providers}});
  });

  registry.mutation("settings.setChatProvider", Access::Staff, [&pet](const rpc::Call& call) {
    // A missing value stores the empty string, so default_provider decides again.
    pet.set_chat_provider(call.input.optional_text("value", kKeywordMax).value_or(""));
    return structured::Value(ok());
  });

  registry.query("settings.getWeatherConfig", Access::Staff, [&pet](const rpc::Call&) {
    return structured::Value(json{
        {"enabled", pet.weather_enabled()}, {"windKph", pet.wind_kph()}, {"windDefault", pet::kWindDefault}});
  });

  registry.mutation("settings.setWeatherConfig", Access::Staff, [&pet](const rpc::Call& call) {
    auto enabled = call.input.optional_boolean("enabled");
    auto wind = call.input.optional_integer("windKph", 5, 200);
    // Either member alone is enough, and each is applied on its own; the wind must be 5–200.
    if (!enabled && !wind) throw input::InputError("enabled or windKph is required");
    if (enabled) pet.set_weather_enabled(*enabled);
    if (wind) pet.set_wind_kph(static_cast<int>(*wind));
    return structured::Value(ok());
  });

  registry.query("settings.getFxConfig", Access::Staff,
                 [&pet](const rpc::Call&) { return structured::Value(pet.fx_config()); });

  registry.mutation("settings.setFxEnabled", Access::Staff, [&pet](const rpc::Call& call) {
    auto enabled = call.input.optional_boolean("enabled");
    if (!enabled) throw input::InputError("enabled is required");
    // With an id only that effect is switched; without one, the master switch is set.
    if (auto id = call.input.optional_text("id", kIdMax))
      pet.set_fx_enabled(*id, *enabled);
    else
      pet.set_fx_master(*enabled);
    return structured::Value(ok());
  });

  registry.mutation("settings.resetFx", Access::Staff, [&pet](const rpc::Call& call) {
    // "all" is the only scope accepted.
    if (call.input.text("scope", 16) != "all") throw input::InputError("scope must be \"all\"");
    pet.reset_fx();
    return structured::Value(ok());
  });

  registry.mutation("settings.setFxEffect", Access::Staff, [&pet](const rpc::Call& call) {
    // The whole input is handed to set_effect, which answers the effect it stored.
    return structured::Value(json{{"ok", true}, {"effect", pet.set_effect(call.input.value())}});
  });

  registry.mutation("settings.deleteFxEffect", Access::Staff, [&pet](const rpc::Call& call) {
    return structured::Value(json{{"reverted", pet.delete_effect(call.input.text("id", kIdMax))}});
  });

  registry.mutation("settings.setWeatherFx", Access::Staff, [&pet](const rpc::Call& call) {
    std::string condition = call.input.text("condition", 16);
    const json* def = call.input.find("def");
    std::optional<json> settings;
    // An absent or null def passes nullopt; any other JSON passes as the settings.
    if (def && !def->is_null()) settings = *def;
    return structured::Value(json{{"cleared", pet.set_weather(condition, settings)}});
  });

  registry.mutation("settings.setFxTriggers", Access::Staff, [&pet](const rpc::Call& call) {
    std::vector<std::pair<std::string, std::string>> holiday;
    if (call.input.find("holiday")) {
      const json& map = call.input.object("holiday").value();
      // A holiday member that is not an object adds nothing and raises no error.
      if (map.is_object())
        for (const auto& [key, id] : map.items()) {
          if (!id.is_string() && !id.is_null())
            throw input::InputError("holiday." + key + " must be an effect id");
          // A null effect id is passed as the empty string.
          holiday.emplace_back(key, id.is_string() ? id.get<std::string>() : "");
        }
    }
    std::vector<std::string> everyday;
    // Up to 100 effect ids, each up to 64 characters.
    if (call.input.find("everyday")) everyday = call.input.text_list("everyday", 100, kIdMax);
    return structured::Value(json{{"cleared", pet.set_triggers(holiday, everyday)}});
  });

  registry.query("settings.getHolidayCopies", Access::Staff, [&pet](const rpc::Call&) {
    return structured::Value(json{{"items", pet.holiday_copies()}});
  });

  registry.mutation("settings.setHolidayCopy", Access::Staff, [&pet](const rpc::Call& call) {
    const input::Input& in = call.input;
    // A language left out passes an empty list of lines.
    auto lines = [&in](const char* name) {
      return in.find(name) ? in.text_list(name, kLinesMax, kLineMax) : std::vector<std::string>{};
    };
    return structured::Value(
        json{{"cleared", pet.set_holiday_copy(in.text("key", 32), lines("zh"), lines("en"))}});
  });

  registry.query("settings.getPetThinkRss", Access::Staff,
                 [&pet](const rpc::Call&) { return structured::Value(think_json(pet.think_feeds())); });

  registry.mutation("settings.setPetThinkRss", Access::Staff, [&pet](const rpc::Call& call) {
    // The answer is the feeds as stored after the change, in the same shape as getPetThinkRss.
    return structured::Value(
        think_json(pet.set_think_feeds(call.input.optional_text("value", kThinkTextMax).value_or(""))));
  });

  // Fetches each stored feed once, so staff see what the pet would read; a
  // broken feed is reported beside the others.
  registry.mutation("settings.checkPetThinkRss", Access::Staff, [&pet, feeds](const rpc::Call&) {
    json reports = json::array();
    // Feeds are fetched one after another in stored order, each with the same policy.
    for (const std::string& url : pet.think_feeds().urls)
      reports.push_back(report_json(outside::feeds::fetch_feed(url, feeds)));
    return structured::Value(json{{"feeds", reports}});
  });
}

}  // namespace morvik::procedures
