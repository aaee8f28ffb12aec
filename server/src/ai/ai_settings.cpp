/*
 * Staff edits to AI providers and per-feature settings are checked here before they reach AiStore,
 * and every rejection becomes a Refusal worded for the console. Provider edits pass through check,
 * which turns the store's own check_provider errors into invalid refusals and adds rules the store
 * does not enforce: at least one model, a currency of $ or ¥, and a name no other provider holds.
 * Feature settings are translated between provider names, as staff see them, and provider ids, as
 * assignments store them. A registered key listener hears about each key only after the store has
 * accepted it.
 */
#include "ai/ai_settings.hpp"

#include <algorithm>
#include <stdexcept>

#include "ai/ai_features.hpp"
#include "shop/refusal.hpp"
#include "shop/wording.hpp"

namespace morvik::ai {

using shop::Reason;
using shop::Refusal;

namespace {

// Every refusal message in this file is worded in this locale.
constexpr auto zh = shop::Locale::zh;

constexpr shop::Wording kKeyRequired{"请填写 API 密钥", "API Key required"};
constexpr shop::Wording kNameTaken{"已有名为 {name} 的供应商", "There is already a provider named {name}"};
constexpr shop::Wording kNoModels{"请至少填写一个模型", "Name at least one model"};
constexpr shop::Wording kBadCurrency{"币种只能是 $ 或 ¥", "The currency must be $ or ¥"};
constexpr shop::Wording kNoSuchProvider{"供应商不存在", "There is no such provider"};
constexpr shop::Wording kUnknownFeature{"未知的 AI 功能:{feature}", "Unknown AI feature: {feature}"};
constexpr shop::Wording kBadThinking{"思考模式只能是 follow、on 或 off",
                                     "Thinking must be follow, on or off"};
constexpr shop::Wording kInvalidProvider{"供应商配置无效:{reason}", "Invalid provider: {reason}"};

}  // namespace

// check_provider runs first, so its std::invalid_argument message becomes the {reason} of a single
// invalid refusal. The name clash is tested last and reported as a conflict. Comparing ids lets an
// update keep its own name, while add zeroes the id so the new provider matches no stored one.
void AiSettings::check(const AiProvider& p) const {
  try {
    check_provider(p);
  } catch (const std::invalid_argument& e) {
    throw Refusal(Reason::invalid, kInvalidProvider.in(zh, {{"reason", e.what()}}));
  }
  if (p.models.empty()) throw Refusal(Reason::invalid, kNoModels.in(zh));
  if (p.currency != "$" && p.currency != "¥") throw Refusal(Reason::invalid, kBadCurrency.in(zh));
  for (const AiProvider& other : store_.providers())
    if (other.id != p.id && other.name == p.name)
      throw Refusal(Reason::conflict, kNameTaken.in(zh, {{"name", p.name}}));
}

// Loads a provider or refuses with not_found, so callers never handle an absent provider
// themselves.
AiProvider AiSettings::existing(std::int64_t id) const {
  auto p = store_.provider(id);
  if (!p) throw Refusal(Reason::not_found, kNoSuchProvider.in(zh));
  return *p;
}

// The key is required here even though the store would accept an empty one and simply keep no key.
// The listener runs only after the store has returned the new id, so it receives the provider with
// that id.
std::int64_t AiSettings::add_provider(const AiProvider& provider, const std::string& api_key) {
  if (api_key.empty()) throw Refusal(Reason::invalid, kKeyRequired.in(zh));
  AiProvider p = provider;
  p.id = 0;
  check(p);
  p.id = store_.add_provider(p, api_key);
  if (key_listener_) key_listener_(p, api_key);
  return p.id;
}

// Prices are copied from the stored provider, so edits through this path never change them;
// existing also refuses an unknown id before any check runs. The store's false result is still
// mapped to not_found, in case the provider disappears between the two reads. The listener hears
// any key that is given, including an empty one, which the store treats as removing the key.
void AiSettings::update_provider(const AiProvider& provider, const std::optional<std::string>& api_key) {
  AiProvider p = provider;
  p.prices = existing(p.id).prices;
  check(p);
  if (!store_.update_provider(p, api_key ? std::optional<std::string_view>(*api_key) : std::nullopt))
    throw Refusal(Reason::not_found, kNoSuchProvider.in(zh));
  if (api_key && key_listener_) key_listener_(p, *api_key);
}

void AiSettings::set_enabled(std::int64_t id, bool enabled) {
  if (!store_.set_enabled(id, enabled)) throw Refusal(Reason::not_found, kNoSuchProvider.in(zh));
}

void AiSettings::delete_provider(std::int64_t id) {
  if (!store_.delete_provider(id)) throw Refusal(Reason::not_found, kNoSuchProvider.in(zh));
}

// Every id is checked before any priority is written, so one unknown id refuses the whole reorder
// and leaves all priorities unchanged.
void AiSettings::reorder(const std::vector<std::pair<std::int64_t, int>>& priorities) {
  for (const auto& [id, priority] : priorities) existing(id);
  store_.set_priorities(priorities);
}

// A feature without a stored assignment gets the defaults: empty provider and thinking follow. An
// assignment whose provider id matches no current provider also shows an empty provider name, but
// its thinking value is kept.
std::vector<std::pair<std::string, ModuleSetting>> AiSettings::module_config() const {
  std::vector<AiProvider> providers = store_.providers();
  std::vector<std::pair<std::string, ModuleSetting>> config;
  for (const AiFeature& feature : ai_features()) {
    ModuleSetting setting;
    if (auto a = store_.assignment(feature.id)) {
      setting.thinking = a->thinking;
      auto it = std::find_if(providers.begin(), providers.end(),
                             [&](const AiProvider& p) { return a->provider_id && p.id == *a->provider_id; });
      if (it != providers.end()) setting.provider = it->name;
    }
    config.emplace_back(std::string(feature.id), setting);
  }
  return config;
}

// The whole list is validated before anything is written, so a bad entry anywhere refuses the call
// with nothing stored. Provider names are resolved to ids here, and an empty name leaves
// provider_id unset. The model is always stored empty, so an entry with no provider and follow
// removes the feature's row in the store.
void AiSettings::set_module_config(const std::vector<std::pair<std::string, ModuleSetting>>& config) {
  std::vector<AiProvider> providers = store_.providers();
  std::vector<FeatureAssignment> assignments;
  for (const auto& [feature, setting] : config) {
    bool known = std::any_of(ai_features().begin(), ai_features().end(),
                             [&](const AiFeature& f) { return f.id == feature; });
    if (!known) throw Refusal(Reason::invalid, kUnknownFeature.in(zh, {{"feature", feature}}));
    // This mirrors the store's own check so that a bad value becomes a worded refusal rather than
    // std::invalid_argument.
    if (setting.thinking != "follow" && setting.thinking != "on" && setting.thinking != "off")
      throw Refusal(Reason::invalid, kBadThinking.in(zh));
    FeatureAssignment a{feature, std::nullopt, "", setting.thinking};
    if (!setting.provider.empty()) {
      auto it = std::find_if(providers.begin(), providers.end(),
                             [&](const AiProvider& p) { return p.name == setting.provider; });
      if (it == providers.end()) throw Refusal(Reason::invalid, kNoSuchProvider.in(zh));
      a.provider_id = it->id;
    }
    assignments.push_back(std::move(a));
  }
  for (const FeatureAssignment& a : assignments) store_.set_assignment(a);
}

}  // namespace morvik::ai
