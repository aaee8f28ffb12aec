// What staff change about the AI gateway: the providers (their keys sealed
// and never handed back), their order, and which provider and thinking
// switch each AI feature uses. Refusals carry the console's wording.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_store.hpp"

namespace morvik::ai {

struct ModuleSetting {
  std::string provider;  // a provider's name; empty: the chain's first
  std::string thinking = "follow";
};

class AiSettings {
 public:
  explicit AiSettings(AiStore& store) : store_(store) {}

  // Told every key staff give a provider, once it is stored (the sandbox
  // model learns the keys it is to accept).
  using KeyListener = std::function<void(const AiProvider&, const std::string& api_key)>;
  void on_key(KeyListener listener) { key_listener_ = std::move(listener); }

  std::vector<AiProvider> providers() const { return store_.providers(); }
  // A new provider needs a key; names are unique, as features name their provider.
  std::int64_t add_provider(const AiProvider& provider, const std::string& api_key);
  // Prices stay as stored; the key changes only when one is given.
  void update_provider(const AiProvider& provider, const std::optional<std::string>& api_key);
  void set_enabled(std::int64_t id, bool enabled);
  void delete_provider(std::int64_t id);
  void reorder(const std::vector<std::pair<std::int64_t, int>>& priorities);

  // By feature id, every feature of ai_features().
  std::vector<std::pair<std::string, ModuleSetting>> module_config() const;
  // Features left out keep their setting; unknown features and providers are refused.
  void set_module_config(const std::vector<std::pair<std::string, ModuleSetting>>& config);

 private:
  void check(const AiProvider& provider) const;
  AiProvider existing(std::int64_t id) const;

  AiStore& store_;
  KeyListener key_listener_;
};

}  // namespace morvik::ai
