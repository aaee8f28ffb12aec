// The shop's side of the AccsMarket marketplace: the accounts it logs into,
// the synchronised catalogue with its seller offers, purchases and their
// payments, the delivery of purchased credentials into the stock pool, and
// balance recharges. Replies are the console's JSON shapes.
//
// Delivered credentials enter the pool line by line, exactly once: a line is
// recorded by its order and position and by the hash of its text, in the
// same transaction as the credential, so a delivery seen twice (history sync,
// payment polling, redelivery) adds nothing, and a credential already in the
// pool is never added again.
//
// The catalogue sync runs on its own thread, one at a time, and records
// after every section where it is, so it goes on when the console closes and
// resumes where it stopped, also after a restart.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "outside/accsmarket/accsmarket_client.hpp"
#include "store/database.hpp"
#include "store/secret_store.hpp"

namespace morvik::suppliers {

struct Reply {
  int status = 200;
  nlohmann::json body;
};

struct OrderRequest {
  std::int64_t item_id = 0;
  std::int64_t quantity = 0;
  std::string email;  // the marketplace account that pays
  std::string payment_system;
  std::string partner_id;
};

// The marketplace's payment methods: code, label, minimum order in USD.
struct PaymentSystem {
  std::string_view code, label;
  double minimum;
};
const std::vector<PaymentSystem>& payment_systems();

// A download that is the marketplace asking us to wait, not credentials.
bool is_rate_limit_notice(std::string_view text);

class AccsMarketService {
 public:
  using Clock = std::function<std::int64_t()>;
  // `poll_interval`: how often pending payments and undelivered orders are
  // looked at in the background (0: never; tests call poll_once()).
  AccsMarketService(store::Database& db, store::SecretStore& secrets, outside::accsmarket::AccsMarketApi& api,
                    std::chrono::milliseconds poll_interval = std::chrono::seconds(3),
                    Clock clock = store::now_ms);
  ~AccsMarketService();
  AccsMarketService(const AccsMarketService&) = delete;
  AccsMarketService& operator=(const AccsMarketService&) = delete;

  // Hears the ids of goods a sync (or a stock refresh) has just written,
  // after the write; the catalogue takes them in from there.
  void on_goods_written(std::function<void(const std::vector<std::int64_t>&)> hook) {
    goods_written_ = std::move(hook);
  }

  nlohmann::json status() const;
  // `stage` sees each login step; the result is the login's outcome.
  nlohmann::json login(const std::string& email, const std::optional<std::string>& password,
                       const outside::accsmarket::LoginStage& stage);
  bool delete_account(std::int64_t id);
  Reply refresh_balance(const std::string& email);

  nlohmann::json products() const;
  Reply cached_partners(std::int64_t item_id) const;
  Reply refresh_partners(std::int64_t item_id);

  // Starts (or, while one runs, joins) the catalogue sync; `reset` starts over.
  Reply start_sync(bool reset);
  nlohmann::json sync_progress() const;
  // A sync that a stop of the service cut off (left 'running') goes on by
  // itself when the service starts again; true when one was resumed.
  bool resume_interrupted_sync();
  // Waits for a running sync to end (tests, shutdown).
  void wait_for_sync();
  // Asks a running sync to stop after its current section, as a shutdown would.
  void stop_sync();

  Reply place_order(const OrderRequest& request);
  nlohmann::json orders() const;
  Reply payment_info(const std::string& payment_id);
  Reply payment_estimate(const std::string& payment_id);
  Reply redeliver(std::int64_t order_id);
  Reply reconcile();
  Reply recharge(const std::string& email, double sum_usd, const std::string& payment_system);
  Reply recharge_status(std::int64_t id);

  // One background pass: pending payments looked up, paid orders downloaded.
  void poll_once();

 private:
  std::function<void(const std::vector<std::int64_t>&)> goods_written_;
  struct Account;
  std::optional<Account> account_by_email(const std::string& email) const;
  std::optional<Account> account_by_id(std::int64_t id) const;
  std::optional<outside::accsmarket::Session> session_of(const Account& account) const;
  void session_lost(std::int64_t account_id);
  void record_block(const outside::accsmarket::AccsError& error, std::optional<std::int64_t> account_id);
  nlohmann::json partners_reply(std::int64_t item_id, const std::string& source) const;
  void store_offers(std::int64_t item_id, const std::vector<outside::accsmarket::Offer>& offers);
  // Downloads an order's credentials and puts new lines into the pool; the
  // reason when nothing was delivered.
  std::optional<std::string> deliver(std::int64_t order_id);
  Reply lookup_payment(const std::string& payment_id, bool estimate_only);
  void run_sync();
  void poll_loop(std::chrono::milliseconds interval);

  store::Database& db_;
  store::SecretStore& secrets_;
  outside::accsmarket::AccsMarketApi& api_;
  Clock clock_;

  mutable std::mutex sync_mutex_;
  std::thread sync_thread_;
  bool sync_running_ = false;
  std::atomic<bool> sync_stop_{false};
  int sync_total_ = 0, sync_done_ = 0;
  std::string sync_current_, sync_error_;

  mutable std::mutex cooldown_mutex_;
  std::map<std::string, std::int64_t> payment_cooldown_;  // payment id -> until (ms)

  std::mutex poll_mutex_;
  std::condition_variable poll_wake_;
  bool poll_stop_ = false;
  std::thread poll_thread_;
};

}  // namespace morvik::suppliers
