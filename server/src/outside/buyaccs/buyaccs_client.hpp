// Our client of the BuyAccs account supplier's API: balance, the category
// tree, goods by category, purchase orders and the download of an order's
// credentials. Every call sends the API key as "X-Api-Key"; replies are
// {"success": true, "data": ...} or {"success": false, "error": {code, message}}.
//
//   GET  /api/v1/balance                          -> {balance, currency}
//   GET  /api/v1/categories                       -> [{id, name, alias, subcategories: [{id, name}]}]
//   GET  /api/v1/goods?category_id=&subcategory_id=&page=
//                                                 -> {items: [Goods], page, pages}
//   POST /api/v1/orders {goods_id, count}         -> {order_id, status, total_price, balance}
//   GET  /api/v1/orders/<order_id>                -> {order_id, status, download_url}
//   GET  <download_url>                           -> {lines: ["login:password", ...]}
//
// Reads are retried with back-off when the supplier cannot be reached, is
// busy (429) or fails (5xx); a purchase is never sent twice.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik::outside::buyaccs {

enum class Failure {
  unreachable,   // no answer, a timeout, or 5xx after the retries
  unauthorized,  // the API key was refused
  rate_limited,  // 429 after the retries
  refused,       // the supplier said no (balance, stock, unknown goods)
  garbage,       // an answer that is not the API's shape
};

// The message is fit to show staff; it never carries the key.
class BuyAccsError : public std::runtime_error {
 public:
  BuyAccsError(Failure failure, const std::string& message)
      : std::runtime_error(message), failure_(failure) {}
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
};

struct SupplierSubcategory {
  std::int64_t id = 0;
  std::string name;
};

struct SupplierCategory {
  std::int64_t id = 0;
  std::string name;
  std::string alias;
  std::vector<SupplierSubcategory> subcategories;
};

struct Goods {
  std::int64_t id = 0;
  std::string title;
  std::int64_t price_cents = 0;  // US cents
  std::int64_t stock = 0;
  double reject_rate = 0;  // percent
  std::int64_t min_count = 1;
  std::string url;
};

struct GoodsPage {
  std::vector<Goods> items;
  std::int64_t page = 1;
  std::int64_t pages = 1;
};

struct PlacedOrder {
  std::string order_id;
  std::string status;  // "paid", "completed", "failed"
  std::int64_t total_cents = 0;
  std::optional<std::int64_t> balance_cents;
};

struct OrderState {
  std::string order_id;
  std::string status;
  std::optional<std::string> download_url;  // none until the supplier has the file ready
};

class BuyAccsApi {
 public:
  virtual ~BuyAccsApi() = default;
  virtual std::int64_t balance_cents() = 0;
  virtual std::vector<SupplierCategory> categories() = 0;
  // subcategory_id none: every goods of the category.
  virtual GoodsPage goods(std::int64_t category_id, std::optional<std::int64_t> subcategory_id,
                          std::int64_t page) = 0;
  virtual PlacedOrder place_order(std::int64_t goods_id, std::int64_t count) = 0;
  virtual OrderState order(const std::string& order_id) = 0;
  // The delivered credentials, one per line, in the supplier's order.
  virtual std::vector<std::string> download(const std::string& download_url) = 0;
};

struct ClientOptions {
  std::string base;  // "https://buy-accs.net", no trailing slash
  std::string api_key;
  std::chrono::milliseconds timeout{15000};
  int read_retries = 2;
  std::chrono::milliseconds backoff{300};  // doubled on each retry
};

class BuyAccsClient : public BuyAccsApi {
 public:
  explicit BuyAccsClient(ClientOptions options) : options_(std::move(options)) {}

  std::int64_t balance_cents() override;
  std::vector<SupplierCategory> categories() override;
  GoodsPage goods(std::int64_t category_id, std::optional<std::int64_t> subcategory_id,
                  std::int64_t page) override;
  PlacedOrder place_order(std::int64_t goods_id, std::int64_t count) override;
  OrderState order(const std::string& order_id) override;
  std::vector<std::string> download(const std::string& download_url) override;

 private:
  ClientOptions options_;
};

}  // namespace morvik::outside::buyaccs
