/*
 * Validates and stores the pet's settings: on/off switches, the chat provider keyword, wind speed,
 * custom effects, weather overlays, holiday triggers, holiday lines and the feed list the pet
 * thinks from. Reads go through list_of and typed getters that skip whatever does not fit, so a
 * hand-edited setting does not break a reader. Writes pass through the checked_* helpers, which
 * throw InputError naming the offending field, and then store the whole rebuilt list or object
 * under its key. Several setters remove the key instead of storing an empty value, so the reader's
 * defaults apply again.
 */
#include "pet/pet_settings.hpp"

#include <algorithm>
#include <cmath>
#include <regex>

#include "outside/feeds/feed_client.hpp"
#include "shop/refusal.hpp"
#include "util/text.hpp"

namespace morvik::pet {

namespace {

using nlohmann::json;
// Every refusal here is of a record that breaks a rule.
struct InputError : shop::Refusal {
  explicit InputError(const std::string& message) : shop::Refusal(shop::Reason::invalid, message) {}
};

constexpr std::string_view kShapes[] = {"circle",  "heart", "star",    "snow", "flower",
                                        "diamond", "ring",  "sparkle", "moon"};
constexpr std::string_view kEmitters[] = {"radial", "fall", "pet", "streaks", "anchor"};
constexpr std::string_view kConditions[] = {"clear", "clouds", "fog", "rain", "snow", "thunder", "wind"};
constexpr std::string_view kSprites[] = {
    "moon",       "mooncake",    "rabbit",    "lantern",   "fu",          "hongbao",      "zongzi",
    "dragonboat", "pumpkin",     "ghost",     "rose",      "tangyuan",    "balloon",      "bat",
    "tree",       "gift",        "bell",      "flag",      "champagne",   "jester",       "gear",
    "hammer",     "firecracker", "couplet",   "knot",      "flowerbunch", "magpiebridge", "hardhat",
    "pinwheel",   "teddybear",   "lollipop",  "mugwort",   "witchhat",    "spider",       "reindeer",
    "santa",      "stocking",    "ingot",     "lion",      "dumpling",    "sachet",       "dove",
    "candy",      "skull",       "snowman",   "candycane", "chocolate",   "ring",         "lipstick",
    "clock",      "partypopper", "blocks",    "wrench",    "partyhat",    "santahat",     "umbrella",
    "scarf",      "sunglasses",  "firework",  "dragon",    "fish",        "perfume",      "highheel",
    "magpie",     "osmanthus",   "bananapeel"};
// Every emitter parameter; pairs are [min, max] ranges of the anchor emitter.
constexpr std::string_view kNumberOpts[] = {"spMin", "spMax", "g",     "lifeMin", "lifeMax", "szMin",
                                            "szMax", "rot",   "vyMin", "vyMax",   "faMin",   "faMax",
                                            "ffMin", "ffMax", "sx",    "sy",      "vx",      "life"};
constexpr std::string_view kPairOpts[] = {"posXFrac", "posYFrac", "vxRange", "vyRange"};

constexpr int kCountMax = 400;
constexpr std::size_t kLayersMax = 24;
constexpr std::size_t kColoursMax = 16;
constexpr std::size_t kNameMax = 80;
// Emitter parameters beyond ±10 000 are clamped, not refused; only a value of the wrong type is
// refused.
constexpr double kOptLimit = 10'000;
constexpr std::size_t kEffectsMax = 200;
constexpr std::size_t kLineMax = 500;
constexpr std::size_t kThinkTextMax = 20'000;

template <std::size_t N>
bool one_of(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool is_effect_id(std::string_view id) {
  // The pattern is compiled once, on first use. regex_match requires the whole id to match, so "a
  // b", the empty id and a 41-character id all fail.
  static const std::regex kId("[A-Za-z0-9_-]{1,40}");
  return std::regex_match(id.begin(), id.end(), kId);
}

double clamp(double value, double lo, double hi) {
  return std::min(hi, std::max(lo, value));
}

// A number within [lo, hi]; what is not a number counts as `missing`.
double clamped(const json* value, double lo, double hi, double missing) {
  // Null, a non-number, NaN and infinities all yield `missing`. So clamped(nullptr, 0, 1, 1) is 1,
  // and 1.7 is clamped to 1.
  if (!value || !value->is_number()) return missing;
  double v = value->get<double>();
  return std::isfinite(v) ? clamp(v, lo, hi) : missing;
}

const json* member(const json& object, const char* name) {
  auto it = object.find(name);
  // An explicit null is treated like an absent member, so {"name": null} reads as no name at all.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text_member(const json& object, const char* name, std::size_t max) {
  const json* value = member(object, name);
  if (!value) return "";
  if (!value->is_string()) throw InputError(std::string(name) + " must be text");
  // The text is trimmed before the length check, so surrounding spaces do not count against `max`;
  // an absent or null member gives "".
  std::string text(util::trim(value->get<std::string>()));
  if (text.size() > max) throw InputError(std::string(name) + " is too long");
  return text;
}

// Colours are red, green and blue fractions; an unreadable part counts as 1 (white).
json checked_palette(const json* palette) {
  json out = json::array();
  if (!palette) return out;
  if (!palette->is_array() || palette->size() > kColoursMax)
    throw InputError("a palette is a list of at most 16 colours");
  for (const json& colour : *palette) {
    if (!colour.is_array() || colour.size() != 3) throw InputError("a colour is three fractions");
    // Each part is clamped to [0, 1], and a non-number becomes 1: [0.5, 2, "x"] is stored as [0.5,
    // 1, 1].
    out.push_back({clamped(&colour[0], 0, 1, 1), clamped(&colour[1], 0, 1, 1), clamped(&colour[2], 0, 1, 1)});
  }
  return out;
}

json checked_opts(const json* opts) {
  json out = json::object();
  if (!opts) return out;
  if (!opts->is_object()) throw InputError("opts must be an object");
  // Each parameter is checked by its name. tw must be a boolean, listed numbers are clamped, and
  // pair options must be two numbers. Any other name refuses the whole layer, so a misspelt
  // parameter is not stored silently.
  for (const auto& [name, value] : opts->items()) {
    if (name == "tw") {
      if (!value.is_boolean()) throw InputError("opts.tw must be true or false");
      out[name] = value;
    } else if (one_of(kNumberOpts, name)) {
      if (!value.is_number()) throw InputError("opts." + name + " must be a number");
      // 12 000 is stored as 10 000 and -20 000 as -10 000; a non-finite number becomes 0.
      out[name] = clamped(&value, -kOptLimit, kOptLimit, 0);
    } else if (one_of(kPairOpts, name)) {
      if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        throw InputError("opts." + name + " must be two numbers");
      out[name] = {clamped(&value[0], -kOptLimit, kOptLimit, 0),
                   clamped(&value[1], -kOptLimit, kOptLimit, 0)};
    } else {
      throw InputError("unknown emitter parameter " + name);
    }
  }
  return out;
}

json checked_layer(const json& layer, std::size_t index) {
  // Layers are numbered from 1. The catch below prefixes this to every refusal raised inside the
  // layer, giving for example "layer 2: unknown shape \"cube\"".
  std::string where = "layer " + std::to_string(index + 1) + ": ";
  if (!layer.is_object()) throw InputError(where + "not an object");
  try {
    // Emitter and shape are required: an absent one reads as "", which is in neither list, so it
    // is refused as unknown.
    std::string emitter = text_member(layer, "emitter", 16);
    if (!one_of(kEmitters, emitter)) throw InputError("unknown emitter \"" + emitter + "\"");
    std::string shape = text_member(layer, "shape", 16);
    if (!one_of(kShapes, shape)) throw InputError("unknown shape \"" + shape + "\"");
    const json* count = member(layer, "count");
    if (!count || !count->is_number() || !std::isfinite(count->get<double>()))
      throw InputError("count must be a number");
    // A count far beyond the range is a wrong record, not a slip of the hand.
    if (count->get<double>() > kCountMax) throw InputError("count must be 0 to 400 particles");
    json out = {{"emitter", emitter},
                {"count", std::lround(clamped(count, 0, kCountMax, 0))},
                {"shape", shape},
                {"palette", checked_palette(member(layer, "palette"))}};
    std::string sprite = text_member(layer, "sprite", 32);
    if (!sprite.empty()) {
      if (!one_of(kSprites, sprite)) throw InputError("unknown sprite \"" + sprite + "\"");
      out["sprite"] = sprite;
    }
    // A delay is kept only when present: it is clamped to 0–5 seconds, and a non-number becomes 0.
    if (const json* delay = member(layer, "delay")) out["delay"] = clamped(delay, 0, 5, 0);
    json opts = checked_opts(member(layer, "opts"));
    // Empty opts are omitted, so a layer without parameters has no opts member at all.
    if (!opts.empty()) out["opts"] = opts;
    return out;
  } catch (const InputError& e) {
    throw InputError(where + e.what());
  }
}

json checked_band(const json* band) {
  // Bands are never refused. A missing or non-object band reads as all zeros, and each member is
  // clamped on its own: an alpha of 3 becomes 1.
  json b = band && band->is_object() ? *band : json::object();
  return {{"count", clamped(member(b, "count"), 0, 400, 0)},
          {"szMin", clamped(member(b, "szMin"), 0, 256, 0)},
          {"szMax", clamped(member(b, "szMax"), 0, 256, 0)},
          {"alpha", clamped(member(b, "alpha"), 0, 1, 0)}};
}

constexpr double kIntervalMax = 3600;
constexpr double kCooldownMax = 86'400;

}  // namespace

const std::vector<std::string_view>& holiday_keys() {
  static const std::vector<std::string_view> keys = {
      "newyear",  "spring", "lantern", "valentine", "women",    "aprilfool", "labor",        "love520",
      "children", "duanwu", "qixi",    "midautumn", "national", "halloween", "christmaseve", "christmas"};
  return keys;
}

const std::vector<std::string_view>& builtin_effect_ids() {
  static const std::vector<std::string_view> ids = {
      "fireworks",    "confetti",   "snow",        "bouquet",        "hearts",      "lanterns",
      "shootingStar", "fxNewYear",  "fxSpring",    "fxLantern",      "fxValentine", "fxWomen",
      "fxAprilFool",  "fxLabor",    "fxLove520",   "fxChildren",     "fxDuanwu",    "fxQixi",
      "fxMidAutumn",  "fxNational", "fxHalloween", "fxChristmasEve", "fxChristmas"};
  return ids;
}

json checked_effect(const json& effect) {
  if (!effect.is_object()) throw InputError("an effect is an object");
  // The id is read with a 64-character cap, and the regex then narrows it to 1 to 40 allowed
  // characters, so a missing id is refused here.
  std::string id = text_member(effect, "id", 64);
  if (!is_effect_id(id)) throw InputError("effect id must be letters, digits, _ and -, 1 to 40 characters");
  json out = {{"id", id}};
  if (const json* name = member(effect, "name")) {
    if (!name->is_object()) throw InputError("name must be an object of zh and en");
    // Both languages default to "" when absent; a name that is present but not an object refuses
    // the effect.
    out["name"] = {{"zh", text_member(*name, "zh", kNameMax)}, {"en", text_member(*name, "en", kNameMax)}};
  } else {
    out["name"] = {{"zh", ""}, {"en", ""}};
  }
  if (const json* multi = member(effect, "multiShot")) {
    if (!multi->is_boolean()) throw InputError("multiShot must be true or false");
    // Only true is stored; false is dropped, so the stored effect lacks multiShot exactly when it
    // is off.
    if (multi->get<bool>()) out["multiShot"] = true;
  }
  const json* layers = member(effect, "layers");
  if (!layers || !layers->is_array() || layers->empty() || layers->size() > kLayersMax)
    throw InputError("an effect has 1 to 24 layers");
  out["layers"] = json::array();
  // Layers are checked in order, and the first bad one refuses the whole effect, so nothing
  // partial is returned.
  for (std::size_t i = 0; i < layers->size(); ++i) out["layers"].push_back(checked_layer((*layers)[i], i));
  return out;
}

json checked_weather(std::string_view condition, const json& def) {
  if (!one_of(kConditions, condition))
    throw InputError("unknown weather condition \"" + std::string(condition) + "\"");
  if (!def.is_object()) throw InputError("weather settings are an object");
  json out = {{"condition", condition},
              {"palette", checked_palette(member(def, "palette"))},
              {"interval", clamped(member(def, "interval"), 0.01, kIntervalMax, 0.01)},
              {"ambient", checked_band(member(def, "ambient"))},
              {"transition", checked_band(member(def, "transition"))}};
  if (condition == "thunder") {
    // A flash is kept only for thunder and only when it is an object; under any other condition it
    // is dropped without a refusal.
    if (const json* flash = member(def, "flash"); flash && flash->is_object()) {
      double lo = clamped(member(*flash, "cooldownMin"), 0, kCooldownMax, 0);
      double hi = clamped(member(*flash, "cooldownMax"), 0, kCooldownMax, 0);
      out["flash"] = {{"ambient", checked_band(member(*flash, "ambient"))},
                      {"transition", checked_band(member(*flash, "transition"))},
                      {"cooldownMin", lo},
                      {"cooldownMax", std::max(lo, hi)},
                      {"palette", checked_palette(member(*flash, "palette"))}};
    }
  }
  return out;
}

json PetSettings::list_of(const char* key) const {
  auto value = settings_.get(key);
  json out = json::array();
  // The settings editor can write anything under these keys; read what fits.
  if (value && value->is_array())
    for (const json& item : *value)
      if (item.is_object() || item.is_string()) out.push_back(item);
  return out;
}

bool PetSettings::enabled() const {
  return settings_.get_bool(key::kPetEnabled, false);
}
void PetSettings::set_enabled(bool on) {
  settings_.put(key::kPetEnabled, on);
}

std::string PetSettings::chat_provider() const {
  auto value = settings_.get(key::kChatProvider);
  // An unset or non-text value reads as "".
  return value && value->is_string() ? value->get<std::string>() : "";
}
void PetSettings::set_chat_provider(std::string_view keyword) {
  // The keyword is trimmed and lowercased, so " Foo " is stored as "foo"; a blank keyword removes
  // the key and leaves the provider unset.
  std::string lower(util::trim(keyword));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.empty())
    settings_.remove(key::kChatProvider);
  else
    settings_.put(key::kChatProvider, lower);
}

bool PetSettings::weather_enabled() const {
  return settings_.get_bool(key::kWeatherEnabled, true);
}
int PetSettings::wind_kph() const {
  double kph = settings_.get_number(key::kWindKph, kWindDefault);
  // A stored speed outside 5 to 200 falls back to kWindDefault; a value inside the range is
  // rounded, so 12.6 reads as 13.
  return kph >= 5 && kph <= 200 ? static_cast<int>(std::lround(kph)) : kWindDefault;
}
void PetSettings::set_weather_enabled(bool on) {
  settings_.put(key::kWeatherEnabled, on);
}
void PetSettings::set_wind_kph(int kph) {
  if (kph < 5 || kph > 200) throw InputError("windKph must be 5 to 200");
  settings_.put(key::kWindKph, kph);
}

json PetSettings::fx_config() const {
  json disabled = json::array();
  for (const json& id : list_of(key::kFxDisabled))
    if (id.is_string()) disabled.push_back(id);
  json effects = json::array();
  for (const json& e : list_of(key::kFxEffects))
    if (e.is_object()) effects.push_back(e);
  json weather = json::array();
  for (const json& w : list_of(key::kFxWeather))
    if (w.is_object()) weather.push_back(w);
  auto triggers = settings_.get(key::kFxTriggers);
  json t = triggers && triggers->is_object() ? *triggers : json::object();
  // Callers can rely on triggers holding an object under holiday and an array under everyday, even
  // when nothing or something malformed is stored.
  if (!t.contains("holiday") || !t["holiday"].is_object()) t["holiday"] = json::object();
  if (!t.contains("everyday") || !t["everyday"].is_array()) t["everyday"] = json::array();
  return {{"master", settings_.get_bool(key::kFxEnabled, true)},
          {"effects", effects},
          {"disabled", disabled},
          {"weather", weather},
          {"triggers", t}};
}

void PetSettings::set_fx_master(bool on) {
  settings_.put(key::kFxEnabled, on);
}

// The id is removed from the disabled list and, when turning off, appended once. Toggling
// therefore never duplicates it, and turning an id on that was never off is harmless.
void PetSettings::set_fx_enabled(std::string_view id, bool on) {
  if (!is_effect_id(id)) throw InputError("effect id must be letters, digits, _ and -, 1 to 40 characters");
  json disabled = json::array();
  for (const json& known : list_of(key::kFxDisabled))
    if (known.is_string() && known != id) disabled.push_back(known);
  if (!on) disabled.push_back(id);
  settings_.put(key::kFxDisabled, disabled);
}

void PetSettings::reset_fx() {
  // With all five keys gone, fx_config reports master true, empty lists and empty triggers.
  for (const char* k :
       {key::kFxEnabled, key::kFxEffects, key::kFxDisabled, key::kFxWeather, key::kFxTriggers})
    settings_.remove(k);
}

json PetSettings::set_effect(const json& effect) {
  json checked = checked_effect(effect);
  json effects = json::array();
  bool replaced = false;
  for (const json& e : list_of(key::kFxEffects)) {
    if (!e.is_object()) continue;
    // A matching id is replaced in place, so the list keeps its order; the new effect is appended
    // only when no stored effect has its id.
    if (e.value("id", "") == checked["id"]) {
      effects.push_back(checked);
      replaced = true;
    } else {
      effects.push_back(e);
    }
  }
  if (!replaced) {
    // The limit of 200 applies only to adding; replacing an effect still works at the cap.
    if (effects.size() >= kEffectsMax) throw InputError("there are too many custom effects");
    effects.push_back(checked);
  }
  settings_.put(key::kFxEffects, effects);
  return checked;
}

bool PetSettings::delete_effect(std::string_view id) {
  json effects = json::array();
  for (const json& e : list_of(key::kFxEffects))
    if (e.is_object() && e.value("id", "") != id) effects.push_back(e);
  settings_.put(key::kFxEffects, effects);
  const auto& builtin = builtin_effect_ids();
  // The result says whether the id belongs to a built-in effect, whatever was removed. Deleting a
  // custom "snow" returns true, since the built-in one remains.
  return std::find(builtin.begin(), builtin.end(), id) != builtin.end();
}

bool PetSettings::set_weather(std::string_view condition, const std::optional<json>& def) {
  if (!one_of(kConditions, condition))
    throw InputError("unknown weather condition \"" + std::string(condition) + "\"");
  std::optional<json> checked;
  // The condition is checked first, so an unknown one is refused even when clearing. Without a
  // definition, the condition's stored entry is removed and the call returns true.
  if (def) checked = checked_weather(condition, *def);
  json weather = json::array();
  for (const json& w : list_of(key::kFxWeather))
    if (w.is_object() && w.value("condition", "") != condition) weather.push_back(w);
  if (checked) weather.push_back(*checked);
  settings_.put(key::kFxWeather, weather);
  return !checked;
}

bool PetSettings::set_triggers(const std::vector<std::pair<std::string, std::string>>& holiday,
                               const std::vector<std::string>& everyday) {
  json map = json::object();
  const auto& keys = holiday_keys();
  for (const auto& [h, id] : holiday) {
    // An unknown holiday is refused even when its id is empty; an empty id leaves that holiday
    // unmapped.
    if (std::find(keys.begin(), keys.end(), h) == keys.end())
      throw InputError("unknown holiday \"" + h + "\"");
    if (id.empty()) continue;
    if (!is_effect_id(id)) throw InputError("effect id must be letters, digits, _ and -, 1 to 40 characters");
    map[h] = id;
  }
  json pool = json::array();
  for (const std::string& id : everyday) {
    if (!is_effect_id(id)) throw InputError("effect id must be letters, digits, _ and -, 1 to 40 characters");
    // Duplicate everyday ids are dropped, keeping the first occurrence and the original order.
    if (std::find(pool.begin(), pool.end(), id) == pool.end()) pool.push_back(id);
  }
  // With nothing mapped and no pool, the key is removed and the call reports true, meaning the
  // triggers were cleared.
  if (map.empty() && pool.empty()) {
    settings_.remove(key::kFxTriggers);
    return true;
  }
  settings_.put(key::kFxTriggers, json{{"holiday", map}, {"everyday", pool}});
  return false;
}

json PetSettings::holiday_copies() const {
  auto stored = settings_.get(key::kHolidayCopy);
  json items = json::array();
  if (!stored || !stored->is_object()) return items;
  // Holidays come out in holiday_keys order. Stored keys outside that list, entries that are not
  // objects and lines that are not text are skipped.
  for (std::string_view k : holiday_keys()) {
    auto it = stored->find(std::string(k));
    if (it == stored->end() || !it->is_object()) continue;
    auto lines = [&](const char* lang) {
      json out = json::array();
      if (auto l = it->find(lang); l != it->end() && l->is_array())
        for (const json& line : *l)
          if (line.is_string()) out.push_back(line);
      return out;
    };
    items.push_back({{"key", k}, {"zh", lines("zh")}, {"en", lines("en")}});
  }
  return items;
}

bool PetSettings::set_holiday_copy(std::string_view holiday, const std::vector<std::string>& zh,
                                   const std::vector<std::string>& en) {
  const auto& keys = holiday_keys();
  if (std::find(keys.begin(), keys.end(), holiday) == keys.end())
    throw InputError("unknown holiday \"" + std::string(holiday) + "\"");
  auto clean = [](const std::vector<std::string>& lines) {
    json out = json::array();
    for (const std::string& line : lines) {
      std::string_view t = util::trim(line);
      if (t.empty()) continue;
      if (t.size() > kLineMax) throw InputError("a holiday line is too long");
      // Blank lines are skipped, and lines past kHolidayLinesMax are dropped silently. A too-long
      // line still refuses the call, even one past the cap.
      if (out.size() < kHolidayLinesMax) out.push_back(std::string(t));
    }
    return out;
  };
  json zh_lines = clean(zh), en_lines = clean(en);
  auto stored = settings_.get(key::kHolidayCopy);
  json all = stored && stored->is_object() ? *stored : json::object();
  // With both languages empty, the holiday's entry is erased, and the key is removed once no
  // holiday is left.
  bool cleared = zh_lines.empty() && en_lines.empty();
  if (cleared)
    all.erase(std::string(holiday));
  else
    all[std::string(holiday)] = {{"zh", zh_lines}, {"en", en_lines}};
  if (all.empty())
    settings_.remove(key::kHolidayCopy);
  else
    settings_.put(key::kHolidayCopy, all);
  return cleared;
}

ThinkFeeds PetSettings::think_feeds() const {
  ThinkFeeds feeds;
  double max = settings_.get_number(key::kThinkRssMax, kThinkRssDefaultMax);
  // A stored maximum outside 1 to 20 falls back to kThinkRssDefaultMax; inside the range it is
  // truncated, so 3.9 gives 3.
  feeds.max = max >= 1 && max <= 20 ? static_cast<int>(max) : kThinkRssDefaultMax;
  auto stored = settings_.get(key::kThinkRss);
  feeds.value = stored && stored->is_string() ? stored->get<std::string>() : "";
  std::string_view rest = feeds.value;
  // Lines are read until max URLs are collected, and the rest is ignored. Each line is trimmed,
  // and non-feed lines and repeated URLs are skipped.
  while (!rest.empty() && feeds.urls.size() < static_cast<std::size_t>(feeds.max)) {
    std::size_t end = rest.find('\n');
    std::string line(util::trim(rest.substr(0, end)));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (outside::feeds::is_feed_url(line) &&
        std::find(feeds.urls.begin(), feeds.urls.end(), line) == feeds.urls.end())
      feeds.urls.push_back(line);
  }
  return feeds;
}

ThinkFeeds PetSettings::set_think_feeds(std::string_view text) {
  if (text.size() > kThinkTextMax) throw InputError("the feed list is too long");
  // The raw text is stored first so that think_feeds parses it with the usual rules. It is then
  // replaced by the accepted URLs alone: "a\nbad\na" with a valid "a" is stored as "a", and a list
  // with nothing accepted removes the key.
  settings_.put(key::kThinkRss, std::string(text));
  ThinkFeeds feeds = think_feeds();
  // Invalid and surplus lines are dropped: what is stored is what is used.
  std::string kept;
  for (const auto& url : feeds.urls) kept += (kept.empty() ? "" : "\n") + url;
  if (kept.empty())
    settings_.remove(key::kThinkRss);
  else
    settings_.put(key::kThinkRss, kept);
  feeds.value = kept;
  return feeds;
}

}  // namespace morvik::pet
