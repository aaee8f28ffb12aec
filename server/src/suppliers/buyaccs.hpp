// The BuyAccs supplier as the console uses it: the API key and switches,
// the balance, the supplier's category tree, syncing its goods into the
// subcategories linked to it, stock purchases and their settlement, line by
// line, into each item's credentials pool.
//
// Settlement is exactly once per delivered line: every line of a purchase is
// keyed by (purchase, line number), and a line already in the pool is not
// added again, however often or concurrently a purchase is settled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "outside/buyaccs/buyaccs_client.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::suppliers {

// Where the supplier is and which key holds when staff saved none.
struct BuyAccsSetup {
  std::string base = "https://buy-accs.net";   // a path ("/sandbox/buyaccs"): at the service's own address
  std::optional<std::string> environment_key;  // BUYACCS_API_KEY, or the sandbox's
  std::string balance_page = "https://buy-accs.net/balance";
  std::chrono::milliseconds timeout{15000};
  int read_retries = 2;
  std::chrono::milliseconds backoff{300};
};

struct ProductQuery {
  std::int64_t page = 1;
  std::optional<std::string> search, category, subcategory, sort;
  bool only_off = false;
  bool only_stock = false;
};

class BuyAccs {
 public:
  // `alarm` hears of a balance below the staff's threshold, at most once per
  // cool-down (the setting buyaccs_low_balance_cooldown_minutes, default 360).
  BuyAccs(store::Database& db, store::SecretStore& secrets, BuyAccsSetup setup,
          std::function<std::string()> local_origin, std::function<void(const std::string&)> alarm = {});

  // settings.getBuyaccsConfig / setBuyaccsConfig (exactly one change).
  nlohmann::json config() const;
  void set_low_balance_threshold(double usd);
  void set_api_key(const std::string& key);
  void clear_api_key();
  void set_sync_enabled(bool enabled);

  nlohmann::json balance();
  nlohmann::json categories() const;
  nlohmann::json products(const ProductQuery& query) const;
  nlohmann::json sync(std::int64_t task_index);
  // Hears the ids of goods a sync has just written,
  // after the write; the catalogue takes them in from there.
  void on_goods_written(std::function<void(const std::vector<std::int64_t>&)> hook) {
    goods_written_ = std::move(hook);
  }

  nlohmann::json orders(const std::optional<std::string>& status, std::int64_t page) const;
  nlohmann::json purchase(std::int64_t item_id, std::int64_t quantity);
  // One purchase, or up to 20 awaiting settlement.
  nlohmann::json settle(std::optional<std::int64_t> order_id);

 private:
  std::optional<std::string> api_key() const;
  std::unique_ptr<outside::buyaccs::BuyAccsApi> client() const;  // none: not configured
  nlohmann::json settle_one(outside::buyaccs::BuyAccsApi& api, std::int64_t order_id);

  store::Database& db_;
  store::SecretStore& secrets_;
  store::SettingsStore settings_;
  BuyAccsSetup setup_;
  std::function<std::string()> local_origin_;
  std::function<void(const std::string&)> alarm_;
  std::function<void(const std::vector<std::int64_t>&)> goods_written_;
};

}  // namespace morvik::suppliers
