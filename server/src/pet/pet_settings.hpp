// The storefront pet's settings, kept as settings under rave_ keys and
// holiday_copy: the master switch, the chat provider keyword, the weather
// system, the celebration effects (overrides of the front end's built-ins and
// custom effects), the weather particles, the holiday triggers, holiday texts
// and the idle-thought feeds. Effect and weather records are checked and
// clamped whole before anything is written; a refusal stores nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/settings_store.hpp"

namespace morvik::pet {

namespace key {
inline constexpr const char* kPetEnabled = "rave_pet_enabled";
inline constexpr const char* kChatProvider = "rave_chat_provider";
inline constexpr const char* kWeatherEnabled = "rave_weather_enabled";
inline constexpr const char* kWindKph = "rave_weather_wind_kph";
inline constexpr const char* kFxEnabled = "rave_fx_enabled";
inline constexpr const char* kFxEffects = "rave_fx_effects";
inline constexpr const char* kFxDisabled = "rave_fx_disabled";
inline constexpr const char* kFxWeather = "rave_fx_weather";
inline constexpr const char* kFxTriggers = "rave_fx_triggers";
inline constexpr const char* kHolidayCopy = "holiday_copy";
inline constexpr const char* kThinkRss = "rave_think_rss";
inline constexpr const char* kThinkRssMax = "rave_think_rss_max";
}  // namespace key

inline constexpr int kWindDefault = 35;
inline constexpr int kThinkRssDefaultMax = 3;
inline constexpr std::size_t kHolidayLinesMax = 12;

// The holiday keys the console knows, in its order.
const std::vector<std::string_view>& holiday_keys();
// The ids of the front end's built-in effects.
const std::vector<std::string_view>& builtin_effect_ids();

struct ThinkFeeds {
  std::string value;
  std::vector<std::string> urls;
  int max = kThinkRssDefaultMax;
};

// Throw shop::Refusal (invalid) with a message for staff.
nlohmann::json checked_effect(const nlohmann::json& effect);
nlohmann::json checked_weather(std::string_view condition, const nlohmann::json& def);

class PetSettings {
 public:
  explicit PetSettings(store::SettingsStore& settings) : settings_(settings) {}

  bool enabled() const;
  void set_enabled(bool on);

  std::string chat_provider() const;
  void set_chat_provider(std::string_view keyword);

  bool weather_enabled() const;
  int wind_kph() const;
  void set_weather_enabled(bool on);
  void set_wind_kph(int kph);

  // master, effects (stored records), disabled, weather (stored presets), triggers.
  nlohmann::json fx_config() const;
  void set_fx_master(bool on);
  void set_fx_enabled(std::string_view id, bool on);
  void reset_fx();
  nlohmann::json set_effect(const nlohmann::json& effect);
  // True when the id was a built-in one, which now plays as shipped.
  bool delete_effect(std::string_view id);
  // None resets the condition; true when it is back to the built-in.
  bool set_weather(std::string_view condition, const std::optional<nlohmann::json>& def);
  // True when both are empty (the built-in mapping applies).
  bool set_triggers(const std::vector<std::pair<std::string, std::string>>& holiday,
                    const std::vector<std::string>& everyday);

  nlohmann::json holiday_copies() const;
  // True when both lists are empty (the built-in lines apply).
  bool set_holiday_copy(std::string_view holiday, const std::vector<std::string>& zh,
                        const std::vector<std::string>& en);

  ThinkFeeds think_feeds() const;
  ThinkFeeds set_think_feeds(std::string_view text);

 private:
  nlohmann::json list_of(const char* key) const;
  store::SettingsStore& settings_;
};

}  // namespace morvik::pet
