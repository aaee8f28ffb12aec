// Our client of the AccsMarket marketplace: account login (a page with a
// form token and a robot challenge, then the session cookie), balance,
// catalogue pages, seller offers, purchases, payments, order history, the
// download of purchased credentials and balance recharges.
//
// Every failure is an AccsError with a code the console can name: the
// marketplace's edge protection ("CF_1006", "CF_1106", "CF_JUST_A_MOMENT"),
// a lost session ("NO_SESSION"), bad credentials ("WRONG_PASSWORD",
// "EMAIL_NOT_FOUND"), an answer that is no JSON ("GARBAGE"), too many
// requests ("RATE_LIMITED"), an offer that changed ("OFFER_CHANGED") ...
// Reads are retried with back-off on network errors and 5xx answers;
// purchases and recharges are never repeated by the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::outside::accsmarket {

class AccsError : public std::runtime_error {
 public:
  AccsError(std::string code, const std::string& message, long http_status = 0)
      : std::runtime_error(message), code_(std::move(code)), http_status_(http_status) {}
  const std::string& code() const { return code_; }
  long http_status() const { return http_status_; }
  // The edge's request id, when the edge refused.
  std::string ray;
  // Seconds the marketplace asked us to wait (0: none given).
  std::int64_t retry_after_seconds = 0;
  // Fresh offers, with OFFER_CHANGED.
  nlohmann::json offers;

  bool blocked() const { return code_.starts_with("CF_"); }

 private:
  std::string code_;
  long http_status_;
};

struct Session {
  std::string cookie;  // the marketplace's session cookie value; a secret
  std::int64_t expires_at = 0;
};

struct CatalogueTask {
  std::string platform, subcategory;
};

struct Item {
  std::int64_t id = 0;
  std::string title, url, category, subcategory;
  double price = 0, rating = 0, reject_rate = 0;
  std::int64_t stock = 0, sales = 0;
};

struct ItemPage {
  std::vector<Item> items;
  int pages = 1;
};

struct Offer {
  std::string partner_id;
  double price = 0;
  std::int64_t qty = 0;
};

struct PurchaseRequest {
  std::int64_t item_id = 0;
  std::string partner_id;
  std::int64_t quantity = 0;
  std::string payment_system;
  double expected_price = 0;  // the unit price we agreed to; a higher one is refused
};

struct Purchase {
  std::string order_id;
  std::optional<std::string> payment_id, payment_url;
  bool paid = false;  // paid from the balance at once
  std::optional<double> balance;
  double total = 0;
  nlohmann::json raw;
};

struct RemoteOrder {
  std::string order_id;
  std::int64_t item_id = 0;
  std::string title, partner_id, status, payment_id;
  std::int64_t quantity = 0;
  double total = 0;
  std::int64_t created_at = 0;
};

struct RechargeTicket {
  std::string id, pay_address, pay_amount, pay_currency, payment_url;
};

// The login's stages, as the console names them.
using LoginStage = std::function<void(const std::string& step, const std::string& phase)>;

class AccsMarketApi {
 public:
  virtual ~AccsMarketApi() = default;
  virtual Session login(const std::string& email, const std::string& password, const LoginStage& stage) = 0;
  virtual double balance(const Session& session) = 0;
  virtual std::vector<CatalogueTask> catalogue_tasks() = 0;
  virtual ItemPage items(const CatalogueTask& task, int page) = 0;
  virtual std::vector<Offer> offers(std::int64_t item_id) = 0;
  virtual Purchase buy(const Session& session, const PurchaseRequest& request) = 0;
  // The payment provider's record as the marketplace hands it on.
  virtual nlohmann::json payment(const std::string& payment_id) = 0;
  virtual std::vector<RemoteOrder> orders(const Session& session) = 0;
  // The delivered credentials, one per line; throws NOT_DELIVERED while
  // the seller has not delivered and RATE_LIMITED when asked too often.
  virtual std::string download(const Session& session, const std::string& order_id) = 0;
  virtual RechargeTicket recharge(const Session& session, double sum_usd,
                                  const std::string& payment_system) = 0;
  virtual bool recharge_arrived(const Session& session, const std::string& id) = 0;
};

struct ClientSettings {
  std::string base;  // "https://accsmarket.example" or our counterpart's address
  std::chrono::milliseconds timeout{15000};
  int read_attempts = 3;
  std::chrono::milliseconds backoff{300};  // doubled after each failed read
};

class AccsMarketClient : public AccsMarketApi {
 public:
  // `settings` is read on every request, so a changed base address applies at once.
  explicit AccsMarketClient(std::function<ClientSettings()> settings) : settings_(std::move(settings)) {}

  Session login(const std::string& email, const std::string& password, const LoginStage& stage) override;
  double balance(const Session& session) override;
  std::vector<CatalogueTask> catalogue_tasks() override;
  ItemPage items(const CatalogueTask& task, int page) override;
  std::vector<Offer> offers(std::int64_t item_id) override;
  Purchase buy(const Session& session, const PurchaseRequest& request) override;
  nlohmann::json payment(const std::string& payment_id) override;
  std::vector<RemoteOrder> orders(const Session& session) override;
  std::string download(const Session& session, const std::string& order_id) override;
  RechargeTicket recharge(const Session& session, double sum_usd, const std::string& payment_system) override;
  bool recharge_arrived(const Session& session, const std::string& id) override;

  struct Reply {
    long status = 0;
    std::string body;
    std::string content_type, ray, retry_after;
  };

 private:
  Reply send(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body,
             const Session* session, bool retry);
  nlohmann::json json_of(const Reply& reply, const char* what);

  std::function<ClientSettings()> settings_;
};

// What the edge protection's answer says, or empty when it is not one.
std::string edge_block_code(long status, const std::string& body);

}  // namespace morvik::outside::accsmarket
