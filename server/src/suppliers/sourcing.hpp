// How a storefront variant made of supplier items gets its goods.
//
// Direct mode: at payment time the variant's members are bought from in
// primary order; a member whose supplier refuses is passed over for the
// next. Each attempt runs under a savepoint, so a failed one leaves nothing
// behind. When every member fails the order service refunds the buyer.
//
// Auto-restock: a pool sale that leaves the pool at or below its
// subcategory's threshold asks for one restock purchase from the primary
// member's supplier. Sales queue in the one writer, so however many run at
// once, one request is in force per pool until a later sale finds the pool
// above the threshold again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orders/order_service.hpp"
#include "store/database.hpp"

namespace morvik::suppliers {

struct SourcingMember {
  std::int64_t item_id = 0;  // supplier_items.id ("a-" + id on the storefront)
  std::string supplier_code;
  std::optional<std::string> supplier_ref;  // the supplier's own id of the item
};

// The enabled members of the logical variant holding this storefront
// variant's item, primary first; the item alone when it is in no variant.
std::vector<SourcingMember> sourcing_members(store::Connection& connection,
                                             std::string_view variant_external_id);

// Buys an order's units from one member's supplier, or throws
// orders::SupplierError. Runs inside the delivery transaction.
class MemberSupplier {
 public:
  virtual ~MemberSupplier() = default;
  virtual std::vector<std::string> buy(store::Connection& transaction, const store::Order& order,
                                       const SourcingMember& member) = 0;
};

class DirectSourcing : public orders::Supplier {
 public:
  explicit DirectSourcing(MemberSupplier& members) : members_(members) {}
  std::vector<std::string> purchase(store::Connection& transaction, const store::Order& order) override;

 private:
  MemberSupplier& members_;
};

struct RestockRequest {
  std::int64_t id = 0;
  std::string pool_key, supplier_code;
  std::optional<std::string> supplier_ref;
  std::int64_t quantity = 0;
};

class Restocker {
 public:
  // `buy` places the purchase (its goods land in the member's pool when
  // delivered) and answers a note for the record, or throws.
  using Buy = std::function<std::string(const RestockRequest&)>;
  Restocker(store::Database& db, Buy buy) : db_(db), buy_(std::move(buy)) {}
  ~Restocker();
  Restocker(const Restocker&) = delete;
  Restocker& operator=(const Restocker&) = delete;

  // Inside the sale's transaction, after the units left the pool.
  void after_sale(store::Connection& transaction, std::string_view pool_key);
  // Places every open request; the number placed. Also run in the background.
  int place_open();
  void start(std::chrono::milliseconds interval);

 private:
  store::Database& db_;
  Buy buy_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false, poked_ = false;
  std::thread worker_;
};

}  // namespace morvik::suppliers
