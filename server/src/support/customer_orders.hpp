// The customer's orders as the support chat sees them: enough to prove that an
// order number belongs to an address, and to tell the customer about their
// orders once they have proven the address is theirs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::store {
class OrdersStore;
}

namespace morvik::support {

struct CustomerOrder {
  std::string order_id;
  std::string title;
  std::optional<std::string> title_en;
  std::int64_t quantity = 0;
  int status = 0;                             // 0 awaiting payment, 1 paid, 2 timed out
  std::optional<std::string> fulfill_status;  // "processing", "delivered", "failed", "refunded"
  std::string credentials;  // delivered credentials as text; empty while nothing is delivered
  std::int64_t created_at = 0;
};

class CustomerOrders {
 public:
  virtual ~CustomerOrders() = default;
  // The order with this number, when it was placed with this address (case ignored).
  virtual std::optional<CustomerOrder> placed_with(std::string_view order_id,
                                                   std::string_view email) const = 0;
  // The address's orders, newest first.
  virtual std::vector<CustomerOrder> recent(std::string_view email, int limit) const = 0;
};

// The shop's storefront orders.
std::shared_ptr<CustomerOrders> make_store_customer_orders(const store::OrdersStore& orders);

}  // namespace morvik::support
