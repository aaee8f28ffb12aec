/*
 * Serves the support desk's order lookups from the order store. An order found by number is
 * returned only when its stored address matches the given one ignoring letter case. Recent orders
 * are listed by address. Each store order is copied into a CustomerOrder whose status is evaluated
 * at the current time.
 */
#include <strings.h>

#include "store/orders_store.hpp"
#include "support/customer_orders.hpp"

namespace morvik::support {

namespace {

bool same_address(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

CustomerOrder customer_order(const store::Order& order, std::int64_t now) {
  CustomerOrder out;
  out.order_id = order.order_id;
  out.title = order.title;
  out.title_en = order.title_en;
  out.quantity = order.quantity;
  // The status depends on the moment asked, which is why the caller passes now.
  out.status = order.status_at(now);
  out.fulfill_status = order.fulfill_status;
  // A missing credential field becomes an empty string.
  out.credentials = order.credentials.value_or("");
  out.created_at = order.created_at;
  return out;
}

class StoreCustomerOrders : public CustomerOrders {
 public:
  explicit StoreCustomerOrders(const store::OrdersStore& orders) : orders_(orders) {}

  std::optional<CustomerOrder> placed_with(std::string_view order_id, std::string_view email) const override {
    auto order = orders_.find(order_id);
    if (!order || !same_address(order->email, email)) return std::nullopt;
    return customer_order(*order, store::now_ms());
  }

  std::vector<CustomerOrder> recent(std::string_view email, int limit) const override {
    std::vector<CustomerOrder> list;
    // One timestamp for the whole list, so every order is judged at the same moment.
    std::int64_t now = store::now_ms();
    for (const auto& order : orders_.orders_of_email(email, limit, std::nullopt))
      list.push_back(customer_order(order, now));
    return list;
  }

 private:
  const store::OrdersStore& orders_;
};

}  // namespace

std::shared_ptr<CustomerOrders> make_store_customer_orders(const store::OrdersStore& orders) {
  return std::make_shared<StoreCustomerOrders>(orders);
}

}  // namespace morvik::support
